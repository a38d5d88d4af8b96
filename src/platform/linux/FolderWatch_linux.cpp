#include "core/FolderWatch.h"
#include "core/FileName.h"

#include <QFile>
#include <QHash>
#include <cerrno>
#include <dirent.h>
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
        m_kernelMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
        if (mask & (FileName | DirName))
            m_kernelMask |= NameEvents;
        if (mask & (Attributes | Security))
            m_kernelMask |= IN_ATTRIB;
        if (mask & (Size | LastWrite))
            m_kernelMask |= IN_MODIFY;
        if (subTree)
            m_kernelMask |= IN_CREATE | IN_MOVED_TO; // to follow new sub-folders
        m_rootWatch = addWatch(native);
        if (m_rootWatch < 0) {
            close();
            return false;
        }
        if (subTree)
            addTree(native);
        return true;
    }

    void close() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_rootWatch = -1;
        m_paths.clear();
    }

    bool isOpen() const override { return m_fd >= 0; }

    Outcome wait() override
    {
        for (;;) {
            if (m_fd < 0)
                return Outcome::Failed;
            struct pollfd fds[2] = { { m_fd, POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
            int n = ::poll(fds, 2, -1);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return Outcome::Failed;
            }
            if (fds[1].revents & POLLIN) {
                uint64_t count;
                while (::read(m_wakeFd, &count, sizeof count) > 0) { }
                return Outcome::Woken;
            }
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                return Outcome::Failed;
            bool rootGone = false;
            bool matched = drain(&rootGone);
            if (rootGone)
                close(); // the next wait fails: the folder is no more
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
        if (wd >= 0)
            m_paths.insert(wd, path);
        return wd;
    }

    // Every sub-folder on the same file system; links are not followed.
    void addTree(const QByteArray &folder)
    {
        DIR *dir = ::opendir(folder.constData());
        if (!dir)
            return;
        std::vector<QByteArray> children;
        while (struct dirent *e = ::readdir(dir)) {
            const char *n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            if (e->d_type == DT_DIR || e->d_type == DT_UNKNOWN)
                children.push_back(folder + '/' + n);
        }
        ::closedir(dir);
        for (const QByteArray &child : children) {
            struct stat st;
            if (::lstat(child.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != m_device)
                continue;
            if (addWatch(child) >= 0)
                addTree(child);
        }
    }

    bool wanted(uint32_t event) const
    {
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
        alignas(struct inotify_event) char buffer[16384];
        for (;;) {
            ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            if (length <= 0)
                break;
            for (char *p = buffer; p < buffer + length;) {
                auto *event = reinterpret_cast<struct inotify_event *>(p);
                p += sizeof(struct inotify_event) + event->len;
                if (event->mask & IN_Q_OVERFLOW) {
                    matched = true;
                    continue;
                }
                if (event->wd == m_rootWatch && (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED))) {
                    *rootGone = true;
                    continue;
                }
                if (event->mask & IN_IGNORED) {
                    m_paths.remove(event->wd);
                    continue;
                }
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
};

} // namespace

std::unique_ptr<FolderWatch> FolderWatch::create()
{
    return std::make_unique<InotifyWatch>();
}
