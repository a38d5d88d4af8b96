#include "core/namespace/NameDisplay.h"
#include "core/settings/PrivateFile.h"

#include "core/fileops/FileSystemOps.h"
#include "core/namespace/FileName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder opened for its mode to be changed; one this user may not read is opened as a path.
int openFolder(const QByteArray &native, int flags)
{
    int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
    if (fd < 0 && errno == EACCES)
        fd = ::open(native.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC | flags);
    return fd;
}

bool setPrivateMode(int fd)
{
    if (::fchmod(fd, 0700) == 0)
        return true;
    if (errno != EBADF)
        return false;
    // An O_PATH descriptor takes no fchmod; its /proc name is the very folder it holds.
    return ::chmod(QByteArray("/proc/self/fd/" + QByteArray::number(fd)).constData(), 0700) == 0;
}

} // namespace

namespace PrivateFile {

namespace {

// An error of 0 becomes EIO, so a failure is not described as a success.
QString reasonOf(int error)
{
    FileSystemOps::Result result;
    result.error = error ? error : EIO;
    return result.reason();
}

QString shown(const QString &path)
{
    return NameDisplay::shown(path);
}

bool writeAll(int fd, const QByteArray &data)
{
    const char *at = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += n;
        left -= n;
    }
    return true;
}

// The file a link names, so a linked settings file stays linked.
QString resolved(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.symLinkTarget();
    return target.isEmpty() ? path : target;
}

} // namespace

// data ends up empty unless the result is Read; reason is filled for Unreadable but left alone for
// Missing.
ReadState tryRead(const QString &path, qint64 maxBytes, QByteArray *data, QString *reason)
{
    data->clear();
    const QByteArray native = FileName::encode(path);
    // Non-blocking, so a pipe put where a settings file belongs cannot hang the start.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return ReadState::Missing;
        *reason = reasonOf(error);
        return ReadState::Unreadable;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        *reason = reasonOf(error);
        return ReadState::Unreadable;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        *reason
            = S_ISDIR(st.st_mode) ? QStringLiteral("这是一个文件夹，不是文件。") : QStringLiteral("这不是普通文件。");
        return ReadState::Unreadable;
    }
    if (st.st_size > maxBytes) {
        ::close(fd);
        *reason = QStringLiteral("文件过大。");
        return ReadState::Unreadable;
    }
    QByteArray buffer;
    buffer.resize(qsizetype(st.st_size));
    qint64 done = 0;
    for (;;) {
        if (done == buffer.size()) {
            // The file may have grown since fstat: read until its real end.
            if (buffer.size() >= maxBytes + 1)
                break;
            // The buffer may reach one byte beyond the limit, which is how growth past it shows.
            // With maxBytes 100 and 40 bytes at fstat, it goes from 40 to 101: reading 101 bytes
            // means too large, while an end at 40 is accepted.
            buffer.resize(std::min<qint64>(maxBytes + 1, buffer.size() + 4096));
        }
        const ssize_t n = ::read(fd, buffer.data() + done, size_t(buffer.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            *reason = reasonOf(error);
            return ReadState::Unreadable;
        }
        if (n == 0)
            break;
        done += n;
    }
    ::close(fd);
    if (done > maxBytes) {
        *reason = QStringLiteral("文件过大。");
        return ReadState::Unreadable;
    }
    buffer.resize(qsizetype(done));
    *data = std::move(buffer);
    return ReadState::Read;
}

bool tryReplace(const QString &path, const QByteArray &data, QString *reason)
{
    const QString target = resolved(path);
    const QFileInfo info(target);
    // The temporary file shares the target's folder because rename cannot cross file systems.
    // mkostemp overwrites the six X characters with the name it chose, so the array must be
    // writable.
    QByteArray temporary
        = FileName::encode(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    auto fail = [&](int error) {
        *reason = QStringLiteral("无法写入“%1”：%2").arg(shown(path), reasonOf(error));
        return false;
    };
    // mkostemp makes the file 0600 whatever the umask.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    // The data is flushed to disk before the rename, or a crash could leave the final name on an
    // empty file.
    if (!writeAll(fd, data) || ::fsync(fd) != 0) {
        // Saved first, since close and unlink may change errno.
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        return fail(error);
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return fail(error);
    }
    if (::rename(temporary.constData(), FileName::encode(target).constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return fail(error);
    }
    return true;
}

bool trySetAside(const QString &path, QString *newPath, QString *reason)
{
    const QString base = path + QStringLiteral(".unreadable");
    // Names are tried in the order x.unreadable, x.unreadable.1 and so on up to x.unreadable.999.
    // A taken name moves on to the next, and another error stops the search.
    for (int n = 0; n < 1000; ++n) {
        const QString candidate = n == 0 ? base : base + QLatin1Char('.') + QString::number(n);
        const FileSystemOps::Result result = FileSystemOps::renameNoReplace(path, candidate);
        if (result) {
            *newPath = candidate;
            return true;
        }
        if (result.error != EEXIST) {
            *reason = QStringLiteral("无法将“%1”改名：%2").arg(shown(path), result.reason());
            return false;
        }
    }
    *reason = QStringLiteral("无法将“%1”改名：%2").arg(shown(path), reasonOf(EEXIST));
    return false;
}

bool tryMakePrivateFolder(const QString &path, QString *reason)
{
    if (!QDir().mkpath(path)) {
        *reason = QStringLiteral("无法创建文件夹“%1”。").arg(shown(path));
        return false;
    }
    // A link the user made to a folder of their own is followed; the mode is changed on the
    // folder that was checked, not on whatever the name stands for a moment later.
    const int fd = openFolder(FileName::encode(path), 0);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        *reason = QStringLiteral("无法创建文件夹“%1”。").arg(shown(path));
        return false;
    }
    // Another user's folder is not ours to change; it is used as it stands.
    const bool failed = st.st_uid == ::geteuid() && (st.st_mode & 07777) != 0700 && !setPrivateMode(fd);
    const int error = errno;
    ::close(fd);
    if (failed) {
        *reason = QStringLiteral("无法设置文件夹“%1”的权限：%2").arg(shown(path), reasonOf(error));
        return false;
    }
    return true;
}

// The lock is on a separate file, .name.lock beside path, because tryReplace puts a new inode
// under the name and a lock on the old one would no longer keep newcomers out. The constructor
// waits until the lock is free. On failure m_fd is -1 and no lock is held.
RewriteLock::RewriteLock(const QString &path)
{
    const QFileInfo info(path);
    const QByteArray lock
        = FileName::encode(info.path() + QLatin1String("/.") + info.fileName() + QLatin1String(".lock"));
    // O_CLOEXEC keeps a started program from inheriting the descriptor and, with it, the lock.
    m_fd = ::open(lock.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0)
        return;
    while (::flock(m_fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
    }
}

RewriteLock::~RewriteLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing releases the lock
}

bool claimFolder(const QString &path)
{
    // The name itself must be this user's folder: a link there (in a runtime folder others may
    // have prepared) is refused before any mode is changed through it.
    const int fd = openFolder(FileName::encode(path), O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st;
    const bool own = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()
        && ((st.st_mode & 07777) == 0700 || setPrivateMode(fd));
    ::close(fd);
    return own;
}

} // namespace PrivateFile
