/*
 * Decides whether a path still leads to something on the volume it appears to lie on, without
 * following symbolic links or crossing into another mount. The constructor takes the mount table
 * once, so later mounts are not in the list. Each query picks the deepest mount folder above the
 * path, opens that folder on first need and resolves the rest relative to its descriptor.
 */
#include "core/system/IndexedPathCheck.h"

#include "core/namespace/FileName.h"
#include "core/system/VolumeList.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

struct IndexedPathCheck::MountFolder
{
    QByteArray path; // no final "/", except for the root
    // Mutable because the const reach() fills it in; the result, even a failure, is kept for the
    // object's life.
    mutable int fd = -2; // opened when first needed; -1 when it could not be
    ~MountFolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

int openBeneath(int at, const char *path, quint64 flags, quint64 resolve)
{
    open_how how {};
    // O_PATH only locates the item, so no read permission on the item itself is needed.
    how.flags = flags | O_PATH | O_CLOEXEC;
    how.resolve = resolve;
    int fd;
    do
        fd = int(::syscall(SYS_openat2, at, path, &how, sizeof how));
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool isBelow(const QByteArray &path, const QByteArray &mount)
{
    if (mount == "/")
        return path.startsWith('/');
    // The character after the prefix must be a slash: "/mnt/ab" starts with "/mnt/a", but has 'b'
    // at index 6 and is not below it.
    return path.startsWith(mount) && (path.size() == mount.size() || path.at(mount.size()) == '/');
}

// The same walk name by name, for a kernel without openat2.
IndexedPathCheck::Reach walkBeneath(int mountFd, const QByteArray &below)
{
    using Reach = IndexedPathCheck::Reach;
    struct stat mountStat;
    if (::fstat(mountFd, &mountStat) != 0)
        return Reach::Missing;
    const QList<QByteArray> names = below.split('/');
    int at = mountFd;
    Reach reach = Reach::OnItsVolume;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QByteArray &name = names[i];
        if (name.isEmpty() || name == ".")
            continue;
        struct stat st;
        if (name == ".." || ::fstatat(at, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            reach = name == ".." ? Reach::Elsewhere : Reach::Missing;
            break;
        }
        if (st.st_dev != mountStat.st_dev) {
            reach = Reach::Elsewhere;
            break;
        }
        // The last name is only looked at, never opened, so a link there counts as the item
        // itself; a link earlier in the path ends the walk as Elsewhere.
        if (i + 1 == names.size())
            break;
        if (S_ISLNK(st.st_mode)) {
            reach = Reach::Elsewhere;
            break;
        }
        const int next = ::openat(at, name.constData(), O_PATH | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC);
        // The mount's descriptor belongs to its MountFolder and stays open; only the intermediate
        // ones are closed here.
        if (at != mountFd)
            ::close(at);
        at = next;
        if (at < 0) {
            reach = Reach::Missing;
            break;
        }
    }
    if (at >= 0 && at != mountFd)
        ::close(at);
    return reach;
}

} // namespace

IndexedPathCheck::IndexedPathCheck()
{
    for (const MountEntry &entry : VolumeList::mountTable()) {
        auto mount = std::make_unique<MountFolder>();
        mount->path = FileName::encode(entry.mountPoint);
        while (mount->path.size() > 1 && mount->path.endsWith('/'))
            mount->path.chop(1);
        m_mounts.push_back(std::move(mount));
    }
    // Longest path first, so the first match in reach() is the deepest mount: "/home" is tried
    // before "/".
    std::stable_sort(
        m_mounts.begin(), m_mounts.end(), [](const auto &a, const auto &b) { return a->path.size() > b->path.size(); });
}

IndexedPathCheck::~IndexedPathCheck() = default;

IndexedPathCheck::Reach IndexedPathCheck::reach(const QString &path) const
{
    const QByteArray bytes = FileName::encode(path);
    // A NUL byte would end the C string early, and a shorter path would be checked instead.
    if (!bytes.startsWith('/') || bytes.contains('\0'))
        return Reach::Elsewhere;
    const auto mount
        = std::find_if(m_mounts.begin(), m_mounts.end(), [&](const auto &m) { return isBelow(bytes, m->path); });
    if (mount == m_mounts.end())
        return Reach::Elsewhere;
    const MountFolder &folder = **mount;
    if (folder.fd == -2)
        folder.fd = openBeneath(AT_FDCWD, folder.path.constData(), O_DIRECTORY, RESOLVE_NO_SYMLINKS);
    if (folder.fd < 0)
        return errno == ENOENT ? Reach::Missing : Reach::Elsewhere;
    QByteArray below = bytes.mid(folder.path == "/" ? 1 : folder.path.size());
    // RESOLVE_BENEATH refuses absolute paths, so "//x" left from "/mnt/a//x" must become "x".
    while (below.startsWith('/'))
        below.remove(0, 1);
    if (below.isEmpty())
        return Reach::OnItsVolume;
    // O_NOFOLLOW together with O_PATH opens a final link itself, despite RESOLVE_NO_SYMLINKS.
    const int fd = openBeneath(folder.fd, below.constData(), O_NOFOLLOW,
        RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_XDEV | RESOLVE_NO_MAGICLINKS);
    if (fd >= 0) {
        ::close(fd);
        return Reach::OnItsVolume;
    }
    switch (errno) {
    case ENOSYS:
        return walkBeneath(folder.fd, below);
    // ELOOP means a link stood in the way, EXDEV that the path left the mount.
    case ELOOP:
    case EXDEV:
        return Reach::Elsewhere;
    case ENOENT:
    case ENOTDIR:
        return Reach::Missing;
    default:
        // Not reachable for this user (EACCES, EIO…): the command meets the same and says so.
        return Reach::Missing;
    }
}
