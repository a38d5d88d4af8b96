/*
 * Provides the top of the namespace: the desktop, the computer and network folders, and the
 * lookups that start from them. A list is resolved from the left: the desktop binds the first item
 * to a folder and hands the rest on, and ComputerFolder does the same from a volume to the file
 * system. parsePath goes the other way, turning a path into the computer, a volume and one item
 * for each name. Volume facts come from one cache behind a mutex, which lookups read again when an
 * entry is not found. SHGetSpecialFolderLocation turns folder codes into such lists.
 */
#include "core/namespace/VirtualFolders.h"
#include "core/namespace/FileName.h"
#include "core/settings/UiLocale.h"

#include "core/namespace/ClassIds.h"
#include "core/namespace/FileSystemFolder.h"
#include "core/namespace/FileTypes.h"
#include "core/namespace/PathParts.h"
#include "core/system/DirectoryReader.h"
#include "core/system/RemotePlaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <limits>
#include <map>
#include <mutex>

ShellFolderPtr makeRecycleBinFolder(); // TrashFolder.cpp

namespace {

// A fixed entry of the desktop. The class id is kept without the leading "::", which is added for
// parsing names and cut off again when a name is parsed.
struct VirtualInfo
{
    QString classId; // "{...}"
    const char *name;
    const char *icon;
};

// The order counts: the desktop lists the entries in this order and sortKey takes their rank from
// their place here.
const VirtualInfo kVirtuals[] = {
    { ClassIds::Computer.mid(2), "计算机", "computer" },
    { ClassIds::RecycleBin.mid(2), "回收站", "user-trash" },
    { ClassIds::Network.mid(2), "网络", "network-workgroup" },
};

// The result points into kVirtuals, so it stays valid and its distance from the start is the
// entry's rank. Null means another kind of item or an id not in the table.
const VirtualInfo *virtualOf(PCItemIdList item)
{
    if (IdItem::kind(item) != IdItem::VirtualFolder)
        return nullptr;
    QString id = IdItem::payload(item);
    for (const VirtualInfo &v : kVirtuals)
        if (v.classId.compare(id, Qt::CaseInsensitive) == 0)
            return &v;
    return nullptr;
}

QString desktopDirectory()
{
    // An empty result means the desktop has no entries of its own, and EnumObjects then lists only
    // the virtual folders.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Without a desktop folder the setting points at home; home is not listed on the desktop.
    if (dir.isEmpty() || QDir(dir) == QDir::home() || !QFileInfo(dir).isDir())
        return QString();
    return dir;
}

// Items of the desktop's own entries carry their absolute path.
bool isLocation(PCItemIdList item)
{
    IdItem::Kind k = IdItem::kind(item);
    return k == IdItem::Location || k == IdItem::LocationFolder;
}

QString locationPath(PCItemIdList item)
{
    return FileName::decode(IdItem::payloadBytes(item));
}

// Volumes change rarely; the list is read again when a caller asks for a fresh one, or when the
// volume monitor has told of a change since. It holds the volumes that could be mounted too.
std::vector<Volume> volumes(bool refresh)
{
    static std::mutex mutex;
    static std::vector<Volume> cache;
    static quint64 cachedGeneration = 0;
    // Held through the reading too, so callers that come at the same time wait and share one
    // result.
    std::lock_guard lock(mutex);
    // Taken before the list is read: a change that arrives during the reading leaves the stored
    // number behind, and the next call reads again.
    const quint64 generation = VolumeList::generation();
    if (refresh || cache.empty() || generation != cachedGeneration) {
        cache = VolumeList::withMountable();
        cachedGeneration = generation;
    }
    // Returned as a copy, so callers can walk it without the lock while another thread replaces
    // the cache.
    return cache;
}

Volume unmountedVolume(const QString &key)
{
    // The first pass looks in the cache, the second in a fresh list, so a volume that has just
    // appeared is still found.
    for (int pass = 0; pass < 2; ++pass)
        for (const Volume &v : volumes(pass == 1))
            if (!v.mounted && v.key == key)
                return v;
    // An unknown key still gives a volume marked as not mounted, so callers need no error path;
    // its other fields keep their defaults.
    Volume v;
    v.key = key;
    v.mounted = false;
    return v;
}

// A network entry's address and the name the network folder gave it.
RemotePlaces::NetworkEntry networkEntry(const QString &address)
{
    for (const RemotePlaces::NetworkEntry &e : RemotePlaces::networkEntries())
        if (e.address == address)
            return e;
    // An address no longer listed stands in for its own name, with a general server icon.
    return RemotePlaces::NetworkEntry { address, address, QStringLiteral("network-server") };
}

QString kindText(const Volume &v)
{
    // Network is tested first, so a volume that is both network and removable is called a network
    // drive.
    return v.network  ? QStringLiteral("网络驱动器")
        : v.removable ? QStringLiteral("可移动磁盘")
                      : QStringLiteral("本地磁盘");
}

} // namespace

