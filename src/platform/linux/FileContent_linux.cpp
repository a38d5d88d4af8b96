/*
 * Reads regular files in several ways and writes files by replacing them whole. MappedFile,
 * PageCopy and readWhole() share openNonEmptyFile(), which checks the opened descriptor, so the
 * file that is checked is the file that is read. FileReader, openExact() and OpenFile do their own
 * open and also take empty files. Writing goes through ReplacingWriter: content is gathered in a
 * temporary file beside the target, and commit() renames it into place.
 */
#include "core/system/FileContent.h"

#include "core/namespace/FileName.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

// A large file most of which is holes (a few blocks standing for gigabytes) was written by
// no program of this user's: read whole, it would take that much memory for nothing.
bool mostlyHoles(const struct stat &st)
{
    // st_blocks counts units of 512 bytes. A file of 1 GiB with 8 blocks holds 4096 bytes, far
    // below half its size, and is refused; one of 64 MiB or less passes whatever its blocks.
    return st.st_size > (qint64(64) << 20) && qint64(st.st_blocks) * 512 < st.st_size / 2;
}

bool isTaken(const struct stat &st, FileContent::Taken taken)
{
    if (!S_ISREG(st.st_mode))
        return false;
    // OwnFile asks for more: the file belongs to the effective user, neither its group nor others
    // may write to it, and it is not mostly holes.
    return taken == FileContent::Taken::AnyFile
        || (st.st_uid == ::geteuid() && !(st.st_mode & (S_IWGRP | S_IWOTH)) && !mostlyHoles(st));
}

// A non-empty regular file opened for reading (pipes and devices are not waited on); -1 otherwise.
int openNonEmptyFile(int folderFd, const char *name, struct stat &st, FileContent::Taken taken)
{
    // O_NOFOLLOW concerns only the last part of the path; links among the folders before it are
    // still followed.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (taken == FileContent::Taken::OwnFile ? O_NOFOLLOW : 0);
    const int fd = ::openat(folderFd, name, flags);
    if (fd < 0)
        return -1;
    // Empty files are turned away here, as a mapping of length zero would fail. st is filled for
    // the caller, which takes its size from it.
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
    // The mapping holds the file by itself, so the descriptor can be closed at once, whether
    // mapping worked or not.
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

FileReader::FileReader(int folderFd, const char *name)
{
    const int fd = ::openat(folderFd, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_size = qint64(st.st_size);
}

FileReader::~FileReader()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Reads no further than the size the file had when it was opened. With 100 bytes, 60 of them read
// and room for 64, it asks for 40. Fewer bytes than capacity means the end, and later calls return
// 0.
qsizetype FileReader::read(char *to, qsizetype capacity)
{
    qsizetype done = 0;
    while (m_fd >= 0 && done < capacity && m_read < m_size) {
        const size_t want = size_t(std::min<qint64>(capacity - done, m_size - m_read));
        const ssize_t n = ::read(m_fd, to + done, want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_size = m_read; // shortened meanwhile, or unreadable from here on
            break;
        }
        done += n;
        m_read += n;
    }
    return done;
}

bool identify(const QByteArray &nativePath, Identity &identity, Taken taken)
{
    struct stat st;
    // For OwnFile a link is looked at itself and so refused as no regular file. AnyFile follows
    // links and takes any kind of item, folders included. identity is left alone on failure.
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
    // Taken before the copy and from the same fstat as the size, so it describes the file as it
    // was when reading began.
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
    // Less than m_capacity if the file shrank or a read failed.
    m_size = have;
}

PageCopy::~PageCopy()
{
    release();
}

// Unmapping takes the mapped length, m_capacity, since m_size may be smaller. Clearing m_data lets
// the destructor call this again without unmapping twice.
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
    // The bytes start out unset, so the truncate below is what keeps an unread tail out of the
    // result when the file ends early or a read fails.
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

// The result of the write needs no check here: the writer remembers its first error and commit()
// reports it.
bool writeReplacing(const QByteArray &nativePath, const QByteArray &content, int *error)
{
    ReplacingWriter writer(nativePath);
    writer.write(content.constData(), content.size());
    return writer.commit(error);
}

namespace {

// The process's file mode mask, read without changing it (umask() would, for every thread).
mode_t userMask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // The value is octal: "0027" is read as 027. If the line cannot be found, 022 is used.
            if (line.startsWith("Umask:"))
                return mode_t(line.mid(6).trimmed().toUInt(nullptr, 8));
        }
    }
    return 022;
}

} // namespace

