/*
 * Shows a lazily read folder tree beside a path field and returns the folder picked, or a file
 * path in it when a name was asked for. Expanding an item starts a read on a worker, and the
 * answer replaces the item's placeholder with its subfolders. While a start folder is still to be
 * reached, each finished read selects and expands the next folder on the way. Accepting takes the
 * tree's own path if the field is unchanged, and otherwise looks the typed text up on a worker.
 * Tree, field and members are touched on the window's thread only; workers get copies.
 */
#include "widgets/FolderChooser.h"

#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/PathParts.h"
#include "core/navigation/SubFolders.h"
#include "core/navigation/TypedPath.h"
#include "core/system/Workers.h"
#include "widgets/FileIcons.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QThread>
#include <QTreeView>
#include <QVBoxLayout>
#include <memory>

namespace {

// The real path of an item. The caption and tool tip hold only its shown form, so paths are read
// from this role.
constexpr int PathRole = Qt::UserRole + 1;
// An item goes from NotRead to Reading to Read and never back, so each item is read at most once.
enum ReadState { NotRead, Reading, Read };
constexpr int StateRole = Qt::UserRole + 2;

// The home folder by its bytes, as the environment gives it.
QString homeFolder()
{
    const QByteArray home = qgetenv("HOME");
    // An unset, empty or relative HOME falls back to the root folder.
    return home.startsWith('/') ? PathParts::withoutFinalSlash(FileName::decode(home)) : QStringLiteral("/");
}

bool isWithin(const QString &path, const QString &folder)
{
    // The slash keeps siblings apart: "/a/bc" is not within "/a/b", though it starts with the same
    // letters.
    return path == folder || path.startsWith(PathParts::withFinalSlash(folder));
}

// Runs work on a worker and hands its answer to done on the window's thread, if the dialog is still there.
template <typename Work, typename Done> void onWorker(QObject *owner, const char *name, Work work, Done done)
{
    // The guard turns null when the owner is destroyed. It is tested only in the queued call, on
    // the thread where the dialog lives, so the dialog cannot vanish between the test and done.
    QPointer<QObject> guard(owner);
    QThread *worker = QThread::create([guard, work, done] {
        auto answer = work();
        // Posted to the application object, which outlives the dialog, so the call has a valid
        // receiver even if the window closed during the work.
        QMetaObject::invokeMethod(
            qApp,
            [guard, done, answer] {
                if (guard)
                    done(answer);
            },
            Qt::QueuedConnection);
    });
    worker->setObjectName(QString::fromLatin1(name));
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    Workers::track(worker, {});
    worker->start();
}

} // namespace

FolderChooserDialog::FolderChooserDialog(QWidget *owner, const QString &prompt, const QString &start)
    : QDialog(owner)
    , m_home(homeFolder())
{
    setObjectName(QStringLiteral("FolderChooser"));
    setWindowTitle(prompt);
    auto *layout = new QVBoxLayout(this);
    auto *promptLabel = new QLabel(prompt, this);
    layout->addWidget(promptLabel);

    m_model = new QStandardItemModel(this);
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("folders"));
    m_tree->setAccessibleName(QStringLiteral("文件夹"));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->setContextMenuPolicy(Qt::NoContextMenu);
    promptLabel->setBuddy(m_tree);
    layout->addWidget(m_tree, 1);

    auto *fieldLabel = new QLabel(QStringLiteral("文件夹(&F)："), this);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("folder"));
    fieldLabel->setBuddy(m_field);
    layout->addWidget(fieldLabel);
    layout->addWidget(m_field);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->hide();
    layout->addWidget(m_message);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_ok = buttons->button(QDialogButtonBox::Ok);
    m_ok->setText(QStringLiteral("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &FolderChooserDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &FolderChooserDialog::reject);
    layout->addWidget(buttons);
    resize(460, 520);

    connect(m_tree, &QTreeView::expanded, this, &FolderChooserDialog::readFolder);
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, &FolderChooserDialog::showSelected);
    // What the user types wins over the start folder still being opened up to.
    connect(m_field, &QLineEdit::textEdited, this, [this] {
        m_message->hide();
        // Clearing the target stops revealNext at the next read, so a late answer does not move
        // the selection and overwrite the typed text.
        m_reveal.clear();
    });

    QStandardItem *root = m_model->invisibleRootItem();
    QStandardItem *home = addFolder(root, m_home, QStringLiteral("主文件夹（%1）").arg(NameDisplay::shown(m_home)));
    QStandardItem *system = addFolder(root, QStringLiteral("/"), QStringLiteral("文件系统（/）"));
    const QString wanted = start.isEmpty() ? m_home : PathParts::withoutFinalSlash(start);
    // A start folder under home opens from the home item, any other from the file system item.
    // When home is itself "/", both items hold the same path and the file system item is used.
    QStandardItem *from = isWithin(wanted, m_home) && m_home != QLatin1String("/") ? home : system;
    // An empty target means there is nothing left to open; that is so at once when the start
    // folder is one of the two top items.
    m_reveal = wanted == from->data(PathRole).toString() ? QString() : wanted;
    // The selection has to be on this item by the time its folders arrive, because revealNext
    // gives up when another folder is selected.
    selectItem(from);
    m_tree->expand(from->index());
}

