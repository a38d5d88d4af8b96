#pragma once

#include <QByteArray>
#include <QDateTime>
#include <cstddef>
#include <functional>
#include <vector>

// Reads a folder's entries by their directory records, without a stat per entry.
struct DirectoryEntry
{
    QByteArray name; // raw bytes of the name
    enum class Type : char { Folder, File, FolderLink, FileLink } type = Type::File;
};

namespace DirectoryReader {

// False when the folder cannot be opened; "." and ".." are left out.
bool list(const QByteArray &nativePath, std::vector<DirectoryEntry> &entries);
// The same without copies: visit gets each raw name (not zero-terminated past size) and its type.
// A folder that cannot be opened leaves the system's error number in error.
bool forEach(const QByteArray &nativePath,
    const std::function<void(const char *name, std::size_t size, DirectoryEntry::Type)> &visit, int *error = nullptr);

// Folders are named by plain descriptors: open ones from openFolderAt or a
// FolderStack, or this one, which stands for the working folder (names are then
// paths of their own).
inline constexpr int kWorkingFolder = -100;

// What a walk asks of each entry besides its name and type, at one system call
// for each entry that needs it.
enum ReadFlag : unsigned {
    SkipHidden = 1, // names beginning with "." are not visited (nor looked at)
    IdentifyFolders = 2, // device and inode of each Folder (links not followed)
    SizeFiles = 4, // size of each File (links not followed)
};

struct Entry
{
    const char *name = nullptr; // zero-terminated
    std::size_t size = 0;
    DirectoryEntry::Type type = DirectoryEntry::Type::File;
    bool statted = false; // device, inode and bytes are known (as the flags asked)
    bool regular = false; // a File that its folder lists as a regular file
    quint64 device = 0;
    quint64 inode = 0;
    qint64 bytes = 0;
};

// Every walk of the program reads its folders here: the file list, the index,
// the text search, the folder size, the export window's listing, the file
// operations and the folder watch. An error
// part-way (a volume that went away) keeps what was read; false only when the
// folder cannot be read at all. The folder stays open and is read from its start
// through its own descriptor: one reader of a descriptor at a time. error (when given) is the system's error number of
// a failed read, at the start or part-way, else 0.
bool readAt(int folderFd, unsigned flags, const std::function<void(const Entry &)> &visit, int *error = nullptr);

// One entry of a folder, or a path when folderFd is kWorkingFolder.
struct EntryStat
{
    enum class Kind : char { Missing, Folder, File, Link, Other } kind = Kind::Missing; // File: a regular file
    qint64 size = 0;
    quint64 device = 0;
    quint64 inode = 0;
};
EntryStat statAt(int folderFd, const char *name, bool followLink);

// Opens a sub-folder of an open folder (or a path from kWorkingFolder); -1 with the
// system's error number in errno when it cannot. A path of any length is opened
// from kWorkingFolder; below an open folder name is one name.
int openFolderAt(int folderFd, const char *name, bool followLink);
void closeFolder(int folderFd);

// The mount an entry belongs to (name empty: the open folder itself): two folders
// with the same key are on one mounted file system, even when a bind mount shows
// one device twice.
struct MountKey
{
    bool byId = false;
    quint64 id = 0;
    quint32 major = 0;
    quint32 minor = 0;
    bool operator==(const MountKey &) const = default;
};
bool mountOf(int folderFd, const char *name, bool followLink, MountKey &key);

struct FileStat
{
    bool ok = false;
    bool isFolder = false;
    qint64 size = 0;
    QDateTime modified;
    QDateTime accessed;
    QDateTime changed;
    bool writable = false;
};
// lstat, with the target's type for a link.
FileStat stat(const QByteArray &nativePath);

bool exists(const QByteArray &nativePath);
bool isFolder(const QByteArray &nativePath); // follows links

// Renames within one folder and never replaces: false with the system's reason.
bool renameNoReplace(const QByteArray &from, const QByteArray &to, QString *reason);

// What sorting needs of an entry of a folder, without the cost of local times: size and
// modification time as milliseconds since the epoch (lstat, relative to the folder).
// Many threads may ask at once; each keeps its last folder open.
struct SortStat
{
    bool ok = false;
    qint64 size = 0;
    qint64 modifiedMs = 0;
};
SortStat sortStat(const QByteArray &folder, QByteArrayView name);

// The same for many names of one folder: it is opened once, and closed again with this.
class FolderStat
{
public:
    explicit FolderStat(const QByteArray &folder);
    ~FolderStat();
    FolderStat(const FolderStat &) = delete;
    FolderStat &operator=(const FolderStat &) = delete;
    SortStat of(QByteArrayView name) const;

private:
    int m_fd = -1;
};

} // namespace DirectoryReader
