#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The file-system calls the file-operation engine and the Trash are built on.
// Each call reports the system's reason for a failure; nothing here asks the user.
// Paths are exact (see FileName): every call encodes them with FileName::encode.
namespace FileSystemOps {

// Failures the system has no errno for.
enum : int {
    ChangedWhileCopied = 0x10001, // the source changed while it was being read
};

struct Result
{
    int error = 0; // errno, or one of the codes above; 0 is success
    QString why = {}; // a reason of its own where errno alone says too little
    explicit operator bool() const { return error == 0; }
    // The reason in the user's language.
    QString reason() const;
};

enum class EntryType { Missing, File, Folder, Link, Special };

// What lstat says of a path: links are never followed.
struct Entry
{
    EntryType type = EntryType::Missing;
    qint64 size = 0;
    quint32 mode = 0; // permission bits
    qint64 mtimeSeconds = 0;
    qint64 mtimeNanoseconds = 0;
    qint64 atimeSeconds = 0;
    qint64 atimeNanoseconds = 0;
    qint64 ctimeSeconds = 0;
    qint64 ctimeNanoseconds = 0;
    quint64 device = 0;
    quint64 inode = 0;
    quint64 links = 0;
    quint32 owner = 0;
    quint32 group = 0;
    int error = 0; // why it is Missing, when it is