// ---- desktop -------------------------------------------------------------

bool DesktopFolder::EnumObjects(quint32 flags, std::vector<IdListPtr> &children)
{
    if (flags & SHCONTF::Folders)
        for (const VirtualInfo &v : kVirtuals)
            children.emplace_back(IdItem::make(IdItem::VirtualFolder, v.classId));
    QString dir = desktopDirectory();
    // Having no desktop folder is not a failure; the virtual folders added above still count.
    if (dir.isEmpty())
        return true;
    std::vector<DirectoryEntry> entries;
    DirectoryReader::list(FileName::encode(dir), entries);
    for (const DirectoryEntry &e : entries) {
        // A link to a folder is listed as a folder, so it can be bound and entered like one.
        bool folder = e.type == DirectoryEntry::Type::Folder || e.type == DirectoryEntry::Type::FolderLink;
        // A folder needs the Folders flag and anything else needs NonFolders; an entry whose flag
        // is missing is left out.
        if (folder ? !(flags & SHCONTF::Folders) : !(flags & SHCONTF::NonFolders))
            continue;
        if (!(flags & SHCONTF::IncludeHidden) && e.name.startsWith('.'))
            continue;
        // The whole path goes into the item, which lets BindToObject, GetDetailsOf and SetNameOf
        // work from the item alone.
        children.emplace_back(IdItem::make(
            folder ? IdItem::LocationFolder : IdItem::Location, PathParts::joined(dir, FileName::decode(e.name))));
    }
    return true;
}

QString DesktopFolder::GetDisplayNameOf(PCItemIdList relative, quint32 flags)
{
    // The empty list is the desktop itself.
    if (IdItemSize(relative) == 0)
        return (flags & SHGDN::ForParsing) ? ClassIds::Desktop : QStringLiteral("桌面");
    if (IdItemSize(NextIdItem(relative)) != 0) {
        // A descendant: its own folder names it.
        ShellFolderPtr folder = BindToObject(FirstIdItem(relative).get());
        return folder ? folder->GetDisplayNameOf(NextIdItem(relative), flags) : QString();
    }
    // Only ForParsing without InFolder gives the full form, "::" and the class id, which
    // ParseDisplayName reads back. With InFolder the shown name is given, even when ForParsing is
    // set too.
    if (const VirtualInfo *v = virtualOf(relative))
        return (flags & SHGDN::ForParsing) && !(flags & SHGDN::InFolder) ? QStringLiteral("::") + v->classId
                                                                         : QString::fromUtf8(v->name);
    if (isLocation(relative)) {
        // For /home/me/Desktop/a.txt, ForParsing alone gives the whole path and the other
        // combinations give a.txt.
        QString path = locationPath(relative);
        return (flags & SHGDN::ForParsing) && !(flags & SHGDN::InFolder) ? path : PathParts::nameOf(path);
    }
    return QString();
}

quint32 DesktopFolder::GetAttributesOf(PCItemIdList relative, quint32 mask)
{
    quint32 a = 0;
    if (virtualOf(relative)) {
        // No copy, move, rename or delete bits: the virtual folders are fixed parts of the
        // desktop.
        a = SFGAO::Folder | SFGAO::HasPropSheet;
        if (IdItem::payload(relative).compare(ClassIds::Computer.mid(2), Qt::CaseInsensitive) == 0)
            a |= SFGAO::FileSysAncestor;
        if (IdItem::payload(relative).compare(ClassIds::RecycleBin.mid(2), Qt::CaseInsensitive) == 0)
            a |= SFGAO::DropTarget;
    } else if (isLocation(relative)) {
        a = SFGAO::CanCopy | SFGAO::CanMove | SFGAO::CanLink | SFGAO::CanRename | SFGAO::CanDelete | SFGAO::HasPropSheet
            | SFGAO::FileSystem;
        if (IdItem::kind(relative) == IdItem::LocationFolder)
            a |= SFGAO::Folder | SFGAO::FileSysAncestor | SFGAO::DropTarget;
        if (PathParts::nameOf(locationPath(relative)).startsWith(QLatin1Char('.')))
            a |= SFGAO::Hidden | SFGAO::Ghosted;
    }
    // A zero mask means every attribute, which ItemTraits relies on.
    return a & (mask ? mask : ~0u);
}

