/*
 * Presents one directory on disk as a list of items, each holding a kind and the raw bytes of a
 * file name, and answers for them: paths, attributes, column texts, sort keys, icons and renames.
 * Paths for system calls are joined from m_native and those bytes, and decoding is left to what
 * callers get as QString. Texts and sort keys come in two steps: GetDetailsOf and sortKey stat one
 * child and pass the result to detailsFromStat and sortKeyFromStat, which a caller holding stats
 * from statChildren can use directly. m_path and m_native keep their values after construction.
 */
#include "core/namespace/FileSystemFolder.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/PathParts.h"
#include "core/settings/UiLocale.h"

#include "core/namespace/FileTypes.h"
#include "core/system/DirectoryReader.h"

#include <QFile>
#include <QLocale>
#include <QTimeZone>
#include <algorithm>

namespace {

bool isFolderKind(IdItem::Kind k)
{
    return k == IdItem::Folder || k == IdItem::FolderLink;
}

bool isLinkKind(IdItem::Kind k)
{
    return k == IdItem::FolderLink || k == IdItem::FileLink;
}

// File leaves the switch instead of returning, so a value outside the list also ends as a plain
// file.
IdItem::Kind kindOf(DirectoryEntry::Type t)
{
    switch (t) {
    case DirectoryEntry::Type::Folder:
        return IdItem::Folder;
    case DirectoryEntry::Type::FolderLink:
        return IdItem::FolderLink;
    case DirectoryEntry::Type::FileLink:
        return IdItem::FileLink;
    case DirectoryEntry::Type::File:
        break;
    }
    return IdItem::File;
}

// Column texts of one row come in a burst, and two of them need the same stat.
struct StatCache
{
    QByteArray path;
    DirectoryReader::FileStat stat;
};

// Remembers just the last path asked for on this thread. The reference points into that one slot,
// so the next call with another path overwrites what it shows.
const DirectoryReader::FileStat &cachedStat(const QByteArray &path)
{
    thread_local StatCache cache;
    if (cache.path != path) {
        cache.path = path;
        cache.stat = DirectoryReader::stat(path);
    }
    return cache.stat;
}

// A file's time in the system's zone. Not through the C library's local time: its
// every conversion looks at the zone file again, a system call for each row painted.
QDateTime localTime(qint64 ms)
{
    thread_local const QTimeZone zone = QTimeZone::systemTimeZone();
    return QDateTime::fromMSecsSinceEpoch(ms, zone);
}

} // namespace

bool isValidFileName(const QString &name, QString *reason)
{
    // Returns false in every case, so a check can refuse and report in one statement; reason may
    // be null.
    auto fail = [&](const char *text) {
        if (reason)
            *reason = QString::fromUtf8(text);
        return false;
    };
    if (name.isEmpty() || name.trimmed().isEmpty())
        return fail("文件名不能为空。");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return fail("文件名不能是“.”或“..”。");
    if (name.contains(QLatin1Char('/')))
        return fail("文件名不能包含字符“/”。");
    if (name.contains(QChar(0)))
        return fail("文件名不能包含空字符。");
    // The limit counts encoded bytes, not characters: 85 Chinese characters of three bytes each
    // make 255 and pass, 86 make 258 and fail.
    if (FileName::encode(name).size() > 255)
        return fail("文件名太长。");
    return true;
}

FileSystemFolder::FileSystemFolder(QString path)
    : m_path(std::move(path))
{
    // The final slash lets childNativePath and SetNameOf append a name without adding a separator.
    m_native = PathParts::withFinalSlash(FileName::encode(m_path));
}

bool FileSystemFolder::isFolderKind(PCItemIdList item)
{
    // The "::" is needed: inside the class the plain name finds this static member, which takes an
    // item and not a kind.
    return ::isFolderKind(IdItem::kind(item));
}

QString FileSystemFolder::nameOf(PCItemIdList item)
{
    return FileName::decode(IdItem::payloadBytes(item));
}

QString FileSystemFolder::childPath(PCItemIdList relative) const
{
    return FileName::decode(childNativePath(relative));
}

// Joins the names of all items in the list. With m_native "/home/" and the items "a" and "b", the
// first is appended as it is and the second after a slash, giving "/home/a/b". An empty list gives
// m_native itself, slash included.
QByteArray FileSystemFolder::childNativePath(PCItemIdList relative) const
{
    QByteArray path = m_native;
    for (PCItemIdList p = relative; IdItemSize(p) != 0; p = NextIdItem(p)) {
        if (p != relative)
            path.append('/');
        path.append(IdItem::payloadBytes(p));
    }
    return path;
}

// Appends to children without clearing it first.
bool FileSystemFolder::EnumObjects(quint32 flags, std::vector<IdListPtr> &children)
{
    return enumObjectsEach(
        flags,
        [&children](IdListPtr child) {
            children.push_back(std::move(child));
            return true;
        },
        nullptr);
}

