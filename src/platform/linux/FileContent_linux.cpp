#include "core/system/FileContent.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

qint64 nanoseconds(const struct timespec &ts)
{
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

FileContent::Identity identityOf(const struct stat &st)
{
    return { quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_size), nanoseconds(st.st_mtim),
        nanoseconds(st.st_ctim) };
}

bool isTaken(const struct stat &st, FileContent::Taken taken)
{
    if (!S_ISREG(st.st_mode))
        return false;
    return taken == FileContent::Taken::AnyFile || (st.st_uid == ::geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH)));
}

// A non-empty regular file opened for reading (pipes and devices are not waited on); -1 otherwise.
int openNonEmptyFile(int folderFd, const char *name, struct stat &st, FileContent::Taken taken)
{
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (taken == FileContent::Taken::OwnFile ? O_NOFOLLOW : 0);
    const int fd = ::openat(folderFd, name, flags);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !isTaken(st, taken) || st.st_size <= 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

namespace FileContent {

MappedFile::MappedFile(int folderFd, const char *name)
{
    struct stat st;
    const int fd = openNonEmptyFile(folderFd, name, st, Taken::AnyFile);
    if (fd < 0)
        return;
    void *map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return;
    ::madvise(map, size_t(st.st_size), MADV_SEQUENTIAL);
    m_data = static_cast<const uchar *>(map);
    m_size = qsizetype(st.st_size);
}

MappedFile::~MappedFile()
{
    if (m_data)
        ::munmap(const_cast<uchar *>(m_data), size_t(m_size));
}

bool identify(const QByteArray &nativePath, Identity &identity, Taken taken)
{
    struct stat st;
    if (taken == Taken::OwnFile ? ::lstat(nativePath.constData(), &st) != 0 || !isTaken(st, taken)
                                : ::stat(nativePath.constData(), &st) != 0)
        return false;
    identity = identityOf(st);
    return true;
}

PageCopy::PageCopy(const QByteArray &nativePath, Taken taken)
{
    struct stat st;
    const int fd = openNonEmptyFile(AT_FDCWD, nativePath.constData(), st, taken);
    if (fd < 0)
        return;
    m_identity = identityOf(st);
    // Pages made in one go and, where the system allows, as huge pages: faulting
    // them in one by one as the copy reaches them costs more than the copy.
    const size_t size = size_t(st.st_size);
    void *memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) {
        ::close(fd);
        return;
    }
    m_data = static_cast<char *>(memory);
    m_capacity = size;
    // A file that shrinks while it is read gives what was there; one that grows
    // gives the size it had.
    size_t have = 0;
    while (have < size) {
        const ssize_t got = ::pread(fd, m_data + have, size - have, off_t(have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        have += size_t(got);
    }
    ::close(fd);
    m_size = have;
}

PageCopy::~PageCopy()
{
    release();
}

void PageCopy::release()
{
    if (m_data)
        ::munmap(m_data, m_capacity);
    m_data = nullptr;
    m_size = 0;
}

QByteArray readWhole(const QByteArray &nativePath, Taken taken)
{
    struct stat st;
    const int fd = openNonEmptyFile(AT_FDCWD, nativePath.constData(), st, taken);
    if (fd < 0)
        return QByteArray();
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype have = 0;
    while (have < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + have, size_t(bytes.size() - have));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        have += got;
    }
    bytes.truncate(have);
    ::close(fd);
    return bytes;
}

bool writeReplacing(const QByteArray &nativePath, const QByteArray &content, int *error)
{
    auto fail = [&](int code) {
        if (error)
            *error = code;
        return false;
    };
    QByteArray temp = nativePath + ".tmpXXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    ::fchmod(fd, 0600);
    const char *data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            ::unlink(temp.constData());
            return fail(code);
        }
        data += written;
        left -= written;
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.constData());
        return fail(code);
    }
    if (::rename(temp.constData(), nativePath.constData()) != 0) {
        const int code = errno;
        ::unlink(temp.constData());
        return fail(code);
    }
    return true;
}

qint64 sizeOfOpen(int fileHandle)
{
    struct stat st;
    return fileHandle >= 0 && ::fstat(fileHandle, &st) == 0 ? qint64(st.st_size) : -1;
}

} // namespace FileContent