bool writeUserFile(const QByteArray &nativePath, const QByteArray &content, int *error)
{
    // Looked at before writing, because the replacement arrives with the temporary file's mode,
    // 0600. An existing file gets its old mode back; a new one under a mask of 022 gets 0666
    // without 022, which is 0644.
    struct stat before;
    const bool existed = ::stat(nativePath.constData(), &before) == 0;
    if (!writeReplacing(nativePath, content, error))
        return false;
    ::chmod(nativePath.constData(), existed ? before.st_mode & 07777 : 0666 & ~userMask());
    return true;
}

// The temporary file lies in the target's own folder, so the rename stays within one file system
// and swaps the file in one step. mkostemp writes the name it chose back into m_temporary, which
// the later rename and unlink rely on.
ReplacingWriter::ReplacingWriter(const QByteArray &nativePath)
    : m_path(nativePath)
    , m_temporary(nativePath + ".tmpXXXXXX")
{
    m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0)
        m_error = errno;
    else
        ::fchmod(m_fd, 0600);
}

// An open descriptor means commit() was not called or stopped at an earlier error, so the
// unfinished file is removed and the target stays as it was.
ReplacingWriter::~ReplacingWriter()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_temporary.constData());
    }
}

void ReplacingWriter::write(const char *data, qsizetype size)
{
    // The first error sticks: later calls write nothing. A partial write goes on from where it
    // stopped, and an interrupted one is repeated.
    while (m_error == 0 && size > 0) {
        const ssize_t written = ::write(m_fd, data, size_t(size));
        if (written < 0) {
            if (errno != EINTR)
                m_error = errno;
            continue;
        }
        data += written;
        size -= written;
    }
}

bool ReplacingWriter::commit(int *error)
{
    auto fail = [&](int code) {
        if (error)
            *error = code;
        return false;
    };
    if (m_error != 0)
        return fail(m_error);
    // Giving up the descriptor first keeps the destructor from closing it again or unlinking the
    // name. The result of close counts too, as some file systems report a failed write only then.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0 || ::rename(m_temporary.constData(), m_path.constData()) != 0) {
        // Saved before unlink, which may change errno.
        const int code = errno;
        ::unlink(m_temporary.constData());
        return fail(code);
    }
    return true;
}

// On success file owns the descriptor and closes it; on failure it is closed here.
bool openExact(QFile &file, const QString &path)
{
    const QByteArray native = FileName::encode(path);
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

OpenFile::OpenFile(const QString &path)
{
    const QByteArray native = FileName::encode(path);
    m_fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st;
    if (m_fd >= 0 && (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(m_fd);
        m_fd = -1;
    }
}

OpenFile::~OpenFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// Opening this name reaches the file held open, even if its path now names another. It is good
// only inside this process and while this object lives; if the open failed it is an empty string.
QString OpenFile::name() const
{
    return m_fd >= 0 ? QStringLiteral("/proc/self/fd/%1").arg(m_fd) : QString();
}

// Gives -1 for a negative handle or a failed query, which keeps those apart from an empty file's
// 0.
qint64 sizeOfOpen(int fileHandle)
{
    struct stat st;
    return fileHandle >= 0 && ::fstat(fileHandle, &st) == 0 ? qint64(st.st_size) : -1;
}

} // namespace FileContent