int DesktopFolder::CompareIDs(int column, PCItemIdList a, PCItemIdList b)
{
    // Two absolute lists name the same item when they parse to the same name.
    if (column == 0 && (IdListCount(a) != 1 || IdListCount(b) != 1 || IdItem::kind(a) != IdItem::kind(b))) {
        // One folder can be named by lists of different shape: as an entry of the desktop, or as
        // the computer, a volume and folders. Comparing the items one by one would call these
        // different, so their parsing names decide.
        QString na = GetDisplayNameOf(a, SHGDN::ForParsing);
        QString nb = GetDisplayNameOf(b, SHGDN::ForParsing);
        return na == nb ? 0 : (na < nb ? -1 : 1);
    }
    return ShellFolderIntf::CompareIDs(column, a, b);
}

ShellFolderPtr DesktopFolder::BindToObject(PCItemIdList relative)
{
    // shared_from_this needs the folder to be held by a shared_ptr, as DesktopFolderIntf holds it.
    if (IdItemSize(relative) == 0)
        return shared_from_this();
    // Kept in a named variable because first points into it for the rest of the method.
    const IdListPtr firstItem = FirstIdItem(relative);
    PCItemIdList first = firstItem.get();
    ShellFolderPtr folder;
    if (const VirtualInfo *v = virtualOf(first)) {
        QString id = QStringLiteral("::") + v->classId;
        // One class serves both places; the flag makes it list only network volumes and servers.
        if (id == ClassIds::Computer)
            folder = std::make_shared<ComputerFolder>(false);
        else if (id == ClassIds::Network)
            folder = std::make_shared<ComputerFolder>(true);
        else if (id == ClassIds::RecycleBin)
            folder = makeRecycleBinFolder();
    } else if (IdItem::kind(first) == IdItem::LocationFolder) {
        // A plain Location is a file and leaves the folder null, so binding to it fails, and so
        // does binding to anything below it.
        folder = std::make_shared<FileSystemFolder>(locationPath(first));
    }
    if (!folder || IdItemSize(NextIdItem(relative)) == 0)
        return folder;
    return folder->BindToObject(NextIdItem(relative));
}

bool DesktopFolder::columnHeading(int column, ColumnHeading &heading)
{
    // The desktop's own entries are files: the same columns as any folder.
    return FileSystemFolder::fileColumnHeading(column, heading);
}

bool DesktopFolder::GetDetailsOf(PCItemIdList relative, int column, QString &text)
{
    text.clear();
    if (column == 0) {
        text = GetDisplayNameOf(relative, SHGDN::InFolder);
        return true;
    }
    if (virtualOf(relative)) {
        if (column == 2)
            text = QStringLiteral("系统文件夹");
        // Columns 0 to 3 exist for each entry, so an empty size or date is still a success; only
        // higher numbers are refused.
        return column < 4;
    }
    if (!isLocation(relative))
        return false;
    QString path = locationPath(relative);
    bool folder = IdItem::kind(relative) == IdItem::LocationFolder;
    // When this fails, size and date stay empty, but the type is still given since it needs only
    // the name and kind.
    auto st = DirectoryReader::stat(FileName::encode(path));
    if (column == 1 && !folder && st.ok)
        text = FileTypes::sizeText(st.size);
    else if (column == 2)
        text = FileTypes::typeName(PathParts::nameOf(path), folder);
    else if (column == 3 && st.ok)
        text = uiLocale().toString(st.modified, QLocale::ShortFormat);
    return column < 4;
}

