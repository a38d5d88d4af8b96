/*
 * Reads folders with getdents64 and answers questions about single items with the stat family of
 * calls. list() collects what forEach() reports, and forEach() opens the path and leaves the
 * reading to readAt(), which works on a folder that is already open. Sorting has its own short
 * way: sortStat() keeps one folder open per thread, FolderStat keeps one open per object, and both
 * end in sortStatAt(). Failures come back as a false result, a negative descriptor or a result
 * left at its defaults.
 */
#include "core/fileops/FileSystemOps.h"
#include "core/namespace/FileName.h"
#include "core/system/DirectoryReader.h"
#include "core/system/FolderStack.h"

#include <QString>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

// The constant is handed straight to the system's *at calls, so it has to be the very value they
// take for the working folder.
static_assert(DirectoryReader::kWorkingFolder == AT_FDCWD);

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

// Cuts down to whole milliseconds: 5 s and 1,999,999 ns give 5001. sortStatAt() cuts the same way,
// so times from both can be compared.
QDateTime fromTimespec(const struct timespec &ts)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

// lstat of a name in an open folder; a name is at most 255 bytes, so it is ended on the stack.
DirectoryReader::SortStat sortStatAt(int folder, QByteArrayView name)
{
    DirectoryReader::SortStat s;
    char zeroEnded[NAME_MAX + 1];
    // A folder that could not be opened arrives here as -1 and gives a result that is not ok. A
    // name of exactly NAME_MAX bytes still fits, as the buffer has one byte more for the ending
    // zero.
    if (folder < 0 || name.size() > NAME_MAX)
        return s;
    std::memcpy(zeroEnded, name.data(), std::size_t(name.size()));
    zeroEnded[name.size()] = 0;
    struct stat st;
    if (::fstatat(folder, zeroEnded, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return s;
    s.ok = true;
    s.size = qint64(st.st_size);
    s.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return s;
}

} // namespace

namespace DirectoryReader {

bool forEach(const QByteArray &nativePath,
    const std::function<void(const char *, std::size_t, DirectoryEntry::Type)> &visit, int *error)
{
    const int fd = OpenFolderPath(std::string_view(nativePath.constData(), size_t(nativePath.size())), true);
    if (fd < 0) {
        if (error)
            *error = errno;
        return false;
    }
    const bool read = readAt(fd, 0, [&](const Entry &entry) { visit(entry.name, entry.size, entry.type); });
    ::close(fd);
    return read;
}

// True does not mean the listing is complete: if reading fails after some entries were visited,
// the result is true and only *error tells of it. A caller that needs the whole folder has to look
// at both.
bool readAt(int folderFd, unsigned flags, const std::function<void(const Entry &)> &visit, int *error)
{
    if (error)
        *error = 0;
    // The read position belongs to the open folder, so a descriptor that was read before would go
    // on where it stopped; rewinding makes each call start at the first entry.
    if (folderFd < 0 || ::lseek(folderFd, 0, SEEK_SET) != 0) {
        if (error)
            *error = folderFd < 0 ? EBADF : errno;
        return false;
    }
    // One buffer per thread; a visit that reads another folder meanwhile gets its own.
    constexpr std::size_t kBuffer = 64 * 1024;
    thread_local std::vector<char> shared(kBuffer);
    thread_local bool sharedBusy = false;
    std::vector<char> own;
    std::vector<char> *buffer = &shared;
    if (sharedBusy) {
        own.resize(kBuffer);
        buffer = &own;
    }
    // Remembered before the flag is set, so that only the call that took the shared buffer gives
    // it back. A nested call uses its own buffer and must leave the flag set for the outer one.
    const bool usesShared = buffer == &shared;
    if (usesShared)
        sharedBusy = true;
    // Frees the buffer on every way out, also when visit throws; otherwise this thread would
    // allocate a new buffer for each later read.
    struct Release
    {
        bool on;
        ~Release()
        {
            if (on)
                sharedBusy = false;
        }
    } release { usesShared };

    const bool skipHidden = flags & SkipHidden;
    bool readAny = false;
    for (;;) {
        const ssize_t got = ::getdents64(folderFd, buffer->data(), buffer->size());
        if (got < 0 && error)
            *error = errno;
        if (got < 0 && !readAny)
            return false;
        if (got <= 0)
            break; // an error part-way keeps what was read
        readAny = true;
        // One call fills the buffer with many records of differing length. The position moves on
        // before the checks below, so that a skipped entry cannot be read again without end.
        for (ssize_t at = 0; at < got;) {
            const auto *d = reinterpret_cast<const struct dirent64 *>(buffer->data() + at);
            at += d->d_reclen;
            const char *n = d->d_name;
            // "." and ".." are left out whatever the flags say. ".config" is left out only with
            // SkipHidden, and without it a file named "..." is still reported.
            if (n[0] == '.' && (skipHidden || n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            Entry entry;
            // The name points into the read buffer, which the next getdents64 overwrites, so a
            // visitor that keeps it has to copy it, as list() does.
            entry.name = n;
            entry.size = std::strlen(n);
            unsigned char type = d->d_type;
            struct stat st;
            bool haveStat = false;
            // Some file systems do not give the type with the name, so it is asked for here.
            // Whatever is neither a folder nor a link becomes DT_REG for the moment; the mode is
            // looked at again where regular is set.
            if (type == DT_UNKNOWN) {
                haveStat = ::fstatat(folderFd, n, &st, AT_SYMLINK_NOFOLLOW) == 0;
                if (haveStat)
                    type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
            }
            if (type == DT_DIR) {
                entry.type = DirectoryEntry::Type::Folder;
                if (flags & IdentifyFolders) {
                    if (!haveStat)
                        haveStat = ::fstatat(folderFd, n, &st, AT_SYMLINK_NOFOLLOW) == 0;
                    // The item may have been replaced since its name was read, so the numbers
                    // count only if it is still a folder.
                    entry.statted = haveStat && S_ISDIR(st.st_mode);
                }
            } else if (type == DT_LNK) {
                // Only a link needs a look at what it points to.
                struct stat target;
                // A link whose target is missing fails here and is reported as a FileLink.
                const bool dirTarget = ::fstatat(folderFd, n, &target, 0) == 0 && S_ISDIR(target.st_mode);
                entry.type = dirTarget ? DirectoryEntry::Type::FolderLink : DirectoryEntry::Type::FileLink;
            } else {
                entry.type = DirectoryEntry::Type::File;
                // A pipe of unknown type was noted as DT_REG above; its mode shows that it is no
                // regular file, so regular becomes false.
                entry.regular = type == DT_REG && (!haveStat || S_ISREG(st.st_mode));
                if (flags & SizeFiles) {
                    if (!haveStat)
                        haveStat = ::fstatat(folderFd, n, &st, AT_SYMLINK_NOFOLLOW) == 0;
                    entry.statted = haveStat;
                }
            }
            if (entry.statted) {
                entry.device = quint64(st.st_dev);
                entry.inode = quint64(st.st_ino);
                entry.bytes = qint64(st.st_size);
            }
            visit(entry);
        }
    }
    return true;
}

// With followLink a broken link counts as a failure, and the result keeps its defaults; without
// it, the link itself is described.
EntryStat statAt(int folderFd, const char *name, bool followLink)
{
    EntryStat s;
    struct stat st;
    if (::fstatat(folderFd, name, &st, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return s;
    s.kind = S_ISDIR(st.st_mode) ? EntryStat::Kind::Folder
        : S_ISREG(st.st_mode)    ? EntryStat::Kind::File
        : S_ISLNK(st.st_mode)    ? EntryStat::Kind::Link
                                 : EntryStat::Kind::Other;
    s.size = qint64(st.st_size);
    s.device = quint64(st.st_dev);
    s.inode = quint64(st.st_ino);
    return s;
}

// The caller owns the descriptor and gives it back with closeFolder(). Without followLink, a name
// that is a link fails to open here instead of leading elsewhere.
int openFolderAt(int folderFd, const char *name, bool followLink)
{
    if (folderFd == kWorkingFolder)
        return OpenFolderPath(name, followLink);
    return ::openat(folderFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
}

// Negative values are ignored, so a failed open or kWorkingFolder may be passed too.
void closeFolder(int folderFd)
{
    if (folderFd >= 0)
        ::close(folderFd);
}

bool mountOf(int folderFd, const char *name, bool followLink, MountKey &key)
{
    // An empty name asks about folderFd itself, and followLink then plays no part.
    const int how = (*name == 0 ? AT_EMPTY_PATH : followLink ? 0 : AT_SYMLINK_NOFOLLOW) | AT_STATX_DONT_SYNC;
    struct statx stx;
    if (::statx(folderFd, name, how, STATX_MNT_ID | STATX_TYPE, &stx) != 0)
        return false;
    // The system sets this bit only if it filled in the mount's number. Without it id is 0, and
    // only the device numbers tell file systems apart.
    key.byId = (stx.stx_mask & STATX_MNT_ID) != 0;
    key.id = key.byId ? stx.stx_mnt_id : 0;
    key.major = stx.stx_dev_major;
    key.minor = stx.stx_dev_minor;
    return true;
}

// Adds to entries without clearing it, so what the caller had there stays in front.
bool list(const QByteArray &nativePath, std::vector<DirectoryEntry> &entries)
{
    return forEach(nativePath, [&](const char *name, std::size_t size, DirectoryEntry::Type type) {
        DirectoryEntry e;
        e.name = QByteArray(name, qsizetype(size));
        e.type = type;
        entries.push_back(std::move(e));
    });
}

// For a link, the size and times are the link's own, while isFolder and writable speak of its
// target. The leading :: matters here: a plain stat() would mean this function.
FileStat stat(const QByteArray &nativePath)
{
    FileStat s;
    struct stat st;
    if (::lstat(nativePath.constData(), &st) != 0)
        return s;
    if (S_ISLNK(st.st_mode)) {
        struct stat target;
        if (::stat(nativePath.constData(), &target) == 0)
            s.isFolder = S_ISDIR(target.st_mode);
    } else {
        s.isFolder = S_ISDIR(st.st_mode);
    }
    s.ok = true;
    s.size = qint64(st.st_size);
    s.modified = fromTimespec(st.st_mtim);
    s.accessed = fromTimespec(st.st_atim);
    s.changed = fromTimespec(st.st_ctim);
    s.writable = ::access(nativePath.constData(), W_OK) == 0;
    return s;
}

// A broken link exists by this test, since the link is not followed; isFolder() does follow it.
bool exists(const QByteArray &nativePath)
{
    struct stat st;
    return ::lstat(nativePath.constData(), &st) == 0;
}

bool isFolder(const QByteArray &nativePath)
{
    struct stat st;
    return ::stat(nativePath.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool renameNoReplace(const QByteArray &from, const QByteArray &to, QString *reason)
{
    // The file operations' own rename: it tells a name taken by another item from the same
    // item's name in another case, on a volume that ignores case.
    const FileSystemOps::Result r = FileSystemOps::renameNoReplace(FileName::decode(from), FileName::decode(to));
    if (!r && reason)
        *reason = r.reason();
    return bool(r);
}

SortStat sortStat(const QByteArray &folder, QByteArrayView name)
{
    struct OpenFolder
    {
        QByteArray path;
        int fd = -1;
        ~OpenFolder()
        {
            if (fd >= 0)
                ::close(fd);
        }
    };
    thread_local OpenFolder open;
    // A folder that failed to open is tried again on the next call, even for the same path.
    if (open.path != folder || open.fd < 0) {
        if (open.fd >= 0)
            ::close(open.fd);
        open.path = folder;
        open.fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return sortStatAt(open.fd, name);
}

// If the folder cannot be opened the object is still usable: of() then gives results that are not
// ok.
FolderStat::FolderStat(const QByteArray &folder)
    : m_fd(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
}

FolderStat::~FolderStat()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

SortStat FolderStat::of(QByteArrayView name) const
{
    return sortStatAt(m_fd, name);
}

} // namespace DirectoryReader
