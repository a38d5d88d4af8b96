/*
 * Counts the files, folders and bytes below one folder with a depth-first walk over open
 * descriptors instead of paths. CountFolderTree opens the root and hands the descriptor to
 * Walker::walk, which opens each sub-folder relative to its parent and calls itself. The recursion
 * shares one running total and a stack of the folders it is inside; links, other file systems and
 * folders already on that stack are not descended into. Entries that cannot be opened or examined
 * are passed over, and a cancelled walk still returns what it had counted.
 */
#include "core/FolderSize.h"
#include "core/FileName.h"

#include <QFile>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct FolderId
{
    dev_t device;
    ino_t inode;
};

class Walker
{
public:
    Walker(HiddenNames hidden, const std::atomic<bool> *cancel, const FolderWalkProgress &progress)
        : m_skipHidden(hidden == HiddenNames::Skip)
        , m_cancel(cancel)
        , m_progress(progress)
        , m_lastReport(std::chrono::steady_clock::now())
    {
    }

    // Takes ownership of fd.
    void walk(int fd)
    {
        struct stat own;
        if (::fstat(fd, &own) != 0) {
            ::close(fd);
            return;
        }
        // An empty stack marks the root, whose device then bounds the whole walk. A sub-folder
        // turned away here was already counted by its parent's loop, so a mount point adds one
        // folder but none of its content.
        if (m_ancestors.empty()) {
            m_device = own.st_dev;
        } else if (own.st_dev != m_device || isAncestor(own)) {
            ::close(fd);
            return;
        }
        // On success the stream owns fd, so closedir at the end releases it; before that, each
        // early return has to close fd itself. The descriptor stays usable below for fstatat and
        // openat.
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            return;
        }
        m_ancestors.push_back({ own.st_dev, own.st_ino });
        while (struct dirent *entry = ::readdir(dir)) {
            const char *name = entry->d_name;
            if (name[0] == '.') {
                if (m_skipHidden || name[1] == 0 || (name[1] == '.' && name[2] == 0))
                    continue;
            }
            // Leaving by break still pops the stack and closes the stream. The outer levels see
            // the same flag at their next entry.
            if (cancelled())
                break;
            unsigned char type = entry->d_type;
            struct stat st;
            bool haveStat = false;
            if (type == DT_UNKNOWN) {
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                haveStat = true;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
            }
            if (type == DT_LNK)
                continue;
            if (type == DT_DIR) {
                ++m_totals.folders;
                int child = ::openat(fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (child >= 0)
                    walk(child);
            } else {
                if (!haveStat && ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                ++m_totals.files;
                m_totals.bytes += quint64(st.st_size);
            }
            maybeReport();
        }
        m_ancestors.pop_back();
        ::closedir(dir);
    }

    const FolderTotals &totals() const { return m_totals; }

private:
    bool isAncestor(const struct stat &st) const
    {
        for (const FolderId &id : m_ancestors)
            if (id.inode == st.st_ino && id.device == st.st_dev)
                return true;
        return false;
    }

    bool cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    void maybeReport()
    {
        // The clock is read only at every 1024th call, and reports are at least 100 ms apart: 5000
        // entries give four clock reads and at most four reports.
        if (!m_progress || (++m_sinceCheck & 1023) != 0)
            return;
        auto now = std::chrono::steady_clock::now();
        if (now - m_lastReport < std::chrono::milliseconds(100))
            return;
        m_lastReport = now;
        m_progress(m_totals);
    }

    bool m_skipHidden;
    const std::atomic<bool> *m_cancel;
    // Held by reference, so the callback must outlive the walker.
    const FolderWalkProgress &m_progress;
    std::chrono::steady_clock::time_point m_lastReport;
    unsigned m_sinceCheck = 0;
    dev_t m_device = 0;
    std::vector<FolderId> m_ancestors;
    FolderTotals m_totals;
};

} // namespace

FolderTotals CountFolderTree(
    const QString &path, HiddenNames hidden, const std::atomic<bool> *cancel, const FolderWalkProgress &progress)
{
    // The folder asked for is opened even when it is reached through a link.
    int fd = ::open(FileName::encode(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    Walker walker(hidden, cancel, progress);
    walker.walk(fd);
    return walker.totals();
}
