#include "core/index/IndexWriter.h"
#include "core/namespace/FileName.h"

#include "core/index/IndexFormat.h"
#include "core/system/DirectoryReader.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// An open folder whose sub-folders are opened relative to it, closed when the
// last of them has been opened.
struct ParentFolder
{
    ParentFolder(int folder, std::atomic<int> &count)
        : fd(folder)
        , held(count)
    {
    }
    ParentFolder(const ParentFolder &) = delete;
    ParentFolder &operator=(const ParentFolder &) = delete;
    int fd;
    std::atomic<int> &held;
    ~ParentFolder()
    {
        DirectoryReader::closeFolder(fd);
        held.fetch_sub(1, std::memory_order_relaxed);
    }
};

struct WalkNode
{
    std::string raw; // the path; empty for "/"
    std::string line;
    std::vector<WalkNode *> children;
    std::shared_ptr<const ParentFolder> parent; // opened through when set, else by its path
    bool excluded = false;
    bool listed = false; // its line and children are known (set under the walk's lock)
};

using DirectoryReader::MountKey;

class Walker
{
public:
    explicit Walker(const FolderIndexOptions &options)
        : m_options(options)
    {
    }

    FolderIndexResult run(const std::string &raw, const IndexLineSink &out)
    {
        WalkNode &root = m_pool.emplace_back();
        root.raw = raw;
        m_out = &out;
        m_cursor.push_back({ &root, 0, false });
        if (!openRoot(root)) {
            if (m_result.status == FolderIndexResult::Status::Unreadable)
                out(root.line.data(), qsizetype(root.line.size()));
            return m_result;
        }
        int threads = m_options.threads;
        if (threads <= 0)
            threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
        if (threads == 1) {
            work();
        } else {
            std::vector<std::thread> pool;
            pool.reserve(size_t(threads));
            for (int i = 0; i < threads; ++i)
                pool.emplace_back([this] { work(); });
            for (std::thread &t : pool)
                t.join();
        }
        if (m_stopped) {
            m_result.status = FolderIndexResult::Status::Stopped;
            return m_result;
        }
        m_result.folders += m_folders.load();
        m_result.files += m_files.load();
        return m_result;
    }

private:
    bool stopRequested() const { return m_options.stop && m_options.stop->load(std::memory_order_relaxed); }

    // Reads the root here so that its status is known before any thread starts.
    bool openRoot(WalkNode &root)
    {
        const char *path = root.raw.empty() ? "/" : root.raw.c_str();
        if (DirectoryReader::statAt(DirectoryReader::kWorkingFolder, path, true).kind
            != DirectoryReader::EntryStat::Kind::Folder) {
            m_result.status = FolderIndexResult::Status::Missing;
            return false;
        }
        if (!DirectoryReader::mountOf(DirectoryReader::kWorkingFolder, path, true, m_rootMount)) {
            m_result.status = FolderIndexResult::Status::Missing;
            return false;
        }
        std::vector<std::string> children;
        const int fd = DirectoryReader::openFolderAt(DirectoryReader::kWorkingFolder, path, true);
        if (fd < 0) {
            root.line = root.raw + "//\n";
            ++m_result.folders;
            m_result.status = FolderIndexResult::Status::Unreadable;
            return false;
        }
        listFolder(fd, root, children);
        adopt(root, children, holdOpen(fd, children));
        return true;
    }

    // Keeps a listed folder open for its sub-folders, unless enough folders are
    // held open already: theirs are then opened by path.
    std::shared_ptr<const ParentFolder> holdOpen(int fd, const std::vector<std::string> &children)
    {
        if (children.empty() || m_held.fetch_add(1, std::memory_order_relaxed) >= kHeldFolders) {
            if (!children.empty())
                m_held.fetch_sub(1, std::memory_order_relaxed);
            DirectoryReader::closeFolder(fd);
            return nullptr;
        }
        return std::make_shared<const ParentFolder>(fd, m_held);
    }