ShellFolderIntf::SortKey DesktopFolder::sortKey(int column, PCItemIdList relative)
{
    SortKey key;
    // The virtual folders stay in their fixed order before the desktop's own entries.
    if (const VirtualInfo *v = virtualOf(relative)) {
        // The lowest possible numbers in table order: computer at the minimum, recycle bin at
        // minimum + 1, network at minimum + 2. They are set whatever the column is.
        key.number = std::numeric_limits<qint64>::min() + (v - kVirtuals);
        key.name = QString::fromUtf8(v->name);
        return key;
    }
    key.name = GetDisplayNameOf(relative, SHGDN::InFolder);
    if (column == 2)
        key.text = FileTypes::typeName(key.name, IdItem::kind(relative) == IdItem::LocationFolder);
    return key;
}

IdListPtr DesktopFolder::SetNameOf(PCItemIdList relative, const QString &newName, QString *reason)
{
    if (!isLocation(relative))
        return ShellFolderIntf::SetNameOf(relative, newName, reason);
    // Checked before the name becomes part of a path.
    if (!isValidFileName(newName, reason))
        return nullptr;
    QString from = locationPath(relative);
    QString to = PathParts::joined(PathParts::parentOf(from), newName);
    // An entry that already has the new name is not overwritten; the rename fails and reason tells
    // why.
    if (!DirectoryReader::renameNoReplace(FileName::encode(from), FileName::encode(to), reason))
        return nullptr;
    // The item carries its path, so a rename needs a new one. The kind stays, as a new name does
    // not turn a file into a folder.
    return IdItem::make(IdItem::Kind(IdItem::kind(relative)), to);
}

QString DesktopFolder::iconNameOf(PCItemIdList relative, bool open)
{
    if (const VirtualInfo *v = virtualOf(relative))
        return QString::fromLatin1(v->icon);
    if (IdItem::kind(relative) == IdItem::LocationFolder)
        return open ? QStringLiteral("folder-open") : QStringLiteral("folder");
    if (IdItem::kind(relative) == IdItem::Location)
        return FileTypes::iconName(PathParts::nameOf(locationPath(relative)), false);
    if (IdItemSize(relative) != 0 && IdItemSize(NextIdItem(relative)) != 0) {
        // A descendant: ask its parent folder.
        ShellFolderPtr folder = BindToObject(ParentIdList(relative).get());
        return folder ? folder->iconNameOf(LastIdItem(relative).get(), open) : QString();
    }
    return QStringLiteral("user-desktop");
}

IdListPtr DesktopFolder::parsePath(const QString &input)
{
    // Only absolute paths are taken; a relative one would depend on the working folder.
    if (!input.startsWith(QLatin1Char('/')))
        return nullptr;
    QString path = PathParts::cleaned(input);
    QByteArray native = FileName::encode(path);
    if (!DirectoryReader::exists(native))
        return nullptr;
    const std::vector<Volume> vols = volumes(false);
    // Splits the path at its volume. With /mnt/usb mounted, /mnt/usb/docs/a.txt becomes four
    // items: computer, volume /mnt/usb, folder docs, file a.txt.
    QString root = VolumeList::volumeRootOf(path, vols);
    IdListPtr list(IdItem::make(IdItem::VirtualFolder, ClassIds::Computer.mid(2)));
    auto append = [&](IdListPtr item) { list = JoinIdLists(list.get(), item.get()); };
    append(IdItem::make(IdItem::Volume, root));
    // The rest may begin with a slash, as in /docs/a.txt; skipping empty parts drops it. A path
    // that is the volume's root leaves no names, and the list ends at the volume.
    QString rest = path.mid(root.size());
    QStringList names = rest.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString walked = root;
    for (int i = 0; i < names.size(); ++i) {
        // Grows by one name each round, since each level has to be examined by its full path.
        walked = PathParts::joined(walked, names[i]);
        const QByteArray walkedBytes = FileName::encode(walked);
        auto st = DirectoryReader::stat(walkedBytes);
        // The call above tells what the path leads to, this one whether the last name is itself a
        // link. Both are needed: a link to a folder becomes FolderLink, not Folder.
        const bool link = DirectoryReader::statAt(DirectoryReader::kWorkingFolder, walkedBytes.constData(), false).kind
            == DirectoryReader::EntryStat::Kind::Link;
        IdItem::Kind kind
            = st.isFolder ? (link ? IdItem::FolderLink : IdItem::Folder) : (link ? IdItem::FileLink : IdItem::File);
        const QByteArray raw = FileName::encode(names[i]);
        append(IdItem::makeFromBytes(kind, raw.constData(), std::size_t(raw.size())));
    }
    return list;
}

