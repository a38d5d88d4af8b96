/*
 * Builds a modeless window of caption and value rows for a list of paths and keeps the size up to
 * date while it is counted. The constructor reads the file information, lays out the heading and
 * rows, then starts a FolderSizeCounter. Rows are tied together by object name: addRow sets it,
 * and showTotals and fieldText find the label again through it. The counter's progress and
 * finished signals both lead to showTotals, which rewrites the size and contents rows.
 */
#include "widgets/PropertiesDialog.h"

#include "core/folderinfo/FolderSizeCounter.h"
#include "core/namespace/FileTypes.h"
#include "widgets/FileIcons.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A file system that keeps no birth time gives an invalid QDateTime, which is shown as unknown.
QString timeText(const QDateTime &time)
{
    if (!time.isValid())
        return QStringLiteral("未知");
    return time.toLocalTime().toString(QStringLiteral("yyyy年M月d日 HH:mm:ss"));
}

// Walks the nine bits from owner read down to others' execute, so a shift before each one builds
// the usual octal mode beside the letters. Read and write for the owner and read for the rest
// gives 110 100 100 in binary, shown as rw-r--r--（0644）; the width of 4 pads the three digits with
// a zero.
QString permissionText(QFileDevice::Permissions p)
{
    const std::pair<QFileDevice::Permission, char> bits[] = {
        { QFileDevice::ReadOwner, 'r' },
        { QFileDevice::WriteOwner, 'w' },
        { QFileDevice::ExeOwner, 'x' },
        { QFileDevice::ReadGroup, 'r' },
        { QFileDevice::WriteGroup, 'w' },
        { QFileDevice::ExeGroup, 'x' },
        { QFileDevice::ReadOther, 'r' },
        { QFileDevice::WriteOther, 'w' },
        { QFileDevice::ExeOther, 'x' },
    };
    QString text;
    int octal = 0;
    for (const auto &[bit, letter] : bits) {
        octal <<= 1;
        if (p & bit) {
            text += QLatin1Char(letter);
            octal |= 1;
        } else {
            text += QLatin1Char('-');
        }
    }
    return QStringLiteral("%1（%2）").arg(text, QStringLiteral("%1").arg(octal, 4, 8, QLatin1Char('0')));
}

QString bytesText(quint64 bytes)
{
    QString exact = QLocale::system().toString(bytes) + QStringLiteral(" 字节");
    if (bytes < 1024)
        return exact;
    return QStringLiteral("%1（%2）").arg(FileTypes::sizeText(qint64(bytes)), exact);
}

QString displayName(const QFileInfo &info)
{
    QString name = info.fileName();
    return name.isEmpty() ? info.absoluteFilePath() : name; // "/" has no file name
}

} // namespace

