/*
 * Shows the properties of a list of paths, filled in from two sources that run side by side and
 * may finish in either order. The constructor lays out the rows with placeholder text, then starts
 * a counter whose reports go to showTotals and a worker thread whose result is posted back to
 * showDetails. Both find a row again by its field name, which addRow sets as the label's object
 * name. The worker holds only copies, a shared stop flag and a QPointer, so the window can close
 * while a read is still waiting.
 */
#include "widgets/PropertiesDialog.h"
#include "core/system/PostedCall.h"

#include "core/folderinfo/FolderSizeCounter.h"
#include "core/folderinfo/ItemProperties.h"
#include "core/namespace/FileTypes.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/PathParts.h"
#include "core/system/Workers.h"
#include "widgets/FileIcons.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace {

const QString kReading = QStringLiteral("正在读取…");

QString timeText(const QDateTime &time)
{
    // A missing item or a time that was not read arrives here as an invalid date, so callers need
    // no check of their own.
    if (!time.isValid())
        return QStringLiteral("未知");
    return time.toLocalTime().toString(QStringLiteral("yyyy年M月d日 HH:mm:ss"));
}

// Takes the three bits for owner, group and others in turn, from the high end down. Mode 0644
// gives 6, 4 and 4, so the result is "rw-r--r--（0644）". The mask 0777 drops the bits above these
// nine: 04755 reads "rwxr-xr-x（0755）".
QString permissionText(quint32 mode)
{
    QString text;
    for (int shift = 6; shift >= 0; shift -= 3) {
        text += (mode >> shift) & 4 ? QLatin1Char('r') : QLatin1Char('-');
        text += (mode >> shift) & 2 ? QLatin1Char('w') : QLatin1Char('-');
        text += (mode >> shift) & 1 ? QLatin1Char('x') : QLatin1Char('-');
    }
    return QStringLiteral("%1（%2）").arg(text, QStringLiteral("%1").arg(mode & 0777, 4, 8, QLatin1Char('0')));
}

// Below 1024 the exact count stands alone, as a rounded size would add nothing; from 1024 on, the
// rounded size comes first and the exact count follows in brackets.
QString bytesText(quint64 bytes)
{
    QString exact = QLocale::system().toString(bytes) + QStringLiteral(" 字节");
    if (bytes < 1024)
        return exact;
    return QStringLiteral("%1（%2）").arg(FileTypes::sizeText(qint64(bytes)), exact);
}

QString nameOf(const QString &path)
{
    const QString name = PathParts::nameOf(path);
    return name.isEmpty() ? path : name; // "/" has no name of its own
}

// Kinds with a fixed text are answered here; for files and folders the type comes from the name,
// so the path must be the one the item was read from.
QString typeOf(const QString &path, const ItemProperties &item)
{
    switch (item.kind) {
    case ItemProperties::Kind::Missing:
        return QStringLiteral("找不到此项目");
    case ItemProperties::Kind::Link:
        return QStringLiteral("符号链接");
    case ItemProperties::Kind::Special:
        return QStringLiteral("特殊文件");
    case ItemProperties::Kind::File:
    case ItemProperties::Kind::Folder:
        break;
    }
    return FileTypes::typeName(nameOf(path), item.isFolder());
}

} // namespace