bool FileSystemFolder::enumObjectsEach(quint32 flags, const std::function<bool(IdListPtr)> &add, int *error)
{
    const bool folders = flags & SHCONTF::Folders;
    const bool files = flags & SHCONTF::NonFolders;
    const bool hidden = flags & SHCONTF::IncludeHidden;
    // The reader's callback returns nothing and so cannot end the reading. Once add returns false,
    // the remaining entries are passed over here, and the result is still that of the reading.
    bool stopped = false;
    return DirectoryReader::forEach(
        m_native,
        [&](const char *name, std::size_t size, DirectoryEntry::Type type) {
            if (stopped)
                return;
            IdItem::Kind kind = kindOf(type);
            // Links to folders are filtered as folders. Both filters run before an item is built,
            // so unwanted entries cost no allocation.
            if (::isFolderKind(kind) ? !folders : !files)
                return;
            if (!hidden && name[0] == '.')
                return;
            stopped = !add(IdItem::makeFromBytes(kind, name, size));
        },
        error);
}

QString FileSystemFolder::GetDisplayNameOf(PCItemIdList relative, quint32 flags)
{
    // An empty list means this folder itself. For a child, ForParsing gives the full path unless
    // InFolder is set too, which leaves the bare name.
    if (IdItemSize(relative) == 0)
        return (flags & SHGDN::ForParsing) ? m_path : PathParts::nameOf(m_path);
    if ((flags & SHGDN::ForParsing) && !(flags & SHGDN::InFolder))
        return childPath(relative);
    return nameOf(LastIdItem(relative).get());
}

quint32 FileSystemFolder::GetAttributesOf(PCItemIdList relative, quint32 mask)
{
    IdItem::Kind k = IdItem::kind(relative);
    quint32 a = SFGAO::CanCopy | SFGAO::CanMove | SFGAO::CanLink | SFGAO::CanRename | SFGAO::CanDelete
        | SFGAO::HasPropSheet | SFGAO::FileSystem;
    if (::isFolderKind(k))
        a |= SFGAO::Folder | SFGAO::FileSysAncestor | SFGAO::DropTarget;
    if (isLinkKind(k))
        a |= SFGAO::Link;
    if (IdItem::payloadBytes(relative).startsWith('.'))
        a |= SFGAO::Hidden | SFGAO::Ghosted;
    // The other bits come from the item alone; this one needs a stat, so it is worked out on
    // request only. A mask of 0 returns all the bits collected, but without ReadOnly.
    if (mask & SFGAO::ReadOnly) {
        if (!DirectoryReader::stat(childNativePath(relative)).writable)
            a |= SFGAO::ReadOnly;
    }
    return a & (mask ? mask : ~0u);
}

ShellFolderPtr FileSystemFolder::BindToObject(PCItemIdList relative)
{
    // shared_from_this() requires that this object is already owned by a shared_ptr.
    if (IdItemSize(relative) == 0)
        return shared_from_this();
    // Every item on the way must be a folder.
    for (PCItemIdList p = relative; IdItemSize(p) != 0; p = NextIdItem(p))
        if (!::isFolderKind(IdItem::kind(p)))
            return nullptr;
    return std::make_shared<FileSystemFolder>(childPath(relative));
}

bool FileSystemFolder::columnHeading(int column, ColumnHeading &heading)
{
    return fileColumnHeading(column, heading);
}

// The column numbers are shared with detailsFromStat, sortKeyFromStat and the tests for columns 1
// and 3 in GetDetailsOf and sortKey; a new column has to be added to them together.
bool FileSystemFolder::fileColumnHeading(int column, ColumnHeading &heading)
{
    switch (column) {
    case 0:
        heading = { QStringLiteral("名称"), false, 25, QStringLiteral("2026 年度项目计划书（修订版）.docx") };
        return true;
    case 1:
        heading = { QStringLiteral("大小"), true, 10, FileTypes::sizeText(Q_INT64_C(987654321)) };
        return true;
    case 2:
        heading = { QStringLiteral("类型"), false, 14, FileTypes::typeName(QStringLiteral("a.docx"), false) };
        return true;
    case 3:
        heading = { QStringLiteral("修改日期"), false, 16,
            uiLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(22, 58, 58)), QLocale::ShortFormat) };
        return true;
    default:
        return false;
    }
}

bool FileSystemFolder::GetDetailsOf(PCItemIdList relative, int column, QString &text)
{
    ChildStat stat;
    // Only size and date need the disk. If the stat fails, the default ChildStat goes on and the
    // text comes out empty.
    if (column == 1 || column == 3) {
        const auto &st = cachedStat(childNativePath(relative));
        if (st.ok)
            stat = { st.size, st.modified.toMSecsSinceEpoch() };
    }
    return detailsFromStat(relative, column, stat, text);
}

