/*
 * Lists programs that can open one file and starts the one picked, or a typed command instead. The
 * constructor fills the two tree groups through a shared set of ids, so a program suggested for
 * the file is not repeated among the rest. The current row and the command text both feed
 * updateButtons, which decides whether OK can be pressed; accept then reads the same two inputs
 * again, the command first. The dialog closes as accepted only when Launcher reports that the
 * program started.
 */
#include "widgets/OpenWithDialog.h"

#include "core/namespace/NameDisplay.h"
#include "core/namespace/PathParts.h"
#include "core/system/Launcher.h"
#include "core/system/UserPrompts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Where a program's row keeps its application id. The group rows carry none.
constexpr int IdRole = Qt::UserRole;

// A name that begins with a slash is loaded as an image file; anything else is looked up in the
// icon theme, with the generic executable icon when the theme lacks it.
QIcon applicationIcon(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')))
        return QIcon(name);
    return QIcon::fromTheme(name, QIcon::fromTheme(QStringLiteral("application-x-executable")));
}

// The set is both read and extended here. With a and b in the first call and a, b and c in the
// second, the second group gets only c; an id repeated within one list is also shown once.
void addApplications(QTreeWidgetItem *group, const std::vector<Launcher::Application> &apps, QSet<QString> *skip)
{
    for (const auto &app : apps) {
        if (skip->contains(app.id))
            continue;
        skip->insert(app.id);
        auto *item = new QTreeWidgetItem(group, QStringList { app.name });
        item->setIcon(0, applicationIcon(app.iconName));
        item->setData(0, IdRole, app.id);
        item->setToolTip(0, app.id);
    }
}

} // namespace

OpenWithDialog::OpenWithDialog(const QString &path, QWidget *parent)
    : QDialog(parent)
    , m_path(path)
{
    setWindowTitle(QStringLiteral("打开方式"));
    auto *layout = new QVBoxLayout(this);

    auto *intro = new QLabel(QStringLiteral("选择用来打开此文件的程序："), this);
    auto *fileName = new QLabel(NameDisplay::shown(PathParts::nameOf(path)), this);
    fileName->setObjectName(QStringLiteral("fileName"));
    // A file name may contain something like <b>, which a label would otherwise take for markup.
    fileName->setTextFormat(Qt::PlainText);
    fileName->setWordWrap(true);
    QFont bold = fileName->font();
    bold.setBold(true);
    fileName->setFont(bold);
    layout->addWidget(intro);
    layout->addWidget(fileName);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("applications"));
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(true);
    m_list->setIconSize(QSize(24, 24));
    m_forType = new QTreeWidgetItem(m_list, QStringList { QStringLiteral("推荐的程序") });
    m_others = new QTreeWidgetItem(m_list, QStringList { QStringLiteral("其他程序") });
    // Without the selectable flag a group acts as a heading: it can be folded but not picked.
    for (QTreeWidgetItem *group : { m_forType, m_others })
        group->setFlags(Qt::ItemIsEnabled);

    Launcher &launcher = Launcher::instance();
    QSet<QString> seen;
    // The suggested programs must go in first, since whichever group is filled first keeps an id
    // found in both lists.
    addApplications(m_forType, launcher.applicationsFor(path), &seen);
    addApplications(m_others, launcher.allApplications(), &seen);
    m_forType->setExpanded(true);
    // With no program for the type the whole list is what the user chooses from.
    m_others->setExpanded(true);
    // An empty heading is hidden; otherwise the first suggestion becomes current, so OK works at
    // once.
    if (m_forType->childCount() == 0)
        m_forType->setHidden(true);
    else
        m_list->setCurrentItem(m_forType->child(0));
    m_list->setAccessibleName(QStringLiteral("选择用来打开此文件的程序"));
    layout->addWidget(m_list, 1);

    auto *commandLabel = new QLabel(QStringLiteral("或输入自定义命令（文件作为最后一个参数）："), this);
    m_command = new QLineEdit(this);
    m_command->setObjectName(QStringLiteral("command"));
    m_command->setPlaceholderText(QStringLiteral("例如：gedit --new-window"));
    commandLabel->setBuddy(m_command);
    layout->addWidget(commandLabel);
    layout->addWidget(m_command);

    m_alwaysUse = new QCheckBox(QStringLiteral("始终使用此程序打开"), this);
    m_alwaysUse->setObjectName(QStringLiteral("alwaysUse"));
    layout->addWidget(m_alwaysUse);

    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &OpenWithDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OpenWithDialog::reject);

    connect(m_list, &QTreeWidget::currentItemChanged, this, &OpenWithDialog::updateButtons);
    connect(m_command, &QLineEdit::textChanged, this, &OpenWithDialog::updateButtons);
    // Double-clicking or pressing Enter on a program counts as OK. A heading has no parent item
    // and is ignored.
    connect(m_list, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) {
        if (item && item->parent())
            accept();
    });
    // The first suggestion was made current before the signals were connected, so the buttons are
    // brought up to date once by hand.
    updateButtons();
    resize(440, 520);
}

// The pointer returned is good only until the dialog closes.
OpenWithDialog *OpenWithDialog::showFor(const QString &path, QWidget *parent)
{
    auto *dialog = new OpenWithDialog(path, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

// Having a parent is what tells a program from a heading, which can still be the current item.
QString OpenWithDialog::chosenApplication() const
{
    QTreeWidgetItem *item = m_list->currentItem();
    return item && item->parent() ? item->data(0, IdRole).toString() : QString();
}

void OpenWithDialog::updateButtons()
{
    // Blanks alone do not count as a command, here and in accept alike.
    bool custom = !m_command->text().trimmed().isEmpty();
    // Only a registered program can become the type's default.
    m_alwaysUse->setEnabled(!custom);
    m_ok->setEnabled(custom || !chosenApplication().isEmpty());
}

void OpenWithDialog::accept()
{
    Launcher &launcher = Launcher::instance();
    QString command = m_command->text().trimmed();
    Launcher::Result result;
    // A typed command wins over the selected program. The check box is not consulted on this path,
    // as it may be disabled and still checked.
    if (!command.isEmpty()) {
        result = launcher.openWithCommand(command, m_path);
    } else {
        QString id = chosenApplication();
        if (id.isEmpty())
            return;
        // Failing to set the default is reported, but the file is opened with the chosen program
        // all the same.
        if (m_alwaysUse->isChecked() && !launcher.setDefaultApplication(id, m_path))
            UserPrompts::instance().error(QStringLiteral("无法将此程序设为默认打开方式。"));
        result = launcher.openWith(id, m_path);
    }
    if (result != Launcher::Result::Started) {
        // The dialog stays open so the user can choose another program.
        UserPrompts::instance().error(
            QStringLiteral("无法启动程序打开“%1”。").arg(NameDisplay::shown(PathParts::nameOf(m_path))));
        return;
    }
    QDialog::accept();
}