PropertiesDialog::PropertiesDialog(const QStringList &paths, QWidget *parent)
    : QDialog(parent)
    , m_paths(paths)
{
    // An empty list takes the same branches as several paths: the heading counts 0 items and
    // infos.front() is not reached.
    const bool one = paths.size() == 1;
    std::vector<QFileInfo> infos;
    for (const QString &path : paths)
        infos.emplace_back(path);
    // isDir() follows links, so a link to a folder has to be ruled out separately; on its own it
    // gets no contents row.
    for (const QFileInfo &info : infos)
        m_hasFolders = m_hasFolders || (info.isDir() && !info.isSymLink());

    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    auto *icon = new QLabel(this);
    QString headText;
    if (one) {
        const QFileInfo &info = infos.front();
        bool folder = info.isDir();
        icon->setPixmap(FileIcons::forName(FileTypes::iconName(info.fileName(), folder), folder).pixmap(48, 48));
        headText = displayName(info);
        setWindowTitle(QStringLiteral("%1 属性").arg(headText));
    } else {
        icon->setPixmap(
            QIcon::fromTheme(QStringLiteral("edit-copy"), QIcon::fromTheme(QStringLiteral("folder"))).pixmap(48, 48));
        headText = QStringLiteral("%1 个项目").arg(paths.size());
        setWindowTitle(QStringLiteral("%1 属性").arg(headText));
    }
    auto *name = new QLabel(headText, this);
    name->setObjectName(QStringLiteral("name"));
    // Left to guess the format, QLabel could draw a file name that holds HTML tags as markup.
    name->setTextFormat(Qt::PlainText);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    name->setWordWrap(true);
    head->addWidget(icon);
    head->addWidget(name, 1);
    layout->addLayout(head);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);

    m_form = new QFormLayout;
    m_form->setLabelAlignment(Qt::AlignRight);
    layout->addLayout(m_form);

    // Type and place: shared ones are named, mixed ones said to be mixed.
    QString type;
    QString location;
    for (const QFileInfo &info : infos) {
        QString t = info.isSymLink() ? QStringLiteral("符号链接") : FileTypes::typeName(info.fileName(), info.isDir());
        QString l = QDir::cleanPath(info.absolutePath());
        // The first item, known by its address, sets the values the others are compared with. Once
        // a value says mixed, a later item that differs from it just sets the same text again.
        if (&info == &infos.front()) {
            type = t;
            location = l;
        } else {
            if (t != type)
                type = QStringLiteral("多种类型");
            if (l != location)
                location = QStringLiteral("多个位置");
        }
    }
    addRow(QStringLiteral("type"), QStringLiteral("类型："), type);
    if (one && infos.front().isSymLink())
        addRow(QStringLiteral("target"), QStringLiteral("目标："), infos.front().symLinkTarget());
    addRow(QStringLiteral("location"), QStringLiteral("位置："), location);
    addRow(QStringLiteral("size"), QStringLiteral("大小："), QString());
    if (m_hasFolders || !one)
        addRow(QStringLiteral("contents"), QStringLiteral("包含："), QString());

    if (one) {
        const QFileInfo &info = infos.front();
        addRow(QStringLiteral("created"), QStringLiteral("创建时间："), timeText(info.birthTime()));
        addRow(QStringLiteral("modified"), QStringLiteral("修改时间："), timeText(info.lastModified()));
        addRow(QStringLiteral("accessed"), QStringLiteral("访问时间："), timeText(info.lastRead()));
        // An id with no account name gives an empty owner(), so the number is shown instead; the
        // group works the same way.
        QString owner = info.owner().isEmpty() ? QString::number(info.ownerId()) : info.owner();
        QString group = info.group().isEmpty() ? QString::number(info.groupId()) : info.group();
        addRow(QStringLiteral("owner"), QStringLiteral("所有者："), owner);
        addRow(QStringLiteral("group"), QStringLiteral("组："), group);
        addRow(QStringLiteral("permissions"), QStringLiteral("权限："), permissionText(info.permissions()));
    }

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addStretch(1);
    layout->addWidget(buttons);

    m_counter = new FolderSizeCounter(this);
    connect(m_counter, &FolderSizeCounter::progress, this, [this](const FolderTotals &t) { showTotals(t, false); });
    connect(m_counter, &FolderSizeCounter::finished, this, [this](const FolderTotals &t) {
        showTotals(t, true);
        emit countingFinished();
    });
    // Fills the rows with zeros before the count starts, so these cannot overwrite a real total,
    // and sizeHint() below measures rows that already hold text.
    showTotals({}, false);
    m_counter->start(paths, HiddenNames::Count);
    resize(420, sizeHint().height());
}

PropertiesDialog::~PropertiesDialog() = default;

// The close button ends in reject(), which also deletes the dialog under WA_DeleteOnClose, so a
// caller must not use the returned pointer after that.
PropertiesDialog *PropertiesDialog::showFor(const QStringList &paths, QWidget *parent)
{
    auto *dialog = new PropertiesDialog(paths, parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

// The field becomes the label's object name and the key for later lookups, so it must be unique in
// the dialog.
QLabel *PropertiesDialog::addRow(const QString &field, const QString &caption, const QString &text)
{
    auto *value = new QLabel(text, this);
    value->setObjectName(field);
    value->setTextFormat(Qt::PlainText);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    value->setWordWrap(true);
    m_form->addRow(caption, value);
    return value;
}

QString PropertiesDialog::fieldText(const QString &field) const
{
    auto *label = findChild<QLabel *>(field);
    return label ? label->text() : QString();
}

bool PropertiesDialog::isCounting() const
{
    return m_counter->isRunning();
}

// Each call replaces the shown totals, so it needs the sum so far and not a difference. A dialog
// for one plain file has no contents row, hence the check.
void PropertiesDialog::showTotals(const FolderTotals &totals, bool done)
{
    // A running total says it is still growing.
    QString more = done ? QString() : QStringLiteral("（正在计算…）");
    if (auto *size = findChild<QLabel *>(QStringLiteral("size")))
        size->setText(bytesText(totals.bytes) + more);
    if (auto *contents = findChild<QLabel *>(QStringLiteral("contents")))
        contents->setText(QStringLiteral("%1 个文件，%2 个文件夹").arg(totals.files).arg(totals.folders) + more);
}