PropertiesDialog::PropertiesDialog(const QStringList &paths, QWidget *parent)
    : QDialog(parent)
    , m_paths(paths)
{
    const bool one = paths.size() == 1;
    auto *layout = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    m_icon = new QLabel(this);
    QString headText;
    if (one) {
        headText = NameDisplay::shown(nameOf(paths.front()));
        // Nothing has been read from the disk yet, so the icon is picked from the name as if it
        // were a file; showDetails replaces it once the kind is known.
        m_icon->setPixmap(FileIcons::forName(FileTypes::iconName(nameOf(paths.front()), false)).pixmap(48, 48));
    } else {
        m_icon->setPixmap(
            QIcon::fromTheme(QStringLiteral("edit-copy"), QIcon::fromTheme(QStringLiteral("folder"))).pixmap(48, 48));
        headText = QStringLiteral("%1 个项目").arg(paths.size());
    }
    setWindowTitle(QStringLiteral("%1 属性").arg(headText));
    auto *name = new QLabel(headText, this);
    name->setObjectName(QStringLiteral("name"));
    // A file name may look like markup; QLabel would otherwise guess and could render it as rich
    // text.
    name->setTextFormat(Qt::PlainText);
    // By keyboard too: each value is a Tab stop, where a screen reader reads it with its caption.
    name->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    name->setFocusPolicy(Qt::StrongFocus);
    name->setWordWrap(true);
    head->addWidget(m_icon);
    head->addWidget(name, 1);
    layout->addLayout(head);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);

    m_form = new QFormLayout;
    m_form->setLabelAlignment(Qt::AlignRight);
    layout->addLayout(m_form);

    // The place comes from the paths themselves; a shared one is named, mixed ones said to be mixed.
    QString location;
    for (const QString &path : paths) {
        const QString folder = PathParts::parentOf(path);
        // Compares addresses, not text, so only the first position sets the folder even when a
        // path occurs twice. A null location then means "mixed" and stays so: for /a/x, /b/y, /a/z
        // it goes from "/a" to null, and the third folder differs from null as well.
        if (&path == &paths.front())
            location = folder;
        else if (folder != location)
            location = QString();
    }
    addRow(QStringLiteral("type"), QStringLiteral("类型："), kReading);
    // Added now and hidden, so that it keeps its place under the type if showDetails finds a link.
    addRow(QStringLiteral("target"), QStringLiteral("目标："), QString());
    setRowShown(QStringLiteral("target"), false);
    addRow(QStringLiteral("location"), QStringLiteral("位置："),
        location.isNull() ? QStringLiteral("多个位置") : NameDisplay::shown(location));
    addRow(QStringLiteral("size"), QStringLiteral("大小："), QString());
    addRow(QStringLiteral("contents"), QStringLiteral("包含："), QString());
    // Several items always show their contents; a single one shows them only after showDetails
    // finds it is a folder.
    setRowShown(QStringLiteral("contents"), !one);
    if (one) {
        for (const auto &[field, caption] :
            { std::pair { "created", "创建时间：" }, { "modified", "修改时间：" }, { "accessed", "访问时间：" },
                { "owner", "所有者：" }, { "group", "组：" }, { "permissions", "权限：" } })
            addRow(QString::fromLatin1(field), QString::fromUtf8(caption), kReading);
    }

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addStretch(1);
    layout->addWidget(buttons);

    m_counter = new FolderSizeCounter(this);
    // Connected before start() below, so no report can be missed.
    connect(m_counter, &FolderSizeCounter::progress, this, [this](const FolderTotals &t) { showTotals(t, false); });
    connect(m_counter, &FolderSizeCounter::finished, this, [this](const FolderTotals &t) {
        showTotals(t, true);
        emit countingFinished();
    });
    // Puts zeros marked as still growing into the size and contents rows until the first report.
    showTotals({}, false);
    m_counter->start(paths, HiddenNames::Count);

    // A stat may wait long on a volume that went away: the window shows at once and fills in.
    m_reading = true;
    // Shared by the dialog, the worker and the tracker's callback, so it stays valid for whichever
    // of them lasts longest.
    m_stopReading = std::make_shared<std::atomic<bool>>(false);
    QPointer<PropertiesDialog> dialog(this);
    QThread *worker = QThread::create([dialog, paths, stop = m_stopReading] {
        std::vector<ItemProperties> items;
        items.reserve(std::size_t(paths.size()));
        // With several items showDetails uses only their kind, and the owner and group rows do not
        // exist.
        const auto names = paths.size() == 1 ? ItemProperties::Names::Read : ItemProperties::Names::Skip;
        for (const QString &path : paths) {
            // Looked at between items, so a read already waiting is finished first. Stopping posts
            // nothing: showDetails gets the whole list or is not called.
            if (*stop)
                return;
            items.push_back(ItemProperties::read(path, names));
        }
        // The QPointer is tested inside the posted call, not on the worker, so a dialog destroyed
        // in the meantime is skipped.
        postCall(qApp, [dialog, items = std::move(items)] {
            if (dialog)
                dialog->showDetails(items);
        });
    });
    worker->setObjectName(QStringLiteral("PropertiesRead"));
    // The thread has no parent, so destroying the dialog does not destroy a running thread; it
    // deletes itself when it ends.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    Workers::track(worker, [stop = m_stopReading] { *stop = true; });
    worker->start();
    resize(420, sizeHint().height());
}

