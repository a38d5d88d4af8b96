#pragma once

#include <QByteArray>
#include <QDateTime>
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
// The same for an open folder, which stays open; its names are relative to it.
bool forEachAt(
    int folderFd, const std::function<void(const char *name, std::size_t size, DirectoryEntry::Type)> &visit);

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
