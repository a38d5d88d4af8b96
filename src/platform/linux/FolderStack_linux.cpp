/*
 * Walks a folder tree through open descriptors, resolving one name at a time against the folder
 * above instead of an ever longer path. The stack has one level per folder from the root to the
 * current one, each with its device and inode, but at most kHeldOpen descriptors stay open. Going
 * down closes the highest of them; going back up opens the parent again and checks that it is the
 * same folder. The walk over a whole tree is built on these steps and stays on one file system.
 */
#include "core/system/FolderStack.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool sameFolder(int fd, std::uint64_t device, std::uint64_t inode)
{
    struct stat st;
    return ::fstat(fd, &st) == 0 && std::uint64_t(st.st_dev) == device && std::uint64_t(st.st_ino) == inode;
}

} // namespace

int OpenFolderPath(std::string_view path, bool followLink)
{
    // Only the last part of the path is affected; links in the middle are followed either way.
    const int last = kFolderFlags | (followLink ? 0 : O_NOFOLLOW);
    if (path.size() < PATH_MAX)
        return ::open(std::string(path).c_str(), last);
    // Pieces shorter than PATH_MAX that end between two names; a name is never longer than NAME_MAX.
    int dir = AT_FDCWD;
    while (!path.empty()) {
        std::string_view piece = path;
        if (piece.size() >= PATH_MAX) {
            // With a PATH_MAX of 4096 the cut falls at index 4095 or before, so the piece and its
            // ending NUL still fit.
            const size_t cut = piece.rfind('/', PATH_MAX - 1);
            if (cut == std::string_view::npos || cut == 0) {
                if (dir != AT_FDCWD)
                    ::close(dir);
                errno = ENAMETOOLONG;
                return -1;
            }
            piece = piece.substr(0, cut);
        }
        path.remove_prefix(piece.size());
        const bool final = path.empty();
        const int next = ::openat(dir, std::string(piece).c_str(), final ? last : kFolderFlags);
        // Kept because closing the previous folder may overwrite it.
        const int code = errno;
        if (dir != AT_FDCWD)
            ::close(dir);
        if (next < 0) {
            errno = code;
            return -1;
        }
        dir = next;
        // A slash left in front would make the next openat start from the root instead of from
        // dir.
        while (!path.empty() && path.front() == '/' && path.size() > 1 && path[1] == '/')
            path.remove_prefix(1);
        if (!path.empty() && path.front() == '/')
            path.remove_prefix(1); // the rest is relative to the folder just opened
    }
    return dir;
}

FolderStack::~FolderStack()
{
    for (Level &level : m_levels) {
        if (level.fd >= 0)
            ::close(level.fd);
    }
}

// Takes over the descriptor: on failure it is closed here, and the caller must not use it again.
bool FolderStack::push(int fd, std::string_view name)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        errno = code;
        return false;
    }
    Level level;
    level.fd = fd;
    level.device = st.st_dev;
    level.inode = st.st_ino;
    level.name = name;
    m_levels.push_back(std::move(level));
    // Let go of the highest held folder once more than kHeldOpen are held.
    while (m_levels.size() - m_firstHeld > size_t(kHeldOpen)) {
        // m_firstHeld is the index of the highest level still held. If kHeldOpen were 2, the third
        // push would close level 0 and move the index to 1.
        Level &high = m_levels[m_firstHeld++];
        if (high.fd >= 0) {
            ::close(high.fd);
            high.fd = -1;
        }
    }
    return true;
}

bool FolderStack::openRoot(std::string_view path)
{
    const int fd = OpenFolderPath(path, true);
    if (fd < 0)
        return false;
    // The full path becomes the root's name, from which reopen() can find it again.
    return push(fd, path);
}

// On false the stack is unchanged. O_NOFOLLOW makes a link fail, so the walk cannot leave the tree
// through one.
bool FolderStack::enter(std::string_view name)
{
    const int parent = fd();
    if (parent < 0) {
        errno = ENOENT;
        return false;
    }
    const int child = ::openat(parent, std::string(name).c_str(), kFolderFlags | O_NOFOLLOW);
    if (child < 0)
        return false;
    return push(child, name);
}

int FolderStack::fd() const
{
    return m_levels.empty() || !m_levels.back().reachable ? -1 : m_levels.back().fd;
}

