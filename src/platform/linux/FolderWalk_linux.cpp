#include "core/FolderSize.h"

#include "core/DirectoryReader.h"
#include "core/FolderStack.h"

#include <QFile>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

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

    // Depth first, each folder opened relative to its parent, with an explicit
    // stack: neither the length of paths nor the depth of the tree has a limit.
    void walk(const QByteArray &path)
    {
        if (!m_folders.openRoot(std::string_view(path.constData(), size_t(path.size()))))
            return;
        m_device = m_folders.device();
        std::vector<Pending> pending;
        pending.push_back(list());
        while (!pending.empty() && !cancelled()) {
            Pending &top = pending.back();
            if (top.next == top.folders.size()) {
                pending.pop_back();
                if (!pending.empty() && !m_folders.leave())
                    pending.back().next = pending.back().folders.size(); // its parent is gone
                continue;
            }
            const std::string &name = top.folders[top.next++];
            if (!m_folders.enter(name))
                continue;
            // Another file system is not entered, nor a folder bound onto one of its own ancestors.
            if (m_folders.device() != m_device || m_folders.isAncestor(m_folders.device(), m_folders.inode())) {
                if (!m_folders.leave())
                    top.next = top.folders.size();
                continue;
            }
            pending.push_back(list());
        }
    }

    const FolderTotals &totals() const { return m_totals; }

private:
    struct Pending
    {
        std::vector<std::string> folders;
        size_t next = 0;
    };

    // Counts the files of the current folder and gives its sub-folders.
    Pending list()
    {
        Pending out;
        const int fd = m_folders.fd();
        DirectoryReader::forEachAt(fd, [&](const char *name, std::size_t size, DirectoryEntry::Type type) {
            if (name[0] == '.' && m_skipHidden)
                return;
            if (cancelled())
                return;
            if (type == DirectoryEntry::Type::Folder) {
                ++m_totals.folders;
                out.folders.emplace_back(name, size);
            } else if (type == DirectoryEntry::Type::File) {
                struct stat st;
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    return;
                ++m_totals.files;
                m_totals.bytes += quint64(st.st_size);
            }
            maybeReport();
        });
        return out;
    }

    bool cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    void maybeReport()
    {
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
    const FolderWalkProgress &m_progress;
    std::chrono::steady_clock::time_point m_lastReport;
    unsigned m_sinceCheck = 0;
    dev_t m_device = 0;
    FolderStack m_folders;
    FolderTotals m_totals;
};

} // namespace

FolderTotals CountFolderTree(
    const QString &path, HiddenNames hidden, const std::atomic<bool> *cancel, const FolderWalkProgress &progress)
{
    // The folder asked for is opened even when it is reached through a link.
    Walker walker(hidden, cancel, progress);
    walker.walk(QFile::encodeName(path));
    return walker.totals();
}