QStandardItem *FolderChooserDialog::addFolder(QStandardItem *parent, const QString &path, const QString &caption)
{
    auto *item = new QStandardItem(FileIcons::forName(QStringLiteral("folder"), true), caption);
    item->setData(path, PathRole);
    item->setData(NotRead, StateRole);
    item->setToolTip(NameDisplay::shown(path));
    // Shows that it may open until its folders are known.
    auto *placeholder = new QStandardItem(QStringLiteral("正在读取…"));
    // Without flags the placeholder can be neither selected nor enabled, so it is never taken for
    // a folder; it also has no path.
    placeholder->setFlags(Qt::NoItemFlags);
    item->appendRow(placeholder);
    parent->appendRow(item);
    return item;
}

void FolderChooserDialog::readFolder(const QModelIndex &index)
{
    QStandardItem *item = m_model->itemFromIndex(index);
    // Collapsing and expanding again emits the signal each time; only the first one starts a read.
    if (!item || item->data(StateRole).toInt() != NotRead)
        return;
    item->setData(Reading, StateRole);
    const QString path = item->data(PathRole).toString();
    // The index is persistent because rows may be added or removed before the answer comes; if the
    // item itself goes, the index turns invalid and fillFolder drops the answer.
    m_reading.insert(path, QPersistentModelIndex(index));
    onWorker(
        this, "FolderChooserRead", [path] { return SubFolders::of(path); },
        [this, path](const QStringList &names) { fillFolder(path, names); });
}

void FolderChooserDialog::fillFolder(const QString &path, const QStringList &names)
{
    const QPersistentModelIndex index = m_reading.take(path);
    QStandardItem *item = index.isValid() ? m_model->itemFromIndex(index) : nullptr;
    if (!item)
        return;
    // Removes the placeholder. With no names to add the item is left without children and so no
    // longer offers to open.
    item->removeRows(0, item->rowCount());
    item->setData(Read, StateRole);
    for (const QString &name : names)
        addFolder(item, PathParts::joined(path, name), NameDisplay::shown(name));
    // Runs once the children exist, since it searches them for the next step; listeners are told
    // after that, when the selection has already moved on.
    revealNext(item);
    emit folderRead(path);
}

// While the start folder lies below the item just read, the next folder on its way opens.
void FolderChooserDialog::revealNext(QStandardItem *item)
{
    const QString path = item->data(PathRole).toString();
    if (m_reveal.isEmpty() || !isWithin(m_reveal, path) || m_reveal == path)
        return;
    // With the target "/a/b/c" and this item at "/a", the rest is "b/c", its first section is "b",
    // and the child looked for is "/a/b".
    const QString rest = m_reveal.mid(PathParts::withFinalSlash(path).size());
    const QString next = PathParts::joined(path, rest.section(QLatin1Char('/'), 0, 0));
    for (int row = 0; row < item->rowCount(); ++row) {
        QStandardItem *child = item->child(row);
        if (child->data(PathRole).toString() != next)
            continue;
        // The user chose another folder meanwhile: the tree follows no further.
        if (selectedFolder() != path) {
            m_reveal.clear();
            return;
        }
        selectItem(child);
        // At the target itself the walk ends with the folder selected but closed. Before that,
        // expanding the child starts its read, whose answer calls this method again one level
        // deeper.
        if (next == m_reveal)
            m_reveal.clear();
        else
            m_tree->expand(child->index());
        return;
    }
    m_reveal.clear(); // not there (hidden, or gone): the nearest folder stays selected
}

void FolderChooserDialog::selectItem(QStandardItem *item)
{
    // Changing the current index also runs showSelected, so the field follows every step of the
    // walk.
    m_tree->setCurrentIndex(item->index());
    m_tree->scrollTo(item->index());
}

QString FolderChooserDialog::selectedFolder() const
{
    return m_tree->currentIndex().data(PathRole).toString();
}

QString FolderChooserDialog::message() const
{
    // Asks for the label's own hidden flag, not its visibility, so the answer does not depend on
    // whether the dialog is on screen.
    return m_message->isHidden() ? QString() : m_message->text();
}

void FolderChooserDialog::showSelected()
{
    const QString path = selectedFolder();
    if (path.isEmpty())
        return;
    m_fieldFromTree = NameDisplay::shown(path);
    // Setting the text in code does not emit textEdited, so the handler that clears m_reveal does
    // not run and the walk to the start folder goes on.
    m_field->setText(m_fieldFromTree);
    m_message->hide();
}