IdListPtr DesktopFolder::ParseDisplayName(const QString &name)
{
    // No name holds a NUL: the system would read the path cut short, as another folder.
    if (name.isEmpty() || name.contains(QChar(0)))
        return nullptr;
    // The desktop's own name gives the empty list, not an item.
    if (name.compare(ClassIds::Desktop, Qt::CaseInsensitive) == 0)
        return DesktopIdList();
    // A class id that is not in the table ends in null here and is not tried as a path.
    if (ClassIds::isVirtual(name)) {
        for (const VirtualInfo &v : kVirtuals)
            if (name.mid(2).compare(v.classId, Qt::CaseInsensitive) == 0)
                return IdItem::make(IdItem::VirtualFolder, v.classId);
        return nullptr;
    }
    return parsePath(name);
}

// ---- computer and network --------------------------------------------------

QString ComputerFolder::captionOf(const Volume &v)
{
    // A volume labelled Data at /mnt/data reads "Data (/mnt/data)", the unlabelled root reads
    // "文件系统 (/)", and an unmounted one has no path to show, so it reads "Data (未挂载)".
    QString label = v.label;
    if (label.isEmpty())
        label = v.mountPoint == QLatin1String("/") ? QStringLiteral("文件系统") : kindText(v);
    if (!v.mounted)
        return label + QStringLiteral(" (未挂载)");
    // A remote place by its address, not by the FUSE folder that shows it.
    return label + QStringLiteral(" (") + (v.address.isEmpty() ? v.mountPoint : v.address) + QLatin1Char(')');
}

Volume ComputerFolder::volumeAt(const QString &mountPoint)
{
    // Searches the cache first and reads the volumes anew only on a miss, so a place mounted a
    // moment ago is found.
    for (int pass = 0; pass < 2; ++pass)
        for (const Volume &v : volumes(pass == 1))
            if (v.mounted && v.mountPoint == mountPoint)
                return v;
    // A mount point that is gone gives a bare volume with just its path, so names and icons can
    // still be made for it.
    Volume v;
    v.mountPoint = mountPoint;
    return v;
}

bool ComputerFolder::EnumObjects(quint32 flags, std::vector<IdListPtr> &children)
{
    // Nothing listed here is a file, so a caller that wants only files gets an empty, successful
    // result.
    if (!(flags & SHCONTF::Folders))
        return true;
    // A listing asks for fresh volumes, which also renews the cache for the name and icon lookups
    // that follow.
    for (const Volume &v : volumes(true)) {
        if (m_networkOnly && !(v.network && v.mounted))
            continue;
        if (v.mounted)
            children.emplace_back(IdItem::make(IdItem::Volume, v.mountPoint));
        else if (!v.key.isEmpty())
            children.emplace_back(IdItem::make(IdItem::UnmountedVolume, v.key));
    }
    if (m_networkOnly)
        for (const RemotePlaces::NetworkEntry &e : RemotePlaces::networkEntries())
            children.emplace_back(IdItem::make(IdItem::NetworkPlace, e.address));
    return true;
}

QString ComputerFolder::mountTargetOf(PCItemIdList relative)
{
    // Only an entry of this folder can be a mount target, not something below it.
    if (IdItemSize(NextIdItem(relative)) != 0)
        return QString();
    // The prefix tells a volume's key from a network address, which is returned as it is. An empty
    // result means there is nothing to mount.
    if (IdItem::kind(relative) == IdItem::UnmountedVolume)
        return QStringLiteral("volume:") + IdItem::payload(relative);
    if (IdItem::kind(relative) == IdItem::NetworkPlace)
        return IdItem::payload(relative);
    return QString();
}

QStringList ComputerFolder::deviceVerbsOf(PCItemIdList relative)
{
    if (IdItemSize(NextIdItem(relative)) != 0)
        return {};
    // An unmounted volume always offers mount, and eject when the device allows it. A mounted one
    // offers only what it supports, perhaps nothing.
    if (IdItem::kind(relative) == IdItem::UnmountedVolume)
        return unmountedVolume(IdItem::payload(relative)).canEject
            ? QStringList { QStringLiteral("mount"), QStringLiteral("eject") }
            : QStringList { QStringLiteral("mount") };
    if (IdItem::kind(relative) != IdItem::Volume)
        return {};
    const Volume v = volumeAt(IdItem::payload(relative));
    QStringList verbs;
    if (v.canUnmount)
        verbs << QStringLiteral("unmount");
    if (v.canEject)
        verbs << QStringLiteral("eject");
    return verbs;
}