// Asks the worker to stop but does not wait for it, since it may be held up by a volume that does
// not answer.
PropertiesDialog::~PropertiesDialog()
{
    *m_stopReading = true;
}

PropertiesDialog *PropertiesDialog::showFor(const QStringList &paths, QWidget *parent)
{
    auto *dialog = new PropertiesDialog(paths, parent);
    // Closing deletes the dialog, by the button too, so a caller that keeps the returned pointer
    // should hold it in a QPointer.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
    return dialog;
}

QLabel *PropertiesDialog::addRow(const QString &field, const QString &caption, const QString &text)
{
    auto *value = new QLabel(text, this);
    value->setObjectName(field);
    value->setTextFormat(Qt::PlainText);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    value->setFocusPolicy(Qt::StrongFocus);
    value->setWordWrap(true);
    m_form->addRow(caption, value);
    return value;
}

// Hides or shows the caption together with its value. A field without a row is ignored, here and
// in setField.
void PropertiesDialog::setRowShown(const QString &field, bool shown)
{
    if (auto *label = findChild<QLabel *>(field))
        m_form->setRowVisible(label, shown);
}

void PropertiesDialog::setField(const QString &field, const QString &text)
{
    if (auto *label = findChild<QLabel *>(field))
        label->setText(text);
}

QString PropertiesDialog::fieldText(const QString &field) const
{
    auto *label = findChild<QLabel *>(field);
    // A hidden row can still hold text, as the contents row of a single file does, so the hidden
    // state is tested before the text is given out.
    return label && !label->isHidden() ? label->text() : QString();
}

bool PropertiesDialog::isCounting() const
{
    return m_counter->isRunning();
}

// Items arrive in the order of m_paths, and each is matched to its path by index.
void PropertiesDialog::showDetails(const std::vector<ItemProperties> &items)
{
    m_reading = false;
    if (items.empty())
        return;
    QString type;
    bool folders = false;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const QString t = typeOf(m_paths[qsizetype(i)], items[i]);
        // Once two types differ, the mixed text stays, since later types do not equal it: A, B, A
        // gives A, then mixed, then mixed.
        type = i == 0 || t == type ? t : QStringLiteral("多种类型");
        folders = folders || (items[i].kind == ItemProperties::Kind::Folder);
    }
    setField(QStringLiteral("type"), type);
    if (items.size() > 1 || folders)
        setRowShown(QStringLiteral("contents"), true);
    if (items.size() == 1) {
        const ItemProperties &item = items.front();
        m_icon->setPixmap(
            FileIcons::forName(FileTypes::iconName(nameOf(m_paths.front()), item.isFolder()), item.isFolder())
                .pixmap(48, 48));
        if (item.kind == ItemProperties::Kind::Link) {
            setField(QStringLiteral("target"), NameDisplay::shown(item.linkTarget));
            setRowShown(QStringLiteral("target"), true);
        }
        const bool known = item.exists();
        setField(QStringLiteral("created"), timeText(item.created));
        setField(QStringLiteral("modified"), timeText(item.modified));
        setField(QStringLiteral("accessed"), timeText(item.accessed));
        const QString unknown = QStringLiteral("未知");
        // An account without a name is shown by its number, for example "1000". Whether the item
        // exists is tested first, as a missing one has no number to show.
        setField(QStringLiteral("owner"),
            !known                     ? unknown
                : item.owner.isEmpty() ? QString::number(item.ownerId)
                                       : item.owner);
        setField(QStringLiteral("group"),
            !known                     ? unknown
                : item.group.isEmpty() ? QString::number(item.groupId)
                                       : item.group);
        setField(QStringLiteral("permissions"), known ? permissionText(item.mode) : unknown);
    }
    emit detailsRead();
}

void PropertiesDialog::showTotals(const FolderTotals &totals, bool done)
{
    // A running total says it is still growing.
    QString more = done ? QString() : QStringLiteral("（正在计算…）");
    setField(QStringLiteral("size"), bytesText(totals.bytes) + more);
    // Written even while the row is hidden, so the figures are already right if showDetails
    // reveals it later.
    setField(QStringLiteral("contents"),
        QStringLiteral("%1 个文件，%2 个文件夹").arg(totals.files).arg(totals.folders) + more);
}
