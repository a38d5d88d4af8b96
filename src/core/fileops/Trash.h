#pragma once

#include "core/fileops/FileSystemOps.h"
#include "core/system/VolumeList.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The desktop's Trash as every Linux file manager shares it: the home trash
// ($XDG_DATA_HOME/Trash) for the home file system, "$topdir/.Trash/$uid" or
// "$topdir/.Trash-$uid" on other volumes, each with files/ and info/*.trashinfo.
//
// Paths are lossless QStrings (FileName): every call below hands the exact bytes to the system.
// What another program wrote into a trash is outside input: an info file whose original path
// cannot be read, or would lead out of its volume, gives a damaged entry. Such an entry is
// listed so that it can be erased, and is never restored.
//
// Every call touches the file system: call them from a worker, never from the window's thread.
namespace Trash {

struct Entry
{
    QString name; // the name it had before it was deleted; the stored name when damaged
    QString originalPath; // where a restore puts it back; empty when damaged
    QDateTime deletionDate; // invalid when the info file has none that can be read
    qint64 size = 0; // bytes; a folder counts everything in it
    bool isFolder = false;
    bool damaged = false; // the info file cannot be trusted: erase only
    QString storedPath; // the file or folder inside files/
    QString infoPath; // its .trashinfo file
};

// Shown in the original-place column of a damaged entry.
QString damagedNote();

// A trash folder and the folder its relative paths start from: the volume's mount point, or for the
// home trash the folder that holds it.
struct Folder
{
    QString path;
    QString topdir;
    bool home = false;
};

// errno of a restore or an erase, with the reason to show: why when errno alone says too little
// (a damaged entry, a place outside the volume, the name that is in the way).
using Result = FileSystemOps::Result;

// The home trash folder (it need not exist yet).
QString homeTrashFolder();

// The trash folder that takes path without copying it across file systems, made when missing;
// empty when the volume of path has none that may be used (the caller then offers a permanent delete):
// a volume that is not among trashableMountPoints (read-only, pseudo, network) has none, so nothing
// is ever put where entries() does not look.
QString trashFolderFor(const QString &path);

// Moves path into its trash folder and records where it came from; ENOTSUP when there is none,
// EINVAL for something that is in a trash already (isInsideTrash: erase it instead). The stored
// name is shortened where "<name>.trashinfo" would not fit the file system; the recorded path
// keeps the real name. storedPath, when given, receives where the item is stored now.
FileSystemOps::Result moveToTrash(const QString &path, QString *storedPath = nullptr);

// Everything in every trash folder of folders(), newest first.
std::vector<Entry> entries();
// The entries of one trash folder, damaged ones included; info files without their stored item are left out.
std::vector<Entry> entriesOf(const Folder &folder);

// The home trash and the trash folders of every mounted, writable, local volume that exist and pass
// the checks of the shared format (not a link; "$topdir/.Trash" sticky; owned by this user), each once.
std::vector<Folder> folders();
// The same for the volumes mounted at mountPoints (folders() reads them from the mount table).
std::vector<Folder> foldersOn(const QStringList &mountPoints);
// The mount points of the mount table (VolumeList::mountTable) that may hold a trash folder: mounted
// read-write, not a pseudo file system, not a network file system (which could hang a listing),
// nothing below /proc or /sys; each once, in the table's order.
QStringList trashableMountPoints(const std::vector<MountEntry> &table);

// The entry whose stored item is path (a file or folder directly inside a trash folder's files/),
// read from that trash folder's own info file; none when path is not such an item or has no info file.
std::optional<Entry> entryForStoredPath(const QString &path);
// True when path is one of this user's trash folders or lies anywhere inside one (a stored item,
// something inside a stored folder, files/ or info/). Deleting such a path must erase it for good:
// trashing it again would lose where it came from.
bool isInsideTrash(const QString &path);
// Whether an item of this name could itself be one of this user's trash folders (the home
// trash, ".Trash-UID", "UID" in ".Trash"): for an item in a folder that is no part of a trash,
// only then is isInsideTrash worth asking. Touches nothing.
bool mayNameATrashFolder(const QString &name);

// Puts an entry back at its original path, re-reading its info file first. EEXIST when something is
// there now (nothing is changed). Missing folders on the way are made again, only on the trash's own
// volume (for a volume trash also only below its top folder); EXDEV when the place lies elsewhere.
// A damaged entry is refused with EINVAL.
Result restore(const Entry &entry);
// Deletes an entry for good: its stored item, then its info file. Refused (EINVAL) for a stored
// path that is not directly inside a trash folder's files/.
Result erase(const Entry &entry);
// The item stored at storedPath has left the Trash another way (moved elsewhere): its info file
// goes too, and info receives what it said. EEXIST while something is still stored there.
Result forget(const QString &storedPath, QByteArray *info = nullptr);
// The item moved back to storedPath gets the info file it had (an undo of such a move);
// EEXIST when there is one.
Result remember(const QString &storedPath, const QByteArray &info);

// What an info file says, checked. Pure: fuzzing and tests call it with any bytes.
struct Info
{
    QString originalPath; // absolute and clean; empty when the file is damaged
    QDateTime deletionDate;
    bool damaged() const { return originalPath.isEmpty(); }
};
// content is the whole info file. A relative Path is taken from topdir and must stay below it (no
// ".." anywhere); an absolute one must lie below topdir unless homeTrash. Damaged: no "[Trash Info]"
// group with exactly one Path, bad percent-encoding, a NUL, a name longer than 255 bytes or a path
// longer than 4096, the top folder itself, or a file larger than 64 KiB.
Info parseInfo(const QByteArray &content, const QString &topdir, bool homeTrash);

} // namespace Trash