QString ComputerFolder::GetDisplayNameOf(PCItemIdList relative, quint32 flags)
{
    if (IdItemSize(relative) == 0)
        return (flags & SHGDN::ForParsing) ? (m_networkOnly ? ClassIds::Network : ClassIds::Computer)
                                           : QString::fromUtf8(m_networkOnly ? "网络" : "计算机");
    // What is not mounted has no path, so its parsing name is empty and cannot be parsed back.
    if (IdItem::kind(relative) == IdItem::UnmountedVolume)
        return (flags & SHGDN::ForParsing) ? QString() : captionOf(unmountedVolume(IdItem::payload(relative)));
    if (IdItem::kind(relative) == IdItem::NetworkPlace)
        return (flags & SHGDN::ForParsing) ? IdItem::payload(relative) : networkEntry(IdItem::payload(relative)).name;
    if (IdItem::kind(relative) != IdItem::Volume)
        return QString();
    QString mount = IdItem::payload(relative);
    if (IdItemSize(NextIdItem(relative)) != 0) {
        // Items below the volume are named by the file system folder at the mount point, which
        // gets the rest of the list.
        return std::make_shared<FileSystemFolder>(mount)->GetDisplayNameOf(NextIdItem(relative), flags);
    }
    if ((flags & SHGDN::ForParsing) && !(flags & SHGDN::InFolder))
        return mount;
    if (flags & SHGDN::ForParsing)
        return mount;
    return captionOf(volumeAt(mount));
}

quint32 ComputerFolder::GetAttributesOf(PCItemIdList relative, quint32 mask)
{
    // What must be mounted first is no folder yet: it holds nothing to copy, paste into or list.
    if (IdItem::kind(relative) == IdItem::UnmountedVolume || IdItem::kind(relative) == IdItem::NetworkPlace)
        return (IdItem::kind(relative) == IdItem::UnmountedVolume
                           && unmountedVolume(IdItem::payload(relative)).removable
                       ? SFGAO::Removable
                       : 0u)
            & (mask ? mask : ~0u);
    quint32 a = SFGAO::Folder | SFGAO::FileSystem | SFGAO::FileSysAncestor | SFGAO::DropTarget | SFGAO::HasPropSheet;
    if (volumeAt(IdItem::payload(relative)).removable)
        a |= SFGAO::Removable;
    if (IdItemSize(NextIdItem(relative)) != 0) {
        auto folder = std::make_shared<FileSystemFolder>(IdItem::payload(relative));
        // Attributes belong to the last item, so its holder is asked. For volume, docs, a.txt the
        // holder is docs and the question is about a.txt.
        ShellFolderPtr holder = folder->BindToObject(ParentIdList(NextIdItem(relative)).get());
        return holder ? holder->GetAttributesOf(LastIdItem(relative).get(), mask) : 0;
    }
    return a & (mask ? mask : ~0u);
}

ShellFolderPtr ComputerFolder::BindToObject(PCItemIdList relative)
{
    if (IdItemSize(relative) == 0)
        return shared_from_this();
    // Callers can tell by the null that the entry has to be mounted before it can be opened;
    // mountTargetOf gives what to mount.
    if (IdItem::kind(relative) != IdItem::Volume)
        return nullptr; // a volume not mounted, a server of the network: mounted first
    auto volume = std::make_shared<FileSystemFolder>(IdItem::payload(relative));
    if (IdItemSize(NextIdItem(relative)) == 0)
        return volume;
    return volume->BindToObject(NextIdItem(relative));
}

bool ComputerFolder::columnHeading(int column, ColumnHeading &heading)
{
    // The numbers must agree with GetDetailsOf and sortKey, which use the same order: name, type,
    // total size, free space, file system.
    switch (column) {
    case 0:
        heading = { QStringLiteral("名称"), false, 25 };
        return true;
    case 1:
        heading = { QStringLiteral("类型"), false, 12 };
        return true;
    case 2:
        heading = { QStringLiteral("总大小"), true, 10 };
        return true;
    case 3:
        heading = { QStringLiteral("可用空间"), true, 10 };
        return true;
    case 4:
        heading = { QStringLiteral("文件系统"), false, 8 };
        return true;
    default:
        return false;
    }
}

