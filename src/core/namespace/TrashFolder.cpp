/*
 * Shows the trash as a folder whose items carry only a stored path, the place where the
 * thrown-away file now lies. EnumObjects reads the trash, makes the items and replaces a map of
 * entries shared by all TrashFolder objects; names, attributes, columns, sort keys and icons then
 * get their entry through entryOf, which tries that map first. Levels below a thrown-away folder
 * are handed to a FileSystemFolder opened on the stored path.
 */
#include "core/namespace/TrashFolder.h"
#include "core/namespace/FileName.h"

#include "core/namespace/ClassIds.h"
#include "core/namespace/FileSystemFolder.h"
#include "core/namespace/FileTypes.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/PathParts.h"
#include "core/settings/UiLocale.h"

#include <QHash>
#include <mutex>

namespace {

// The entries seen by the last listing, by stored path: column texts come from here.
std::mutex g_mutex;
QHash<QString, Trash::Entry> g_entries;

QString storedPathOf(PCItemIdList item)
{
    return FileName::decode(IdItem::payloadBytes(item));
}

// The folder an entry came from, or the note that its info file cannot be trusted.
QString originalFolderText(const Trash::Entry &e)
{
    if (e.damaged)
        return Trash::damagedNote();
    // "/home/u/a.txt" gives "/home/u". A slash at index 0, as in "/a.txt", has to give "/" because
    // left(0) would be empty; a path without any slash gives an empty text.
    const qsizetype slash = e.originalPath.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : e.originalPath.left(slash);
}

} // namespace

ShellFolderPtr makeRecycleBinFolder()
{
    return std::make_shared<TrashFolder>();
}

Trash::Entry TrashFolder::entryOf(PCItemIdList item)
{
    const QString stored = storedPathOf(item);
    {
        // The entry is copied out while the lock is held, as a listing on another thread may swap
        // the map. The lock ends with this block, so the lookup in the trash below does not hold
        // up other callers.
        std::lock_guard lock(g_mutex);
        auto it = g_entries.constFind(stored);
        if (it != g_entries.constEnd())
            return *it;
    }
    // Not listed yet (an item list kept from before): ask its own trash folder, not every trash.
    if (std::optional<Trash::Entry> e = Trash::entryForStoredPath(stored))
        return *e;
    // Neither the map nor the trash knows the path: the caller still gets an entry with a path and
    // a name to show, so no caller has to test for failure.
    Trash::Entry missing;
    missing.storedPath = stored;
    missing.name = PathParts::nameOf(stored);
    return missing;
}

bool TrashFolder::EnumObjects(quint32 flags, std::vector<IdListPtr> &children)
{
    std::vector<Trash::Entry> entries = Trash::entries();
    QHash<QString, Trash::Entry> listed;
    for (const Trash::Entry &e : entries) {
        // Recorded before the filter below, so entryOf also finds entries that these flags leave
        // out of the children.
        listed.insert(e.storedPath, e);
        if (e.isFolder ? !(flags & SHCONTF::Folders) : !(flags & SHCONTF::NonFolders))
            continue;
        children.emplace_back(IdItem::make(IdItem::TrashEntry, e.storedPath));
    }
    // The new map is built without the lock and only swapped in under it. The old entries end up
    // in listed, which was declared before the lock and so is freed after the lock is released.
    std::lock_guard lock(g_mutex);
    g_entries.swap(listed);
    return true;
}

QString TrashFolder::GetDisplayNameOf(PCItemIdList relative, quint32 flags)
{
    if (IdItemSize(relative) == 0)
        return (flags & SHGDN::ForParsing) ? ClassIds::RecycleBin : QStringLiteral("回收站");
    const QString stored = storedPathOf(relative);
    if (IdItemSize(NextIdItem(relative)) != 0)
        return std::make_shared<FileSystemFolder>(stored)->GetDisplayNameOf(NextIdItem(relative), flags);
    // The stored file is what opening, previewing and copying reach.
    if ((flags & SHGDN::ForParsing) && !(flags & SHGDN::InFolder))
        return stored;
    return entryOf(relative).name;
}

quint32 TrashFolder::GetAttributesOf(PCItemIdList relative, quint32 mask)
{
    quint32 a = SFGAO::CanDelete | SFGAO::CanCopy | SFGAO::CanMove | SFGAO::HasPropSheet | SFGAO::FileSystem;
    if (entryOf(relative).isFolder)
        a |= SFGAO::Folder | SFGAO::FileSysAncestor;
    // A mask of 0 asks for all attributes.
    return a & (mask ? mask : ~0u);
}

ShellFolderPtr TrashFolder::BindToObject(PCItemIdList relative)
{
    if (IdItemSize(relative) == 0)
        return shared_from_this();
    // Only a thrown-away folder can be entered; a file gives null, even when more items follow it
    // in the list.
    if (!entryOf(relative).isFolder)
        return nullptr;
    auto folder = std::make_shared<FileSystemFolder>(storedPathOf(relative));
    return IdItemSize(NextIdItem(relative)) == 0 ? folder : folder->BindToObject(NextIdItem(relative));
}

bool TrashFolder::columnHeading(int column, ColumnHeading &heading)
{
    switch (column) {
    case 0:
        heading = { QStringLiteral("名称"), false, 25 };
        return true;
    case 1:
        heading = { QStringLiteral("原位置"), false, 25 };
        return true;
    case 2:
        heading = { QStringLiteral("删除日期"), false, 16 };
        return true;
    case 3:
        heading = { QStringLiteral("大小"), true, 10 };
        return true;
    case 4:
        heading = { QStringLiteral("类型"), false, 14 };
        return true;
    default:
        return false;
    }
}

bool TrashFolder::GetDetailsOf(PCItemIdList relative, int column, QString &text)
{
    const Trash::Entry e = entryOf(relative);
    switch (column) {
    case 0:
        text = e.name;
        return true;
    case 1:
        text = NameDisplay::shown(originalFolderText(e));
        return true;
    case 2:
        text = e.deletionDate.isValid() ? uiLocale().toString(e.deletionDate, QLocale::ShortFormat) : QString();
        return true;
    case 3:
        text = FileTypes::sizeText(e.size);
        return true;
    case 4:
        text = FileTypes::typeName(e.name, e.isFolder);
        return true;
    default:
        return false;
    }
}

ShellFolderIntf::SortKey TrashFolder::sortKey(int column, PCItemIdList relative)
{
    const Trash::Entry e = entryOf(relative);
    SortKey key;
    key.name = e.name;
    // Dates and sizes sort by number, not by their shown text, which would put "10" before "9".
    // Column 0 needs nothing beyond the name set above.
    if (column == 1)
        key.text = originalFolderText(e);
    else if (column == 2)
        key.number = e.deletionDate.toMSecsSinceEpoch();
    else if (column == 3)
        key.number = e.size;
    else if (column == 4)
        key.text = FileTypes::typeName(e.name, e.isFolder);
    return key;
}

QString TrashFolder::iconNameOf(PCItemIdList relative, bool open)
{
    const Trash::Entry e = entryOf(relative);
    if (e.isFolder)
        return open ? QStringLiteral("folder-open") : QStringLiteral("folder");
    return FileTypes::iconName(e.name, false);
}
