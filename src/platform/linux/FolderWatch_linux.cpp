/*
 * Reports changes in a folder, or in its whole tree, through one inotify descriptor, and finds the
 * folder's new path when it or a folder above it is moved. After open() has placed the watches,
 * wait() blocks in poll(), lets drain() sort the queued events and returns once one matters;
 * wake() ends that wait through a separate eventfd. Events of the folders above only decide
 * whether the watched folder is still in place. Once it is not, wait() closes the watch but keeps
 * movedTo(), and open() must be called again.
 */
#include "core/namespace/FileName.h"
#include "core/namespace/FolderWatch.h"
#include "core/system/DirectoryReader.h"

#include <QFile>
#include <QHash>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The filter flags of the change notifier.
enum : quint32 {
    // This enumerator shares its name with the FileName in FileName::encode. A name before :: is
    // looked up only among types, templates and namespaces, so both uses work side by side.
    FileName = 0x1,
    DirName = 0x2,
    Attributes = 0x4,
    Size = 0x8,
    LastWrite = 0x10,
    Security = 0x100,
};

constexpr uint32_t NameEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

class InotifyWatch final : public FolderWatch
{
public:
    InotifyWatch() { m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }
    ~InotifyWatch() override
    {
        close();
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
    }

    bool open(const QString &folder, bool subTree, quint32 mask) override
    {
        // Closing first means that a failed open leaves no earlier watch running. The eventfd is
        // not touched, so a wake() sent between two opens still counts.
        close();
        QByteArray native = FileName::encode(folder);
        struct stat st;
        if (folder.isEmpty() || folder.startsWith(QLatin1String("::")) || ::stat(native.constData(), &st) != 0
            || !S_ISDIR(st.st_mode))
            return false;
        m_fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (m_fd < 0)
            return false;
        m_mask = mask;
        m_subTree = subTree;
        m_device = st.st_dev;
        // These are asked for whatever the filter says, because losing the root must end the
        // watch. IN_ONLYDIR makes the call fail if the path has stopped being a folder since
        // stat().
        m_kernelMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        if (mask & (FileName | DirName))
            m_kernelMask |= NameEvents;
        if (mask & (Attributes | Security))
            m_kernelMask |= IN_ATTRIB;
        if (mask & (Size | LastWrite))
            m_kernelMask |= IN_MODIFY;
        if (subTree)
            m_kernelMask |= IN_CREATE | IN_MOVED_TO; // to follow new sub-folders
        // The root watch must exist before watchAncestors runs, which compares its own descriptors
        // with m_rootWatch.
        m_rootWatch = addWatch(native);
        if (m_rootWatch < 0) {
            close();
            return false;
        }
        watchAncestors(native);
        if (subTree)
            addTree(native);
        m_movedTo.clear();
        return true;
    }

