#include "core/index/IndexUse.h"

#include "core/namespace/FileName.h"

#include <QDir>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Hidden names: closing removes the index files, never these.
const QString kFolderLock = QStringLiteral(".users.lock");
const QString kUsePrefix = QStringLiteral(".user-");

int openLock(const QString &path)
{
    return ::open(FileName::encode(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

bool lock(int fd, int how)
{
    while (::flock(fd, how) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

// The folder's own lock, held while a use joins or leaves. The last use to leave
// removes its file; one who waited on that file meanwhile holds a lock of nothing,
// sees that the name now stands for another file or none, and locks again.
class FolderLock
{
public:
    explicit FolderLock(const QString &folder)
    {
        if (folder.isEmpty())
            return;
        m_path = FileName::encode(folder + QLatin1Char('/') + kFolderLock);
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            const int fd = openLock(m_path);
            if (fd < 0)
                return;
            struct stat held;
            struct stat named;
            if (lock(fd, LOCK_EX) && ::fstat(fd, &held) == 0 && ::lstat(m_path.constData(), &named) == 0
                && held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
                m_fd = fd;
            } else {
                ::close(fd);
            }
        }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Removes the lock's file while it is held: nobody uses the folder any more.
    void removeFile()
    {
        if (m_fd >= 0)
            ::unlink(m_path.constData());
    }

private:
    QByteArray m_path;
    int m_fd = -1;
};

// Counts the uses of the folder whose locks are held, other than own; the files of
// uses that ended without leaving (a process killed) are removed. Called under the
// folder's lock.
int countOthers(const QString &folder, const QString &own)
{
    int others = 0;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({ kUsePrefix + QLatin1Char('*') }, QDir::Files | QDir::Hidden)) {
        const QString path = dir.filePath(name);
        if (path == own)
            continue;
        const int fd = ::open(FileName::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(FileName::encode(path).constData()); // nobody holds it: that use has ended
        else if (errno == EWOULDBLOCK)
            ++others;
        ::close(fd);
    }
    return others;
}

} // namespace

IndexUse::IndexUse(const QString &indexFolder)
    : m_folder(indexFolder)
{
    if (m_folder.isEmpty())
        return;
    const FolderLock folderLock(m_folder);
    // Named by the process and a count within it: one process may hold several uses (windows).
    static std::atomic<int> serial { 0 };
    m_lockPath = m_folder + QLatin1Char('/') + kUsePrefix + QString::number(::getpid()) + QLatin1Char('-')
        + QString::number(++serial);
    m_lock = openLock(m_lockPath);
    if (m_lock >= 0 && !lock(m_lock, LOCK_EX | LOCK_NB)) {
        ::close(m_lock);
        m_lock = -1;
    }
}

IndexUse::~IndexUse()
{
    if (m_lock < 0)
        return;
    FolderLock folderLock(m_folder);
    ::unlink(FileName::encode(m_lockPath).constData());
    ::close(m_lock);
    m_lock = -1;
    if (countOthers(m_folder, m_lockPath) == 0)
        folderLock.removeFile();
}

bool IndexUse::leave(const std::function<void()> &removeIfLast)
{
    if (m_left)
        return false;
    m_left = true;
    FolderLock folderLock(m_folder);
    if (m_lock >= 0) {
        ::unlink(FileName::encode(m_lockPath).constData());
        ::close(m_lock);
        m_lock = -1;
    }
    if (!m_folder.isEmpty() && countOthers(m_folder, m_lockPath) > 0)
        return false;
    if (removeIfLast)
        removeIfLast();
    folderLock.removeFile();
    return true;
}

int IndexUse::users() const
{
    if (m_folder.isEmpty())
        return m_lock >= 0 ? 1 : 0;
    const FolderLock folderLock(m_folder);
    return countOthers(m_folder, m_lockPath) + (m_lock >= 0 ? 1 : 0);
}