bool ComputerFolder::GetDetailsOf(PCItemIdList relative, int column, QString &text)
{
    text.clear();
    if (IdItem::kind(relative) == IdItem::NetworkPlace) {
        const RemotePlaces::NetworkEntry e = networkEntry(IdItem::payload(relative));
        if (column == 0)
            text = e.name;
        else if (column == 1)
            text = QStringLiteral("网络位置");
        else if (column == 4)
            text = e.address;
        // A server has no sizes, but columns 2 and 3 still succeed with empty text, so its row
        // keeps all five columns.
        return column <= 4;
    }
    if (IdItem::kind(relative) == IdItem::UnmountedVolume) {
        const Volume v = unmountedVolume(IdItem::payload(relative));
        if (column == 0)
            text = captionOf(v);
        else if (column == 1)
            text = kindText(v) + QStringLiteral("（未挂载）");
        else if (column == 2)
            text = v.size >= 0 ? FileTypes::sizeText(v.size) : QString();
        else if (column == 4)
            text = v.fsType;
        return column <= 4;
    }
    Volume v = volumeAt(IdItem::payload(relative));
    switch (column) {
    case 0:
        text = captionOf(v);
        return true;
    case 1:
        text = kindText(v);
        return true;
    case 2:
        // Asked for on each call, not taken from the cached volume, so the figure follows what is
        // written to the disk.
        text = FileTypes::sizeText(VolumeList::spaceOf(v).total);
        return true;
    case 3:
        text = FileTypes::sizeText(VolumeList::spaceOf(v).free);
        return true;
    case 4:
        text = v.fsType;
        return true;
    default:
        return false;
    }
}

ShellFolderIntf::SortKey ComputerFolder::sortKey(int column, PCItemIdList relative)
{
    SortKey key;
    if (IdItem::kind(relative) == IdItem::NetworkPlace) {
        key.name = QStringLiteral("\uffff") + networkEntry(IdItem::payload(relative)).name;
        return key;
    }
    if (IdItem::kind(relative) == IdItem::UnmountedVolume) {
        // After the mounted volumes, as the drive panel lists them.
        const Volume v = unmountedVolume(IdItem::payload(relative));
        // The key follows the label, so two volumes with the same label still have different names
        // and a fixed order.
        key.name = QStringLiteral("\ufffe") + v.label + v.key;
        key.number = column == 2 ? v.size : column == 1 ? (v.removable ? 1 : 0) : 0;
        return key;
    }
    Volume v = volumeAt(IdItem::payload(relative));
    key.name = v.mountPoint;
    // Ranks the types as local 0, removable 1 and network 2, which groups the rows without
    // comparing the shown words.
    if (column == 1)
        key.number = v.network ? 2 : v.removable ? 1 : 0;
    else if (column == 2)
        key.number = VolumeList::spaceOf(v).total;
    else if (column == 3)
        key.number = VolumeList::spaceOf(v).free;
    else if (column == 4)
        key.text = v.fsType;
    return key;
}

QString ComputerFolder::iconNameOf(PCItemIdList relative, bool open)
{
    if (IdItemSize(relative) != 0 && IdItemSize(NextIdItem(relative)) != 0) {
        auto volume = std::make_shared<FileSystemFolder>(IdItem::payload(relative));
        // Below a volume the icon comes from the folder that holds the last item, found through
        // the list without that item.
        ShellFolderPtr holder = volume->BindToObject(ParentIdList(NextIdItem(relative)).get());
        return holder ? holder->iconNameOf(LastIdItem(relative).get(), open) : QString();
    }
    if (IdItem::kind(relative) == IdItem::NetworkPlace)
        return networkEntry(IdItem::payload(relative)).icon;
    Volume v = IdItem::kind(relative) == IdItem::UnmountedVolume ? unmountedVolume(IdItem::payload(relative))
                                                                 : volumeAt(IdItem::payload(relative));
    // Network comes before removable, in the same order as kindText, so icon and type text agree.
    if (v.network)
        return QStringLiteral("folder-remote");
    if (v.removable)
        return QStringLiteral("drive-removable-media");
    return QStringLiteral("drive-harddisk");
}