// The folder selected, or the one the field names: typed as the list shows names, looked up on a
// worker, and said so in Chinese under the field when it names none.
void FolderChooserDialog::accept()
{
    // Reads still under way must not move the selection while the choice is being settled.
    m_reveal.clear();
    const QString text = m_field->text();
    // Text unchanged since the selection put it there means the tree's folder is wanted. Its
    // stored path is used directly, with no trip back from the shown form.
    if (text == m_fieldFromTree && !selectedFolder().isEmpty()) {
        choose(selectedFolder());
        return;
    }
    const QString typed = NameDisplay::fromShown(text);
    // Each lookup takes a new number, and an answer carrying an older one is dropped, so only the
    // latest lookup can close the dialog or show a message.
    const quint64 ticket = ++m_lookup;
    m_ok->setEnabled(false);
    onWorker(
        this, "FolderChooserLookup",
        [typed, home = m_home, from = selectedFolder()] { return TypedPath::lookUp(typed, home, from); },
        [this, ticket, typed](const TypedPath::Target &target) {
            if (ticket != m_lookup)
                return;
            m_ok->setEnabled(true);
            // A target may count as a folder without having an absolute path in the file system;
            // such a one is refused with its own message below.
            if (target.kind == TypedPath::Kind::Folder && target.folder.startsWith(QLatin1Char('/'))) {
                choose(target.folder);
                return;
            }
            m_message->setText(target.kind == TypedPath::Kind::Folder
                    ? QStringLiteral("“%1”不是文件系统中的文件夹。").arg(NameDisplay::shown(typed))
                    : TypedPath::message(target, typed));
            m_message->show();
            m_field->setFocus();
        });
}

void FolderChooserDialog::askFileName(const QString &name)
{
    // The field is made on the first call only, and later calls just replace its text. Its
    // existence is what makes choose ask for a valid name and build a file path.
    if (!m_name) {
        auto *label = new QLabel(QStringLiteral("文件名(&N)："), this);
        m_name = new QLineEdit(this);
        m_name->setObjectName(QStringLiteral("name"));
        label->setBuddy(m_name);
        auto *layout = static_cast<QVBoxLayout *>(this->layout());
        // Label and field go in just above the message, so a refusal appears right under the name.
        const int at = layout->indexOf(m_message);
        layout->insertWidget(at, label);
        layout->insertWidget(at + 1, m_name);
        connect(m_name, &QLineEdit::textEdited, m_message, &QWidget::hide);
    }
    m_name->setText(NameDisplay::shown(name));
}

// The folder is chosen; with a name asked for, the file of that name in it, typed as names are shown.
void FolderChooserDialog::choose(const QString &folder)
{
    // The first rule broken gives the message, and the dialog then stays open with neither folder
    // nor file set. An empty name is tested before a blank one, so "" and "  " get different
    // messages. Names holding a slash, and "." or "..", are refused because they would lead out of
    // the chosen folder or name a folder.
    if (m_name) {
        const QString name = NameDisplay::fromShown(m_name->text());
        QString refused;
        if (name.isEmpty())
            refused = QStringLiteral("请输入文件名。");
        else if (name.trimmed().isEmpty())
            refused = QStringLiteral("文件名不能只由空白组成。");
        else if (name.contains(QChar(0)))
            refused = QStringLiteral("文件名不能包含空字符。");
        else if (name.contains(QLatin1Char('/')))
            refused = QStringLiteral("文件名不能包含“/”。");
        else if (name == QLatin1String(".") || name == QLatin1String(".."))
            refused = QStringLiteral("“%1”不能用作文件名。").arg(name);
        if (!refused.isEmpty()) {
            m_message->setText(refused);
            m_message->show();
            m_name->setFocus();
            return;
        }
        m_file = PathParts::joined(folder, name);
    }
    m_chosen = folder;
    // Calls the base class, since this class's own accept would start the choice over again.
    QDialog::accept();
}

namespace FolderChooser {

QString choose(QWidget *owner, const QString &prompt, const QString &start)
{
    FolderChooserDialog dialog(owner, prompt, start);
    // The dialog runs its own event loop here, which is also what delivers the workers' answers;
    // the result is copied out before the dialog is destroyed.
    return dialog.exec() == QDialog::Accepted ? dialog.folder() : QString();
}

QString chooseFile(QWidget *owner, const QString &prompt, const QString &start, const QString &name)
{
    FolderChooserDialog dialog(owner, prompt, start);
    dialog.askFileName(name);
    return dialog.exec() == QDialog::Accepted ? dialog.file() : QString();
}

} // namespace FolderChooser
