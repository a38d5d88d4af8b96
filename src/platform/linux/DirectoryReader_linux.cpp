#include "core/system/DirectoryReader.h"
#include "core/system/FolderStack.h"

#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

QDateTime fromTimespec(const struct timespec &ts)
{
    return QDateTime::fromMSecsSinceEpoch(qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000);
}

// lstat of a name in an open folder; a name is at most 255 bytes, so it is ended on the stack.
DirectoryReader::SortStat statAt(int folder, QByteArrayView name)
{
    DirectoryReader::SortStat s;
    char zeroEnded[NAME_MAX + 1];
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
    const bool read = forEachAt(fd, visit);
    ::close(fd);
    return read;
}

bool forEachAt(int folderFd, const std::function<void(const char *, std::size_t, DirectoryEntry::Type)> &visit)
{
    // The listing reads through a copy, so the folder's own descriptor keeps its place.
    const int fd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (struct dirent *d = ::readdir(dir)) {
        const char *n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        unsigned char type = d->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
        }
        DirectoryEntry::Type t = DirectoryEntry::Type::File;
        if (type == DT_DIR) {
            t = DirectoryEntry::Type::Folder;
        } else if (type == DT_LNK) {
            // Only a link needs a look at what it points to.
            struct stat st;
            bool dirTarget = ::fstatat(fd, n, &st, 0) == 0 && S_ISDIR(st.st_mode);
            t = dirTarget ? DirectoryEntry::Type::FolderLink : DirectoryEntry::Type::FileLink;
        }
        visit(n, std::strlen(n), t);
    }
    ::closedir(dir);
    return true;
}

bool list(const QByteArray &nativePath, std::vector<DirectoryEntry> &entries)
{
    return forEach(nativePath, [&](const char *name, std::size_t size, DirectoryEntry::Type type) {
        DirectoryEntry e;
        e.name = QByteArray(name, qsizetype(size));
        e.type = type;
        entries.push_back(std::move(e));
    });
}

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
    long r = ::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE);
    if (r != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // File systems without the flag: refuse when the name is taken, then rename.
        if (exists(to)) {
            errno = EEXIST;
        } else {
            r = ::rename(from.constData(), to.constData());
        }
    }
    if (r != 0) {
        if (reason)
            *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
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
    if (open.path != folder || open.fd < 0) {
        if (open.fd >= 0)
            ::close(open.fd);
        open.path = folder;
        open.fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    return statAt(open.fd, name);
}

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
    return statAt(m_fd, name);
}

} // namespace DirectoryReader
