#pragma once

#include "core/namespace/IdList.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

// Attribute bits a folder reports for its children.
namespace SFGAO {
enum : quint32 {
    CanCopy = 0x1,
    CanMove = 0x2,
    CanLink = 0x4,
    CanRename = 0x10,
    CanDelete = 0x20,
    HasPropSheet = 0x40,
    DropTarget = 0x100,
    Ghosted = 0x8000,
    Link = 0x10000,
    Share = 0x20000,
    ReadOnly = 0x40000,
    Hidden = 0x80000,
    Validate = 0x01000000,
    Removable = 0x02000000,
    FileSysAncestor = 0x10000000,
    Folder = 0x20000000,
    FileSystem = 0x40000000,
};
}

// What an enumeration lists.
namespace SHCONTF {
enum : quint32 { Folders = 0x20, NonFolders = 0x40, IncludeHidden = 0x80 };
}

// How a name is asked for.
namespace SHGDN {
enum : quint32 { Normal = 0, InFolder = 0x1, ForEditing = 0x1000, ForParsing = 0x8000 };
}

namespace SHCOLSTATE {
enum : quint32 { OnByDefault = 0x10 };
}

struct ColumnHeading
{
    QString caption;
    bool alignRight = false;
    int widthChars = 20;
    QString sample = {}; // a typical text of the column, which its default width shows whole
};

// One folder of the namespace: the service the item layer asks. Relative lists
// name children of this folder; a list of several items names a descendant.
// The capitalised members are the folder interface's routines as the design names them
// (EnumObjects, GetDisplayNameOf, GetDetailsOf, ...); what this system adds is camelCase.
class ShellFolderIntf : public std::enable_shared_from_this<ShellFolderIntf>
{
public:
    virtual ~ShellFolderIntf() = default;

    // False when the folder cannot be listed (no rows, no message).
    virtual bool EnumObjects(quint32 flags, std::vector<IdListPtr> &children) = 0;
    // The same, handing each child to add as it is read (add answers false to stop);
    // false with the system's error number (0 when there is none) when the folder cannot be listed.
    virtual bool enumObjectsEach(quint32 flags, const std::function<bool(IdListPtr)> &add, int *error);
    virtual QString GetDisplayNameOf(PCItemIdList relative, quint32 flags) = 0;
    virtual quint32 GetAttributesOf(PCItemIdList relative, quint32 mask) = 0;
    // Negative when a sorts before b in that column, 0 when they are the same item.
    virtual int CompareIDs(int column, PCItemIdList a, PCItemIdList b);
    // The child's own folder, or null when it is not a folder.
    virtual std::shared_ptr<ShellFolderIntf> BindToObject(PCItemIdList relative) = 0;

    // Column descriptions: a null item asks for the heading; false ends the columns.
    virtual bool supportsDetails() const { return true; }
    virtual bool columnHeading(int column, ColumnHeading &heading) = 0;
    virtual bool GetDetailsOf(PCItemIdList relative, int column, QString &text) = 0;
    virtual quint32 GetDefaultColumnState(int) { return SHCOLSTATE::OnByDefault; }
    // What a column sorts by: the number first, then the text, then the name, the
    // texts in the user's collation. The list view sorts many rows by these keys at
    // once; CompareIDs compares the same keys for one pair.
    struct SortKey
    {
        qint64 number = 0;
        QString text;
        QString name;
    };
    virtual SortKey sortKey(int column, PCItemIdList relative) = 0;

    // What a folder knows of a child from one look at the disk (lstat for a file), made
    // on the reader's threads so that painting a row or sorting by size or date never
    // touches the disk. A size below 0: nothing is known.
    struct ChildStat
    {
        qint64 size = -1;
        qint64 modifiedMs = 0;
        bool known() const { return size >= 0; }
    };
    virtual bool hasChildStat() const { return false; }
    // Fills out[i] for children[i]; safe on several threads at once.
    virtual void statChildren(const PCItemIdList *children, std::size_t count, ChildStat *out);
    // The same as GetDetailsOf and sortKey, with what the stat of the child said.
    virtual bool detailsFromStat(PCItemIdList relative, int column, const ChildStat &stat, QString &text);
    virtual SortKey sortKeyFromStat(int column, PCItemIdList relative, const ChildStat &stat);

    // The child's new relative list, or null with the reason.
    virtual IdListPtr SetNameOf(PCItemIdList relative, const QString &newName, QString *reason);
    virtual IdListPtr ParseDisplayName(const QString &name);

    // The icon theme name of a child.
    virtual QString iconNameOf(PCItemIdList relative, bool open) = 0;

    // A folder that stands for a file-system folder answers its path.
    virtual QString fileSystemPath() const { return QString(); }

    // A child that opens only once it is mounted (a volume not mounted, a network server) names
    // what to mount: "volume:" and the volume's key, or an address. Empty for every other child.
    virtual QString mountTargetOf(PCItemIdList relative)
    {
        Q_UNUSED(relative);
        return QString();
    }
    // The device commands a child offers: "mount", "unmount", "eject".
    virtual QStringList deviceVerbsOf(PCItemIdList relative)
    {
        Q_UNUSED(relative);
        return {};
    }
};

using ShellFolderPtr = std::shared_ptr<ShellFolderIntf>;

ShellFolderPtr DesktopFolderIntf();

// Whether two absolute lists name one item, as the desktop folder compares them.
bool SameIdList(PCItemIdList a, PCItemIdList b);

// Special folder codes, as the item layer looks them up.
namespace CSIDL {
enum : int {
    DESKTOP = 0,
    INTERNET = 1,
    PROGRAMS = 2,
    CONTROLS = 3,
    PRINTERS = 4,
    PERSONAL = 5,
    FAVORITES = 6,
    STARTUP = 7,
    RECENT = 8,
    SENDTO = 9,
    BITBUCKET = 10,
    STARTMENU = 11,
    DESKTOPDIRECTORY = 16,
    DRIVES = 17,
    NETWORK = 18,
    FONTS = 20,
    TEMPLATES = 21,
    COMMON_STARTMENU = 22,
    COMMON_PROGRAMS = 23,
    COMMON_STARTUP = 24,
    COMMON_DESKTOPDIRECTORY = 25,
    APPDATA = 26,
    PRINTHOOD = 27,
};
}

// The absolute list of a special folder, or null when it has no counterpart here.
IdListPtr SHGetSpecialFolderLocation(int csidl);