    // The same file, not changed since this entry was taken. Our own unlink of another name
    // of a hard-linked file changes its ctime, so a file with several names is compared by its
    // content times only.
    bool unchangedSince(const Entry &earlier) const;
};

Entry entryOf(const QString &path);

// What tells a file from one that later comes to have its device and inode numbers: a stick
// put in where another was gets the same device number, and a volume gives a freed inode
// number to the next new file. The birth time and the inode generation are not reused.
struct Identity
{
    bool exists = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 ctimeSeconds = 0;
    qint64 ctimeNanoseconds = 0;
    bool hasBirth = false; // the volume keeps when each file was made
    qint64 birthSeconds = 0;
    qint64 birthNanoseconds = 0;
    bool hasGeneration = false; // the volume numbers each use of an inode number
    quint32 generation = 0;
    bool hasMount = false; // the mount's id, which the system never gives twice until it starts again
    quint64 mount = 0;
};
// The identity of what is at path now (links not followed).
Identity identityOf(const QString &path);

enum class Sameness {
    Same,
    Other, // another file that only took the name (or the numbers)
    Unknown, // the volume keeps nothing that could tell
};
// Whether now is the file that was recorded as then. Device and inode alone never say Same:
// the birth time or the generation must agree; where the volume keeps neither, a file not
// changed since, on the very mount it was recorded on, is taken as the same.
Sameness sameFile(const Identity &now, const Identity &then);
// The path with links and "." and ".." resolved; empty when it does not exist.
QString canonicalPath(const QString &path);
// The device of the file system that holds path (following links).
quint64 deviceOf(const QString &path, int *error = nullptr);

// The names in a folder, without "." and "..", in the order the folder gives them.
Result listFolder(const QString &path, QStringList *names);

// Called with the bytes written since the last call; returns false to stop the copy.
using ByteProgress = std::function<bool(qint64 bytes)>;

// Copies a regular file to target, which must not exist, as `cp -a` does: holes stay holes,
// permissions, times, extended attributes, and owner and group where the process may set them
// (set-user-ID and set-group-ID bits are dropped when the owner or group could not be kept).
// What the destination cannot keep of these (a FAT volume) does not fail the copy.
// The bytes come in steps of at most 8 MB or about 100 ms, each reported to progress.
// copied receives the source as it was read; a source that changes while it is read fails
// with ChangedWhileCopied. On any failure or stop the target is removed again, so no half
// file stays behind. A stop is reported as ECANCELED.
Result copyFile(const QString &source, const QString &target, Entry *copied, const ByteProgress &progress);
// Recreates a symbolic link (the link itself, not what it names), its times and, as root, its owner.
Result copyLink(const QString &source, const QString &target, const Entry &sourceEntry);
// A second name for an existing file (hard links inside a copied tree stay links).
Result makeLink(const QString &existing, const QString &target);
// A new file with this content, made only when nothing has that name (EEXIST otherwise);
// nothing of it stays when the write fails.
Result createFile(const QString &path, const QByteArray &content);
// A failure to make target from source in words that say what the destination lacks: a name
// it cannot hold, files it cannot count any more, room (a FAT driver says EPERM when full).
Result explainAtTarget(Result r, const QString &source, const QString &target);
// A new folder; fails when the name exists.
Result makeFolder(const QString &path, quint32 mode);
// Permissions, times, extended attributes and owner of a folder, set once its content is complete.
Result setFolderAttributes(const QString &source, const QString &target, const Entry &sourceEntry);

// Gives path the times of source again where a rename took them (a FUSE FAT driver sets a
// file's times when it is renamed); what the volume cannot keep is left as it is.
void keepTimes(const QString &path, const Entry &source);

// Renames without replacing anything at target (EEXIST when there is something).
Result renameNoReplace(const QString &from, const QString &to);
// Whether a folder renamed on the volume that holds folder keeps what is in it. One FUSE FAT
// driver loses a renamed folder's content (and the space of its files, until the volume is
// checked): each mount is tried once, with an empty file in a folder of work in progress;
// what cannot be tried counts as keeping it.
bool folderRenamesKeepContent(const QString &folder);
// Renames over a file at target in one step.
Result renameReplace(const QString &from, const QString &to);
// Swaps two names in one step; EINVAL or ENOTSUP where the file system cannot.
Result exchange(const QString &a, const QString &b);
// Called after each name removed; returns false to stop (the removal then reports ECANCELED).
using RemovalStep = std::function<bool()>;
// Removes a file, link or a whole folder tree (links inside are removed, never followed).
Result removeTree(const QString &path, const RemovalStep &step = {});
// Removes one name that is not a folder.
Result removeFile(const QString &path);
// Removes a folder only when it is empty (ENOTEMPTY otherwise).
Result removeEmptyFolder(const QString &path);
// Puts on the disk what an operation wrote, and only that: the content and attributes of each
// file, then the entries of each folder, which a crash can no longer take back. Other programs'
// writes to the volume are not waited for, as a sync of the whole file system would wait for them.
// A path that is not there is passed over: the caller checks what arrived before a source goes.
Result makeDurable(const QStringList &files, const QStringList &folders);

// For tests: told, from any thread, of each path put on the disk by makeDurable ("durable", path)
// and of each rename asked for ("rename", from, to), as they happen.
using DiskTrace = std::function<void(const char *what, const QString &path, const QString &to)>;
void setDiskTrace(DiskTrace trace);

// Longest name the file system takes, in bytes.
constexpr int kNameMax = 255;

enum class TemporaryKind { Part, Aside, Unfinished };
// A name in folder that exists nowhere yet, for work in progress: ".name.tw-…-PID-….part".
// It fits the file system's name limit whatever the length of name, and it carries what
// identifies its writer (machine, boot, process), so a later run can tell a leftover of a
// process that is gone. A Part is in use until releaseTemporary. An Aside holds a replaced
// folder's old content until the new one is in place; it is never removed by the clean-up,
// since it may be the only copy.
QString temporarySibling(const QString &folder, const QString &name, TemporaryKind kind = TemporaryKind::Part);
// The operation that made path is done with it (placed, removed, or left where it could not be removed).
void releaseTemporary(const QString &path);
// Whether name is a work-in-progress name of this program whose writer, on this machine,
// is no longer running.
bool isStaleTemporary(const QString &name);
// Removes the stale work-in-progress files and folders directly inside folder, and this
// process's own that no operation uses any more; returns how many. A copy made under its own
// name whose writer is gone goes with them, when both its marks say it is that copy.
int removeStaleTemporaries(const QString &folder);
// Where each run writes down the folders it puts work in progress into (a file of its own
// there), so that a later run finds what a killed one left wherever it was; empty, the
// default, writes nothing down.
void setWorkRecordFolder(const QString &folder);
// The stale work in progress in the folders that runs no longer running wrote down, removed
// with their records; returns how many items went.
int removeLeftoversOfEndedRuns();

// A folder copied under its own name (where a renamed folder loses its content) is marked
// unfinished until it is whole: a hidden file beside it names it, and a file of the same name
// inside it shows that the folder there is the one that was being made. Returns the mark
// beside it, or an empty string when it could not be written.
QString markUnfinished(const QString &target);
// The mark inside, written right after the folder is made and removed before it is checked.
QString unfinishedInside(const QString &mark, const QString &target);

} // namespace FileSystemOps