    void work()
    {
        std::vector<std::string> children;
        for (;;) {
            WalkNode *node;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return !m_stack.empty() || m_active == 0; });
                if (m_stack.empty())
                    return;
                node = m_stack.back();
                m_stack.pop_back();
                ++m_active;
            }
            children.clear();
            std::shared_ptr<const ParentFolder> opened = visit(*node, children);
            {
                std::lock_guard lock(m_mutex);
                adoptLocked(*node, children, opened);
                --m_active;
            }
            m_wake.notify_all();
        }
    }

    // Opens the folder relative to its parent when the parent is held open, else
    // by its path (of any length): the depth of the tree has no limit.
    std::shared_ptr<const ParentFolder> visit(WalkNode &node, std::vector<std::string> &children)
    {
        const std::shared_ptr<const ParentFolder> parent = std::move(node.parent);
        if (stopRequested()) {
            m_stopped = true;
            node.excluded = true;
            return nullptr;
        }
        const char *name = node.raw.c_str() + node.raw.rfind('/') + 1;
        const int fd = parent ? DirectoryReader::openFolderAt(parent->fd, name, false)
                              : DirectoryReader::openFolderAt(DirectoryReader::kWorkingFolder, node.raw.c_str(), false);
        MountKey key;
        if (fd < 0) {
            // Gone, or replaced by something that is no folder: it stands nowhere.
            // Unreadable folders still get their line, unless they belong to another mount.
            const bool known = parent
                ? DirectoryReader::mountOf(parent->fd, name, false, key)
                : DirectoryReader::mountOf(DirectoryReader::kWorkingFolder, node.raw.c_str(), false, key);
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || !known || !(key == m_rootMount)) {
                node.excluded = true;
                return nullptr;
            }
            node.line = node.raw + "//\n";
            m_folders.fetch_add(1, std::memory_order_relaxed);
            return nullptr;
        }
        if (!DirectoryReader::mountOf(fd, "", false, key) || !(key == m_rootMount)) {
            DirectoryReader::closeFolder(fd);
            node.excluded = true;
            return nullptr;
        }
        listFolder(fd, node, children);
        return holdOpen(fd, children);
    }

    // One pass over the entries fills the line and the sub-folders; fd stays open.
    void listFolder(int fd, WalkNode &node, std::vector<std::string> &children)
    {
        std::string &line = node.line;
        line.reserve(node.raw.size() + 256);
        line = node.raw;
        line += "//";
        qint64 files = 0;
        DirectoryReader::readAt(fd, DirectoryReader::SkipHidden, [&](const DirectoryReader::Entry &entry) {
            const std::string_view name(entry.name, entry.size);
            // A line end in a name would end the line; a stand-in for it would be another name's.
            if (!IndexHoldsName(name))
                return;
            switch (entry.type) {
            case DirectoryEntry::Type::Folder: {
                std::string raw;
                raw.reserve(node.raw.size() + 1 + name.size());
                raw = node.raw;
                raw += '/';
                raw += name;
                children.push_back(std::move(raw));
                break;
            }
            case DirectoryEntry::Type::FolderLink:
                break; // links to folders are neither entered nor listed
            case DirectoryEntry::Type::File:
            case DirectoryEntry::Type::FileLink:
                line += name;
                line += '/';
                ++files;
                break;
            }
        });
        line += '\n';
        // Held until the whole index is written: no room beyond the line itself.
        line.shrink_to_fit();
        m_files.fetch_add(files, std::memory_order_relaxed);
        m_folders.fetch_add(1, std::memory_order_relaxed);
    }

    void adopt(WalkNode &node, std::vector<std::string> &children, const std::shared_ptr<const ParentFolder> &opened)
    {
        std::lock_guard lock(m_mutex);
        adoptLocked(node, children, opened);
    }

    void adoptLocked(
        WalkNode &node, std::vector<std::string> &children, const std::shared_ptr<const ParentFolder> &opened)
    {
        node.children.reserve(children.size());
        for (std::string &raw : children) {
            WalkNode &child = m_pool.emplace_back();
            child.raw = std::move(raw);
            child.parent = opened;
            node.children.push_back(&child);
        }
        // Last child pushed first, so the first child is taken next: the walk
        // stays close to depth-first order, which keeps the pending set small.
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
            m_stack.push_back(*it);
        // Paths are no longer needed once the line is written.
        std::string().swap(node.raw);
        node.listed = true;
        writeReady();
    }

    // Called under the lock after each folder is listed: writes every line whose turn has come,
    // in the order of a depth-first walk, and lets it go, so that the walk holds only the
    // lines of the folders listed ahead of the first one still unread.
    void writeReady()
    {
        while (!m_cursor.empty() && !m_stopped) {
            Cursor &top = m_cursor.back();
            if (!top.node->listed)
                return;
            if (!top.written) {
                top.written = true;
                if (!top.node->excluded)
                    (*m_out)(top.node->line.data(), qsizetype(top.node->line.size()));
                std::string().swap(top.node->line);
            }
            if (top.next < top.node->children.size()) {
                WalkNode *child = top.node->children[top.next++];
                m_cursor.push_back({ child, 0, false });
                continue;
            }
            m_cursor.pop_back();
        }
    }

    const FolderIndexOptions &m_options;
    MountKey m_rootMount;
    FolderIndexResult m_result;

    // Folders held open for their sub-folders: a few hundred serve a wide tree,
    // and leave the process's descriptors to everything else.
    static constexpr int kHeldFolders = 256;
    std::atomic<int> m_held { 0 };
    std::mutex m_mutex; // guards m_pool, m_stack, m_active and the children of every node
    std::condition_variable m_wake;
    std::deque<WalkNode> m_pool;
    std::vector<WalkNode *> m_stack;
    struct Cursor
    {
        WalkNode *node;
        size_t next; // the child to write after it
        bool written;
    };
    std::vector<Cursor> m_cursor; // where the writing of lines stands in the walk's order
    const IndexLineSink *m_out = nullptr;
    int m_active = 0;

    std::atomic<qint64> m_folders { 0 };
    std::atomic<qint64> m_files { 0 };
    std::atomic_bool m_stopped { false };
};

} // namespace

FolderIndexResult WriteFolderIndex(const QString &folder, QByteArray &out, const FolderIndexOptions &options)
{
    const qsizetype before = out.size();
    const FolderIndexResult result = WriteFolderIndex(
        folder, [&out](const char *data, qsizetype size) { out.append(data, size); }, options);
    // A walk that was stopped gave some of its lines already; none of them stays.
    if (result.status == FolderIndexResult::Status::Stopped)
        out.truncate(before);
    return result;
}

FolderIndexResult WriteFolderIndex(const QString &folder, const IndexLineSink &write, const FolderIndexOptions &options)
{
    std::string raw = FileName::encode(folder).toStdString();
    while (raw.size() > 1 && raw.back() == '/')
        raw.pop_back();
    if (raw == "/")
        raw.clear();
    // No line can begin with such a path: the volume's index has none.
    if (!IndexHoldsName(raw))
        return {};
    Walker walker(options);
    return walker.run(raw, write);
}