// The root of the namespace and what is found through it; here, beside the desktop folder, so the
// folder interface below it depends on no folder of its own.
ShellFolderPtr DesktopFolderIntf()
{
    // One instance for the whole process, made on first use; C++ lets only one thread build it
    // while others wait.
    static ShellFolderPtr desktop = std::make_shared<DesktopFolder>();
    return desktop;
}

bool SameIdList(PCItemIdList a, PCItemIdList b)
{
    // Goes through column 0 of the desktop's CompareIDs, so lists of different shape that parse to
    // the same name count as the same.
    return DesktopFolderIntf()->CompareIDs(0, a, b) == 0;
}

namespace {

QString existingFolder(const QString &path)
{
    // Gives an empty text for a folder that is missing or is a file, which the callers take as
    // having no such folder.
    return !path.isEmpty() && QFileInfo(path).isDir() ? QDir::cleanPath(path) : QString();
}

QString dataHome()
{
    QString d = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative value is ignored like an unset one, since it would point somewhere else with each
    // working folder.
    return d.isEmpty() || !QDir::isAbsolutePath(d) ? QDir::homePath() + QStringLiteral("/.local/share") : d;
}

QString configHome()
{
    QString d = qEnvironmentVariable("XDG_CONFIG_HOME");
    return d.isEmpty() || !QDir::isAbsolutePath(d) ? QDir::homePath() + QStringLiteral("/.config") : d;
}

QString userDir(QStandardPaths::StandardLocation location)
{
    QString dir = QStandardPaths::writableLocation(location);
    // A user folder that falls back to home is no special folder of its own.
    return QDir(dir) == QDir::home() ? QString() : existingFolder(dir);
}

} // namespace

IdListPtr SHGetSpecialFolderLocation(int csidl)
{
    QString path;
    // Virtual places return their item at once; the other cases only set path and share the check
    // and parsing at the end.
    switch (csidl) {
    case CSIDL::DESKTOP:
        return DesktopIdList();
    case CSIDL::DRIVES:
        // The ids written here must match the entries of kVirtuals, or virtualOf cannot find the
        // item again.
        return IdItem::make(IdItem::VirtualFolder, QStringLiteral("{20D04FE0-3AEA-1069-A2D8-08002B30309D}"));
    case CSIDL::NETWORK:
        return IdItem::make(IdItem::VirtualFolder, QStringLiteral("{208D2C60-3AEA-1069-A2D7-08002B30309D}"));
    case CSIDL::BITBUCKET:
        return IdItem::make(IdItem::VirtualFolder, QStringLiteral("{645FF040-5081-101B-9F08-00AA002F954E}"));
    case CSIDL::APPDATA:
        path = existingFolder(dataHome());
        break;
    case CSIDL::COMMON_PROGRAMS:
    case CSIDL::COMMON_STARTMENU:
        path = existingFolder(QStringLiteral("/usr/share/applications"));
        break;
    case CSIDL::COMMON_STARTUP:
        path = existingFolder(QStringLiteral("/etc/xdg/autostart"));
        break;
    case CSIDL::DESKTOPDIRECTORY:
        path = userDir(QStandardPaths::DesktopLocation);
        break;
    case CSIDL::FONTS:
        // The user's own fonts folder wins; the system's is used only when that one does not
        // exist.
        path = existingFolder(dataHome() + QStringLiteral("/fonts"));
        if (path.isEmpty())
            path = existingFolder(QStringLiteral("/usr/share/fonts"));
        break;
    case CSIDL::PERSONAL:
        path = userDir(QStandardPaths::DocumentsLocation);
        break;
    case CSIDL::PROGRAMS:
    case CSIDL::STARTMENU:
        path = existingFolder(dataHome() + QStringLiteral("/applications"));
        break;
    case CSIDL::STARTUP:
        path = existingFolder(configHome() + QStringLiteral("/autostart"));
        break;
    case CSIDL::TEMPLATES:
        path = userDir(QStandardPaths::TemplatesLocation);
        break;
    default:
        // MakeRootItem turns this null into its error text, just as for a folder that does not
        // exist.
        return nullptr; // no counterpart on this system
    }
    if (path.isEmpty())
        return nullptr;
    // The list runs through the computer and a volume even for the desktop directory, so that one
    // is an ordinary folder here and not the desktop itself.
    return DesktopFolder::parsePath(path);
}