bool FileSystemFolder::detailsFromStat(PCItemIdList relative, int column, const ChildStat &stat, QString &text)
{
    const bool folder = ::isFolderKind(IdItem::kind(relative));
    switch (column) {
    case 0:
        text = nameOf(relative);
        return true;
    case 1:
        text = !folder && stat.known() ? FileTypes::sizeText(stat.size) : QString();
        return true;
    case 2:
        text = FileTypes::typeName(nameOf(relative), folder);
        return true;
    case 3:
        text = stat.known() ? uiLocale().toString(localTime(stat.modifiedMs), QLocale::ShortFormat) : QString();
        return true;
    default:
        return false;
    }
}

// FolderLoad calls this from several threads at once, each with its own range of out, so it must
// not write to members. out needs room for count entries, and a failed stat overwrites its entry
// with the default.
void FileSystemFolder::statChildren(const PCItemIdList *children, std::size_t count, ChildStat *out)
{
    const DirectoryReader::FolderStat here(m_native);
    for (std::size_t i = 0; i < count; ++i) {
        PCItemIdList child = children[i];
        DirectoryReader::SortStat st;
        // A direct child is looked up by name through the folder prepared above; a deeper one
        // needs its own parent path.
        if (IdListCount(child) == 1) {
            st = here.of(IdItem::payloadBytes(child));
        } else {
            const QByteArray path = childNativePath(child);
            // Splits after the last slash: "/home/a/b" becomes the folder "/home/a/" and the name
            // "b". The view points into path, which therefore has to outlive the call.
            const qsizetype slash = path.lastIndexOf('/');
            st = DirectoryReader::sortStat(path.left(slash + 1), QByteArrayView(path).sliced(slash + 1));
        }
        out[i] = st.ok ? ChildStat { st.size, st.modifiedMs } : ChildStat();
    }
}

ShellFolderIntf::SortKey FileSystemFolder::sortKey(int column, PCItemIdList relative)
{
    ChildStat stat;
    if (column == 1 || column == 3) {
        const QByteArray path = childNativePath(relative);
        const qsizetype slash = path.lastIndexOf('/');
        const DirectoryReader::SortStat st
            = DirectoryReader::sortStat(path.left(slash + 1), QByteArrayView(path).sliced(slash + 1));
        if (st.ok)
            stat = { st.size, st.modifiedMs };
    }
    return sortKeyFromStat(column, relative, stat);
}

ShellFolderIntf::SortKey FileSystemFolder::sortKeyFromStat(int column, PCItemIdList relative, const ChildStat &stat)
{
    SortKey key;
    const QString name = nameOf(relative);
    key.name = name;
    // A name that is not UTF-8 sorts as it reads: a GBK name among the Chinese ones.
    if (FileName::hasRawBytes(key.name))
        key.name = NameDisplay::shown(key.name);
    const bool folder = ::isFolderKind(IdItem::kind(relative));
    switch (column) {
    case 1:
        // Folders get -1 and thus sort below empty files at 0. The clamp keeps a negative size
        // from mixing a file in with them.
        key.number = folder ? -1 : std::max<qint64>(0, stat.size);
        break;
    case 2:
        // Takes the undecorated name, not key.name, because typeName does its own conversion for
        // display.
        key.text = FileTypes::typeName(name, folder);
        break;
    case 3:
        // An unknown date counts as 0, the start of 1970 in UTC, and sorts before later dates.
        key.number = stat.known() ? stat.modifiedMs : 0;
        break;
    default:
        break;
    }
    return key;
}

// Returns a new one-item list for the renamed entry, or null on failure. The caller's list is left
// as it was and still carries the old name.
IdListPtr FileSystemFolder::SetNameOf(PCItemIdList relative, const QString &newName, QString *reason)
{
    if (!isValidFileName(newName, reason))
        return nullptr;
    QByteArray from = childNativePath(relative);
    QByteArray to = m_native + FileName::encode(newName);
    // Has to come before the check for an existing name, since an unchanged name would find the
    // entry itself and be refused.
    if (from == to)
        return DuplicateIdList(relative);
    // Another case of its own name "exists" on a volume that ignores case: the rename tells.
    const bool caseOnly = PathParts::differOnlyInCase(nameOf(relative), newName);
    if (!caseOnly && DirectoryReader::exists(to)) {
        if (reason)
            *reason = QStringLiteral("已存在同名的文件或文件夹。");
        return nullptr;
    }
    if (!DirectoryReader::renameNoReplace(from, to, reason))
        return nullptr;
    // The kind is carried over from the old item, as a rename does not change it, so no new stat
    // is needed.
    const QByteArray name = FileName::encode(newName);
    return IdItem::makeFromBytes(IdItem::kind(relative), name.constData(), std::size_t(name.size()));
}

// The open state matters for folders only; other items, links to files included, get their icon
// from their own name.
QString FileSystemFolder::iconNameOf(PCItemIdList relative, bool open)
{
    IdItem::Kind k = IdItem::kind(relative);
    if (::isFolderKind(k))
        return open ? QStringLiteral("folder-open") : QStringLiteral("folder");
    return FileTypes::iconName(nameOf(relative), false);
}