bool FolderStack::isAncestor(std::uint64_t device, std::uint64_t inode) const
{
    // Leaves out the last level, the current folder, which would match itself.
    for (size_t i = 0; i + 1 < m_levels.size(); ++i) {
        if (m_levels[i].device == device && m_levels[i].inode == inode)
            return true;
    }
    return false;
}

// False means that the root was left or that the parent can no longer be reached; in the second
// case the parent stays on the stack.
bool FolderStack::leave()
{
    if (m_levels.empty())
        return false;
    Level child = std::move(m_levels.back());
    m_levels.pop_back();
    if (m_levels.empty()) {
        if (child.fd >= 0)
            ::close(child.fd);
        return false;
    }
    Level &parent = m_levels.back();
    if (parent.reachable && parent.fd < 0) {
        // The child must still be open here, because the first attempt goes through its "..".
        parent.fd = reopen(m_levels.size() - 1, child.fd);
        parent.reachable = parent.fd >= 0;
        m_firstHeld = m_levels.size() - 1;
    }
    if (child.fd >= 0)
        ::close(child.fd);
    if (m_firstHeld > m_levels.size())
        m_firstHeld = m_levels.size();
    return parent.reachable;
}

int FolderStack::reopen(size_t level, int child)
{
    const Level &want = m_levels[level];
    if (child >= 0) {
        // Cheap, but right only if the child has not been moved elsewhere, hence the comparison.
        const int up = ::openat(child, "..", kFolderFlags);
        if (up >= 0 && sameFolder(up, want.device, want.inode))
            return up;
        if (up >= 0)
            ::close(up);
    }
    // Something above moved: down again from the nearest folder still held, by name.
    size_t from = level;
    // To reopen level 3 while level 1 is held, from stops at 2, and levels 2 and 3 are opened by
    // name.
    while (from > 0 && m_levels[from - 1].fd < 0)
        --from;
    int dir;
    if (from == 0) {
        dir = OpenFolderPath(m_levels[0].name, true);
        if (dir < 0 || !sameFolder(dir, m_levels[0].device, m_levels[0].inode)) {
            if (dir >= 0)
                ::close(dir);
            return -1;
        }
        from = 1;
    } else {
        // A duplicate, because the loop closes dir at each step and the held level must keep its
        // own descriptor.
        dir = ::dup(m_levels[from - 1].fd);
    }
    for (size_t i = from; i <= level && dir >= 0; ++i) {
        const int next = ::openat(dir, m_levels[i].name.c_str(), kFolderFlags | O_NOFOLLOW);
        ::close(dir);
        dir = next;
        // Another folder may have taken the name; entering it would carry on in the wrong place.
        if (dir >= 0 && !sameFolder(dir, m_levels[i].device, m_levels[i].inode)) {
            ::close(dir);
            dir = -1;
        }
    }
    return dir;
}

// Needs an opened root. read() must list the folder that is current when it is called; stop() is
// asked before each step.
void FolderStack::walk(const std::function<std::vector<std::string>()> &read, const std::function<bool()> &stop)
{
    if (m_levels.empty())
        return;
    const std::uint64_t device = m_levels.front().device;
    struct Pending
    {
        std::vector<std::string> names;
        size_t next = 0;
    };
    std::vector<Pending> pending;
    pending.push_back({ read(), 0 });
    while (!pending.empty() && !stop()) {
        Pending &top = pending.back();
        if (top.next == top.names.size()) {
            pending.pop_back();
            // The root's own level is not left, so it stays on the stack after a full walk. If a
            // parent is lost, its remaining names are skipped and the walk goes on further up.
            if (!pending.empty() && !leave())
                pending.back().next = pending.back().names.size(); // that folder is out of reach now
            continue;
        }
        if (!enter(top.names[top.next++]))
            continue;
        // A folder on another file system, or one that is its own ancestor, is left again without
        // being read; the latter would never end.
        if (this->device() != device || isAncestor(this->device(), inode())) {
            if (!leave())
                top.next = top.names.size();
            continue;
        }
        pending.push_back({ read(), 0 });
    }
}

std::string FolderStack::path() const
{
    std::string out;
    for (size_t i = 0; i < m_levels.size(); ++i) {
        // A root of "/" already ends in a slash, so "usr" below it gives "/usr" and not "//usr".
        if (i > 0 && (out.empty() || out.back() != '/'))
            out += '/';
        out += m_levels[i].name;
    }
    return out;
}