    void close() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // m_movedTo is left alone here, since wait() closes the watch before the caller can ask
        // where the folder went.
        m_fd = -1;
        m_rootWatch = -1;
        m_paths.clear();
        m_ancestors.clear();
        m_pendingMove = {};
    }

    QString movedTo() const override { return m_movedTo; }

    bool isOpen() const override { return m_fd >= 0; }

    Outcome wait() override
    {
        for (;;) {
            if (m_fd < 0)
                return Outcome::Failed;
            // If the eventfd could not be made, its -1 is ignored by poll() and wake() has no
            // effect.
            struct pollfd fds[2] = { { m_fd, POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
            int n = ::poll(fds, 2, -1);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return Outcome::Failed;
            }
            // A wake wins over folder events, which stay queued for the next wait(). Reading
            // resets the counter, so several wakes before this point give a single Woken.
            if (fds[1].revents & POLLIN) {
                uint64_t count;
                while (::read(m_wakeFd, &count, sizeof count) > 0) { }
                return Outcome::Woken;
            }
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                return Outcome::Failed;
            bool rootGone = false;
            bool matched = drain(&rootGone);
            // A folder above that moved is named where it went by a second event,
            // which may come a moment later.
            for (int tries = 0; m_pendingMove.cookie && tries < 2; ++tries) {
                // Up to two waits of 20 ms each for the second half of the move. If it does not
                // come, the folder went to a place with no watch, and movedTo() stays empty.
                struct pollfd more = { m_fd, POLLIN, 0 };
                if (::poll(&more, 1, 20) > 0)
                    matched = drain(&rootGone) || matched;
            }
            if (m_pendingMove.cookie) {
                m_pendingMove = {}; // moved out of sight
                rootGone = true;
            }
            if (rootGone)
                close(); // the next wait fails: the folder is no more where it was
            // Otherwise the events were of no interest, such as a sibling changing beside a folder
            // above, and the loop waits again.
            if (matched || rootGone)
                return Outcome::Changed;
        }
    }

    void wake() override
    {
        uint64_t one = 1;
        if (m_wakeFd >= 0)
            (void)!::write(m_wakeFd, &one, sizeof one);
    }

private:
    int addWatch(const QByteArray &path)
    {
        int wd = ::inotify_add_watch(m_fd, path.constData(), m_kernelMask);
        // inotify returns the same descriptor for a folder it already watches. Adding a sub-folder
        // again after a rename therefore replaces its old path in m_paths.
        if (wd >= 0)
            m_paths.insert(wd, path);
        return wd;
    }

    // Every sub-folder on the same file system; links are not followed.
    void addTree(const QByteArray &folder)
    {
        // Names are gathered first, so the recursion starts only after this folder's listing has
        // ended.
        std::vector<QByteArray> children;
        DirectoryReader::forEach(folder, [&](const char *name, std::size_t size, DirectoryEntry::Type type) {
            if (type == DirectoryEntry::Type::Folder)
                children.push_back(folder + '/' + QByteArray(name, qsizetype(size)));
        });
        for (const QByteArray &child : children) {
            struct stat st;
            if (::lstat(child.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != m_device)
                continue;
            // The watch is set before the listing, so a folder created in between is reported by
            // an event if the listing misses it. A folder found both ways just gets the same
            // descriptor again.
            if (addWatch(child) >= 0)
                addTree(child);
        }
    }

    // The folders above the watched one, each with the name of the next one down: a
    // rename or a move of any of them is seen in its parent's events.
    void watchAncestors(const QByteArray &native)
    {
        // For "/a/b/c" the parts are "", "a", "b", "c", and the entries become "/" with child "a",
        // "/a" with child "b", and "/a/b" with child "c". The watched folder itself gets no entry.
        const QList<QByteArray> parts = native.split('/');
        QByteArray path = "/";
        bool lastWatched = false; // "/" has no parent
        for (qsizetype i = 1; i < parts.size(); ++i) {
            if (parts[i].isEmpty())
                continue;
            // IN_MASK_ADD extends the mask where the path leads, perhaps through a link, to a
            // folder that is already watched; without it the root's own mask would be replaced.
            const int wd = ::inotify_add_watch(m_fd, path.constData(),
                IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD);
            // A folder above that cannot be watched leaves its part of the path unwatched:
            // the folder below it then counts as gone when it moves.
            const bool watched = wd >= 0 && wd != m_rootWatch;
            if (watched)
                m_ancestors.push_back({ wd, path, parts[i], lastWatched });
            lastWatched = watched;
            if (!path.endsWith('/'))
                path += '/';
            path += parts[i];
        }
        m_parentWatched = lastWatched;
    }

    int ancestorOf(int wd) const
    {
        for (std::size_t k = 0; k < m_ancestors.size(); ++k)
            if (m_ancestors[k].wd == wd)
                return int(k);
        return -1;
    }

    // An event of a folder above: whether it moved or removed the way down to the folder.
    void ancestorEvent(int k, const struct inotify_event *event, bool *rootGone)
    {
        // Both halves of a rename carry the same cookie. With "/a/b/c" watched, renaming b to x is
        // first seen as IN_MOVED_FROM in "/a", entry 1. IN_MOVED_TO then gives "/a/x", and the
        // children of the later entries are appended, here "c", making "/a/x/c". The second half
        // may arrive at another entry: b moved to "/" as y gives "/y/c".
        const QByteArray name = event->len ? QByteArray(event->name) : QByteArray();
        const Ancestor &a = m_ancestors[std::size_t(k)];
        if ((event->mask & IN_MOVED_FROM) && name == a.child) {
            m_pendingMove = { event->cookie, k };
        } else if ((event->mask & IN_MOVED_TO) && m_pendingMove.cookie && event->cookie == m_pendingMove.cookie) {
            QByteArray path = a.path;
            if (!path.endsWith('/'))
                path += '/';
            path += name;
            for (std::size_t i = std::size_t(m_pendingMove.ancestor) + 1; i < m_ancestors.size(); ++i)
                path += '/' + m_ancestors[i].child;
            m_movedTo = FileName::decode(path);
            m_pendingMove = {};
            *rootGone = true;
        } else if ((event->mask & IN_DELETE) && name == a.child) {
            *rootGone = true;
        } else if (event->mask & (IN_DELETE_SELF | IN_IGNORED)) {
            *rootGone = true;
        } else if ((event->mask & IN_MOVE_SELF) && !a.parentWatched) {
            *rootGone = true; // where it went is not told
        }
    }

    bool wanted(uint32_t event) const
    {
        // The kernel mask can be wider than the filter. With subTree and only Size set, creations
        // arrive so that new sub-folders can be followed, but they are not reported as changes.
        bool folder = event & IN_ISDIR;
        if (event & NameEvents)
            return (m_mask & (folder ? DirName : FileName)) != 0;
        if (event & IN_ATTRIB)
            return (m_mask & (Attributes | Security)) != 0;
        if (event & IN_MODIFY)
            return (m_mask & (Size | LastWrite)) != 0;
        return false;
    }

    bool drain(bool *rootGone)
    {
        bool matched = false;
        // The records are read in place, so the buffer needs their alignment. Each one is a header
        // followed by len bytes of padded name, which is how p moves to the next.
        alignas(struct inotify_event) char buffer[16384];
        for (;;) {
            ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (char *p = buffer; p < buffer + length;) {
                auto *event = reinterpret_cast<struct inotify_event *>(p);
                p += sizeof(struct inotify_event) + event->len;
                // Events were lost, so a change is assumed. This comes first because the record
                // belongs to no watch.
                if (event->mask & IN_Q_OVERFLOW) {
                    matched = true;
                    continue;
                }
                if (event->wd == m_rootWatch && (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))) {
                    // Its own rename is told by its parent, which names the new place.
                    if (!(event->mask & IN_MOVE_SELF) || !m_parentWatched)
                        *rootGone = true;
                    continue;
                }
                // Events of the folders above stop here and never reach wanted(), so changes
                // beside the path are not reported.
                if (const int k = ancestorOf(event->wd); k >= 0) {
                    ancestorEvent(k, event, rootGone);
                    continue;
                }
                // The kernel has dropped this sub-folder's watch, so its path must go too.
                if (event->mask & IN_IGNORED) {
                    m_paths.remove(event->wd);
                    continue;
                }
                // This runs before the filter, since new sub-folders must be followed even when
                // their creation is not to be reported.
                if (m_subTree && (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO)) && event->len) {
                    QByteArray child = m_paths.value(event->wd) + '/' + event->name;
                    struct stat st;
                    if (::lstat(child.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == m_device
                        && addWatch(child) >= 0)
                        addTree(child);
                }
                if (wanted(event->mask))
                    matched = true;
            }
        }
        return matched;
    }

    int m_fd = -1;
    int m_wakeFd = -1;
    int m_rootWatch = -1;
    quint32 m_mask = 0;
    uint32_t m_kernelMask = 0;
    bool m_subTree = false;
    dev_t m_device = 0;
    QHash<int, QByteArray> m_paths;
    struct Ancestor
    {
        int wd;
        QByteArray path;
        QByteArray child; // the name of the next folder down
        bool parentWatched; // its own move is told by its parent
    };
    std::vector<Ancestor> m_ancestors; // from "/" down to the watched folder's parent
    struct PendingMove
    {
        // Zero means that no move is waiting for its second half.
        uint32_t cookie = 0;
        int ancestor = -1;
    } m_pendingMove;
    // True when the folder directly above is watched, so that a move of the root is told there
    // with its new name.
    bool m_parentWatched = false;
    QString m_movedTo;
};

} // namespace

std::unique_ptr<FolderWatch> FolderWatch::create()
{
    return std::make_unique<InotifyWatch>();
}
