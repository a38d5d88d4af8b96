#include "core/index/FolderIndex.h"
#include "core/namespace/FileName.h"

#include "core/search/ByteSearch.h"
#include "core/system/FolderStack.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <langinfo.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif

// ---------------------------------------------------------------- names

bool IndexCodesetIsUtf8()
{
    const char *codeset = ::nl_langinfo(CODESET);
    if (!codeset || !*codeset)
        return true;
    const QByteArray name = QByteArray(codeset).toUpper();
    return name == "UTF-8" || name == "UTF8" || name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII";
}

void AppendIndexName(std::string &out, std::string_view rawName)
{
    // The name's own bytes, so a result acts on that file and no other; only a line end, which
    // the line format cannot hold, is replaced.
    const size_t start = out.size();
    out.append(rawName);
    for (size_t i = start; i < out.size(); ++i) {
        if (out[i] == '\r' || out[i] == '\n')
            out[i] = '?';
    }
}

QString IndexFileName(const QString &mountPoint)
{
    QString name = mountPoint;
    name.replace(QLatin1Char('%'), QStringLiteral("%25"));
    name.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    const QString suffix = QStringLiteral(".fileslist");
    if (FileName::encode(name + suffix).size() <= kLongestIndexFileName)
        return name + suffix;
    // Too long for a file name: as much of the front as fits, cut between two
    // characters and never inside a "%25" or "%2F", then "%%" and a digest of the
    // whole mount point. Every other "%" of a name is followed by "2", so a
    // shortened name is never that of a short mount point, and the digest keeps
    // two long mount points with the same front apart.
    const QByteArray digest
        = QCryptographicHash::hash(FileName::encode(mountPoint), QCryptographicHash::Sha256).toHex().left(32);
    const QString tail = QStringLiteral("%%") + QString::fromLatin1(digest) + suffix;
    qsizetype room = kLongestIndexFileName - FileName::encode(tail).size();
    qsizetype cut = 0;
    while (cut < name.size()) {
        qsizetype next = cut + (name.at(cut) == QLatin1Char('%') ? 3 : name.at(cut).isHighSurrogate() ? 2 : 1);
        next = std::min(next, name.size());
        const qsizetype bytes = FileName::encode(name.mid(cut, next - cut)).size();
        if (bytes > room)
            break;
        room -= bytes;
        cut = next;
    }
    return name.left(cut) + tail;
}

QString IndexFilePath(const QString &indexFolder, const QString &mountPoint)
{
    return indexFolder + QLatin1Char('/') + IndexFileName(mountPoint);
}

bool IsRemovableIndexFileName(const QString &name)
{
    if (name.startsWith(QLatin1Char('.')))
        return false;
    return name.endsWith(QLatin1String(".fileslist")) || name.contains(QLatin1String(".fileslist.tmp"));
}

// ---------------------------------------------------------------- files

bool SaveIndexFile(const QString &path, const QByteArray &content, QString *error, QString *reason)
{
    auto fail = [&](int code) {
        const QString why = QString::fromLocal8Bit(std::strerror(code));
        if (error)
            *error = QStringLiteral("无法创建文件“%1”。%2").arg(path, why);
        if (reason)
            *reason = why;
        return false;
    };
    QByteArray temp = FileName::encode(path) + ".tmpXXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(errno);
    ::fchmod(fd, 0600);
    const char *data = content.constData();
    qsizetype left = content.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            ::unlink(temp.constData());
            return fail(code);
        }
        data += written;
        left -= written;
    }
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temp.constData());
        return fail(code);
    }
    if (::rename(temp.constData(), FileName::encode(path).constData()) != 0) {
        const int code = errno;
        ::unlink(temp.constData());
        return fail(code);
    }
    return true;
}

int DeleteIndexFiles(const QString &indexFolder)
{
    if (indexFolder.isEmpty())
        return 0;
    QDir dir(indexFolder);
    int removed = 0;
    for (const QString &name : dir.entryList(QDir::Files | QDir::System | QDir::Hidden)) {
        if (IsRemovableIndexFileName(name) && dir.remove(name))
            ++removed;
    }
    return removed;
}

QByteArray ReadWholeFile(const QString &path)
{
    const int fd = ::open(FileName::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return QByteArray();
    struct stat st;
    QByteArray bytes;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        bytes.resize(qsizetype(st.st_size));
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
    }
    ::close(fd);
    return bytes;
}

namespace {

// An index file read into this process's own memory. Another program may shorten,
// rewrite or remove the file at any moment: a mapping of it would fault on every
// page cut off, during the search or later when a result that points into it is
// shown. A copy never changes under the search or under the results.
class IndexCopy
{
public:
    explicit IndexCopy(const QString &path)
    {
        const int fd = ::open(FileName::encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return;
        if (::fstat(fd, &m_stat) == 0 && S_ISREG(m_stat.st_mode) && m_stat.st_size > 0)
            read(fd, size_t(m_stat.st_size));
        ::close(fd);
    }
    ~IndexCopy()
    {
        if (m_data)
            ::munmap(m_data, m_capacity);
    }
    IndexCopy(const IndexCopy &) = delete;
    IndexCopy &operator=(const IndexCopy &) = delete;

    std::string_view text() const { return m_data ? std::string_view(m_data, m_size) : std::string_view(); }

    // Whether st describes the very file this copy was made of, unchanged.
    bool isOf(const struct stat &st) const
    {
        return m_data && st.st_dev == m_stat.st_dev && st.st_ino == m_stat.st_ino && st.st_size == m_stat.st_size
            && st.st_mtim.tv_sec == m_stat.st_mtim.tv_sec && st.st_mtim.tv_nsec == m_stat.st_mtim.tv_nsec
            && st.st_ctim.tv_sec == m_stat.st_ctim.tv_sec && st.st_ctim.tv_nsec == m_stat.st_ctim.tv_nsec;
    }

private:
    void read(int fd, size_t size)
    {
        // Pages made in one go and, where the system allows, as huge pages: faulting
        // them in one by one as the copy reaches them costs more than the copy.
        m_capacity = size;
        void *memory
            = ::mmap(nullptr, m_capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (memory == MAP_FAILED)
            return;
        m_data = static_cast<char *>(memory);
        // A file that shrinks while it is read gives what was there; one that grows
        // gives the size it had, and the next search reads it anew.
        size_t have = 0;
        while (have < size) {
            const ssize_t got = ::pread(fd, m_data + have, size - have, off_t(have));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            have += size_t(got);
        }
        m_size = DropLinesWithNul(m_data, have);
        if (m_size == 0) {
            ::munmap(m_data, m_capacity);
            m_data = nullptr;
        }
    }

    char *m_data = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
    struct stat m_stat = {};
};

// The copy of an index file, kept from one search to the next while the file is
// the same: a new index is a new file renamed into place, so its identity changes.
// The next search of an unchanged volume reads nothing.
std::shared_ptr<const IndexCopy> readIndex(const QString &path)
{
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<const IndexCopy>> copies;
    struct stat st;
    const bool exists = ::stat(FileName::encode(path).constData(), &st) == 0;
    const std::lock_guard<std::mutex> lock(mutex);
    auto it = copies.find(path);
    if (it != copies.end() && exists && it->second->isOf(st))
        return it->second;
    auto copy = std::make_shared<const IndexCopy>(path);
    if (copy->text().empty()) {
        if (it != copies.end())
            copies.erase(it);
    } else {
        copies[path] = copy;
    }
    return copy;
}

} // namespace

// ---------------------------------------------------------------- writer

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
        ::close(fd);
        held.fetch_sub(1, std::memory_order_relaxed);
    }
};

struct WalkNode
{
    std::string raw; // the path; empty for "/"
    std::string shown; // the path as the line writes it
    std::string line;
    std::vector<WalkNode *> children;
    std::shared_ptr<const ParentFolder> parent; // opened through when set, else by its path
    bool excluded = false;
};

struct MountKey
{
    bool byId = false;
    quint64 id = 0;
    quint32 major = 0;
    quint32 minor = 0;
    bool operator==(const MountKey &) const = default;
};

bool mountKeyOf(int dirfd, const char *path, int flags, MountKey &key)
{
    struct statx stx;
    if (::statx(dirfd, path, flags | AT_STATX_DONT_SYNC, STATX_MNT_ID | STATX_TYPE, &stx) != 0)
        return false;
    key.byId = (stx.stx_mask & STATX_MNT_ID) != 0;
    key.id = key.byId ? stx.stx_mnt_id : 0;
    key.major = stx.stx_dev_major;
    key.minor = stx.stx_dev_minor;
    return true;
}

class Walker
{
public:
    explicit Walker(const FolderIndexOptions &options)
        : m_options(options)
    {
    }

    FolderIndexResult run(const std::string &raw, const std::string &shown, QByteArray &out)
    {
        WalkNode &root = m_pool.emplace_back();
        root.raw = raw;
        root.shown = shown;
        if (!openRoot(root)) {
            if (m_result.status == FolderIndexResult::Status::Unreadable)
                out.append(root.line.data(), qsizetype(root.line.size()));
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
        serialize(root, out);
        return m_result;
    }

private:
    bool stopRequested() const { return m_options.stop && m_options.stop->load(std::memory_order_relaxed); }

    // Reads the root here so that its status is known before any thread starts.
    bool openRoot(WalkNode &root)
    {
        const char *path = root.raw.empty() ? "/" : root.raw.c_str();
        struct stat st;
        if (::stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) {
            m_result.status = FolderIndexResult::Status::Missing;
            return false;
        }
        if (!mountKeyOf(AT_FDCWD, path, 0, m_rootMount)) {
            m_result.status = FolderIndexResult::Status::Missing;
            return false;
        }
        std::vector<std::pair<std::string, std::string>> children;
        const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            root.line = root.shown + "//\n";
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
    std::shared_ptr<const ParentFolder> holdOpen(
        int fd, const std::vector<std::pair<std::string, std::string>> &children)
    {
        if (children.empty() || m_held.fetch_add(1, std::memory_order_relaxed) >= kHeldFolders) {
            if (!children.empty())
                m_held.fetch_sub(1, std::memory_order_relaxed);
            ::close(fd);
            return nullptr;
        }
        return std::make_shared<const ParentFolder>(fd, m_held);
    }

    void work()
    {
        std::vector<std::pair<std::string, std::string>> children;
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
    std::shared_ptr<const ParentFolder> visit(
        WalkNode &node, std::vector<std::pair<std::string, std::string>> &children)
    {
        const std::shared_ptr<const ParentFolder> parent = std::move(node.parent);
        if (stopRequested()) {
            m_stopped = true;
            node.excluded = true;
            return nullptr;
        }
        const char *name = node.raw.c_str() + node.raw.rfind('/') + 1;
        const int fd = parent ? ::openat(parent->fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                              : OpenFolderPath(node.raw, false);
        MountKey key;
        if (fd < 0) {
            // Gone, or replaced by something that is no folder: it stands nowhere.
            // Unreadable folders still get their line, unless they belong to another mount.
            const bool known = parent ? mountKeyOf(parent->fd, name, AT_SYMLINK_NOFOLLOW, key)
                                      : mountKeyOf(AT_FDCWD, node.raw.c_str(), AT_SYMLINK_NOFOLLOW, key);
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || !known || !(key == m_rootMount)) {
                node.excluded = true;
                return nullptr;
            }
            node.line = node.shown + "//\n";
            m_folders.fetch_add(1, std::memory_order_relaxed);
            return nullptr;
        }
        if (!mountKeyOf(fd, "", AT_EMPTY_PATH, key) || !(key == m_rootMount)) {
            ::close(fd);
            node.excluded = true;
            return nullptr;
        }
        listFolder(fd, node, children);
        return holdOpen(fd, children);
    }

    // One pass over the entries fills the line and the sub-folders; fd stays open.
    void listFolder(int fd, WalkNode &node, std::vector<std::pair<std::string, std::string>> &children)
    {
        thread_local std::vector<char> buffer(64 * 1024);
        std::string &line = node.line;
        line.reserve(node.shown.size() + 256);
        line = node.shown;
        line += "//";
        qint64 files = 0;
        for (;;) {
            const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
            if (got <= 0)
                break; // an error part-way (a volume that went away) keeps what was listed
            for (ssize_t at = 0; at < got;) {
                const auto *entry = reinterpret_cast<const struct dirent64 *>(buffer.data() + at);
                at += entry->d_reclen;
                const char *name = entry->d_name;
                if (name[0] == '.')
                    continue;
                unsigned char type = entry->d_type;
                struct stat st;
                if (type == DT_UNKNOWN) {
                    type = DT_REG;
                    if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                        type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
                }
                if (type == DT_DIR) {
                    const size_t len = std::strlen(name);
                    std::string raw;
                    raw.reserve(node.raw.size() + 1 + len);
                    raw = node.raw;
                    raw += '/';
                    raw.append(name, len);
                    std::string shown;
                    shown.reserve(node.shown.size() + 1 + len);
                    shown = node.shown;
                    shown += '/';
                    AppendIndexName(shown, std::string_view(name, len));
                    children.emplace_back(std::move(raw), std::move(shown));
                    continue;
                }
                if (type == DT_LNK && ::fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode))
                    continue; // links to folders are neither entered nor listed
                AppendIndexName(line, std::string_view(name));
                line += '/';
                ++files;
            }
        }
        line += '\n';
        m_files.fetch_add(files, std::memory_order_relaxed);
        m_folders.fetch_add(1, std::memory_order_relaxed);
    }

    void adopt(WalkNode &node, std::vector<std::pair<std::string, std::string>> &children,
        const std::shared_ptr<const ParentFolder> &opened)
    {
        std::lock_guard lock(m_mutex);
        adoptLocked(node, children, opened);
    }

    void adoptLocked(WalkNode &node, std::vector<std::pair<std::string, std::string>> &children,
        const std::shared_ptr<const ParentFolder> &opened)
    {
        node.children.reserve(children.size());
        for (auto &[raw, shown] : children) {
            WalkNode &child = m_pool.emplace_back();
            child.raw = std::move(raw);
            child.shown = std::move(shown);
            child.parent = opened;
            node.children.push_back(&child);
        }
        // Last child pushed first, so the first child is taken next: the walk
        // stays close to depth-first order, which keeps the pending set small.
        for (auto it = node.children.rbegin(); it != node.children.rend(); ++it)
            m_stack.push_back(*it);
        // Paths are no longer needed once the line is written.
        std::string().swap(node.raw);
    }

    void serialize(WalkNode &root, QByteArray &out)
    {
        qsizetype total = 0;
        std::vector<WalkNode *> stack { &root };
        while (!stack.empty()) {
            WalkNode *node = stack.back();
            stack.pop_back();
            if (node->excluded)
                continue;
            total += qsizetype(node->line.size());
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
                stack.push_back(*it);
        }
        out.reserve(out.size() + total);
        stack.push_back(&root);
        while (!stack.empty()) {
            WalkNode *node = stack.back();
            stack.pop_back();
            if (node->excluded)
                continue;
            out.append(node->line.data(), qsizetype(node->line.size()));
            for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
                stack.push_back(*it);
        }
        m_result.folders += m_folders.load();
        m_result.files += m_files.load();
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
    int m_active = 0;

    std::atomic<qint64> m_folders { 0 };
    std::atomic<qint64> m_files { 0 };
    std::atomic_bool m_stopped { false };
};

} // namespace

FolderIndexResult WriteFolderIndex(const QString &folder, QByteArray &out, const FolderIndexOptions &options)
{
    std::string raw = FileName::encode(folder).toStdString();
    while (raw.size() > 1 && raw.back() == '/')
        raw.pop_back();
    if (raw == "/")
        raw.clear();
    std::string shown;
    AppendIndexName(shown, raw);
    Walker walker(options);
    return walker.run(raw, shown, out);
}

// ---------------------------------------------------------------- search

namespace {

void foldCopy(char16_t *out, const char16_t *in, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = in[i];
        out[i] = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    }
}

} // namespace

namespace {

template <typename C> void foldAsciiCase(C *data, qsizetype size)
{
    for (qsizetype i = 0; i < size; ++i) {
        if (data[i] >= C('a') && data[i] <= C('z'))
            data[i] = C(data[i] - 32);
    }
}

} // namespace

// The search itself folds while it compares; this serves callers that want the
// folded text, so it stays plain.
void FoldAsciiCase(char *data, qsizetype size)
{
    foldAsciiCase(data, size);
}

void FoldAsciiCase(char16_t *data, qsizetype size)
{
    foldAsciiCase(data, size);
}

namespace {

const char *findUnit(const char *from, const char *to, char unit)
{
    return static_cast<const char *>(std::memchr(from, unit, size_t(to - from)));
}

const char16_t *findUnit(const char16_t *from, const char16_t *to, char16_t unit)
{
    const char16_t *found = std::find(from, to, unit);
    return found == to ? nullptr : found;
}

// How common a unit is in index text: the candidate scan looks for the pattern's
// least common unit, so a query of Chinese characters does not stop at every
// lead byte, nor a query with "/" at every separator.
int unitRank(char16_t c)
{
    if (c == u'/')
        return 5;
    if (c == u'.' || c == u' ')
        return 3;
    return c >= 0x80 ? 1 : 2;
}

// The first occurrence, as Knuth–Morris–Pratt finds it, but jumping from one
// candidate of the pattern's rarest unit to the next. When verifying candidates
// costs more than a few units per unit of text passed, the rest of the scan is
// left to Knuth–Morris–Pratt, so the time stays linear.
template <typename C>
qsizetype findSubstring(std::basic_string_view<C> text, std::basic_string_view<C> pattern, qsizetype start)
{
    const qsizetype m = qsizetype(pattern.size());
    const qsizetype n = qsizetype(text.size());
    if (m == 0 || start < 0 || start > n || n - start < m)
        return -1;
    qsizetype anchor = 0;
    for (qsizetype j = 1; j < m; ++j) {
        if (unitRank(pattern[size_t(j)]) < unitRank(pattern[size_t(anchor)]))
            anchor = j;
    }
    const C unit = pattern[size_t(anchor)];
    const C *base = text.data();
    const C *last = base + (n - m) + anchor + 1; // one past the last place the anchor can be
    qsizetype p = start;
    qsizetype spent = 0;
    while (p <= n - m) {
        const C *hit = findUnit(base + p + anchor, last, unit);
        if (!hit)
            return -1;
        p = qsizetype(hit - base) - anchor;
        if (std::equal(pattern.begin(), pattern.end(), base + p))
            return p;
        ++p;
        spent += m;
        if (spent > 4 * (p - start) + 4096)
            return KnuthMorrisPratt(text, pattern, p, [](C c) { return c; });
    }
    return -1;
}

template <typename C> qsizetype findUnitIndex(std::basic_string_view<C> text, qsizetype from, qsizetype to, C unit)
{
    if (from >= to)
        return -1;
    const C *hit = findUnit(text.data() + from, text.data() + to, unit);
    return hit ? qsizetype(hit - text.data()) : -1;
}

qsizetype findLastUnit(std::string_view text, qsizetype from, qsizetype to, char unit)
{
    if (from >= to)
        return -1;
    const void *hit = ::memrchr(text.data() + from, unit, size_t(to - from));
    return hit ? qsizetype(static_cast<const char *>(hit) - text.data()) : -1;
}

qsizetype findLastUnit(std::u16string_view text, qsizetype from, qsizetype to, char16_t unit)
{
    for (qsizetype i = to - 1; i >= from; --i) {
        if (text[size_t(i)] == unit)
            return i;
    }
    return -1;
}

// Finds the query in the text as it is, or in the text with a–z folded. The
// folded text is made block by block in one small buffer instead of as a whole
// copy: the search stays in cache and the big allocation is never made.
template <typename C> class FoldedFinder
{
public:
    FoldedFinder(std::basic_string_view<C> text, std::basic_string_view<C> query, bool fold)
        : m_text(text)
        , m_query(query)
        , m_fold(fold)
    {
        if (m_fold) {
            m_foldedQuery.assign(query);
            FoldAsciiCase(m_foldedQuery.data(), qsizetype(m_foldedQuery.size()));
            m_query = m_foldedQuery;
        }
    }

    qsizetype find(qsizetype from)
    {
        if (!m_fold)
            return findSubstring(m_text, m_query, from);
        const qsizetype n = qsizetype(m_text.size());
        const qsizetype m = qsizetype(m_query.size());
        while (from >= 0 && m > 0 && from <= n - m) {
            // The buffer holds [m_start, m_start + size): every match starting before
            // m_start + size - m + 1 lies wholly inside it.
            if (from < m_start || from > m_start + qsizetype(m_buffer.size()) - m) {
                m_start = from;
                const qsizetype size = std::min(n - from, kBlock + m - 1);
                m_buffer.resize(size_t(size));
                foldCopy(m_buffer.data(), m_text.data() + from, size);
            }
            const qsizetype local = findSubstring(std::basic_string_view<C>(m_buffer), m_query, from - m_start);
            if (local >= 0)
                return m_start + local;
            if (m_start + qsizetype(m_buffer.size()) >= n)
                return -1;
            from = m_start + qsizetype(m_buffer.size()) - m + 1;
        }
        return -1;
    }

private:
    static constexpr qsizetype kBlock = 256 * 1024;
    std::basic_string_view<C> m_text;
    std::basic_string_view<C> m_query;
    std::basic_string<C> m_foldedQuery;
    std::basic_string<C> m_buffer;
    qsizetype m_start = -1;
    bool m_fold;
};

// Bytes are searched by the vectorised finder, which ignores case without a folded copy.
class Utf8Finder
{
public:
    Utf8Finder(std::string_view text, std::string_view query, bool fold)
        : m_text(text)
        , m_finder(query, fold)
    {
    }
    qsizetype find(qsizetype from) const { return m_finder.find(m_text, from); }

private:
    std::string_view m_text;
    ByteFinder m_finder;
};

template <typename C> struct FinderFor;
template <> struct FinderFor<char>
{
    using type = Utf8Finder;
};
template <> struct FinderFor<char16_t>
{
    using type = FoldedFinder<char16_t>;
};

// Where a line's "//" begins in [from, to), -1 when it has none.
qsizetype findMark(std::string_view text, qsizetype from, qsizetype to)
{
    static const ByteFinder mark(std::string_view("//"), false);
    return mark.find(text.substr(0, size_t(to)), from);
}

qsizetype findMark(std::u16string_view text, qsizetype from, qsizetype to)
{
    for (qsizetype s = from; s + 1 < to; ++s) {
        if (text[size_t(s)] == u'/' && text[size_t(s + 1)] == u'/')
            return s;
    }
    return -1;
}

template <typename C, typename OnHit>
qsizetype searchIndexText(
    std::basic_string_view<C> text, std::basic_string_view<C> query, bool caseSensitive, OnHit &&onHit)
{
    const C slash = C('/');
    const C lf = C('\n');
    // Names never hold a line end, so a query with one finds nothing.
    if (query.empty() || query.find(lf) != std::basic_string_view<C>::npos)
        return 0;
    // Folding changes only a–z, so a query without letters matches the text as it is.
    const bool hasLetters = std::any_of(
        query.begin(), query.end(), [](C c) { return (c >= C('a') && c <= C('z')) || (c >= C('A') && c <= C('Z')); });
    typename FinderFor<C>::type finder(text, query, !caseSensitive && hasLetters);
    const qsizetype n = qsizetype(text.size());
    // The line last looked at: where it starts and ends, where its "//" begins (-1
    // when it has none) and where the last folder name of its path begins.
    qsizetype lineStart = 0;
    qsizetype lineEnd = -1;
    qsizetype pathEnd = -1;
    qsizetype lastFolder = -1;
    qsizetype count = 0;
    qsizetype h = finder.find(0);
    while (h >= 0) {
        if (h > lineEnd) {
            const qsizetype previousEnd = findLastUnit(text, lineEnd + 1, h, lf);
            lineStart = previousEnd >= 0 ? previousEnd + 1 : lineEnd + 1;
            lineEnd = findUnitIndex(text, h, n, lf);
            if (lineEnd < 0)
                lineEnd = n;
            pathEnd = findMark(text, lineStart, lineEnd);
            if (pathEnd >= 0) {
                const qsizetype lastSlash = findLastUnit(text, lineStart, pathEnd, slash);
                lastFolder = lastSlash >= 0 ? lastSlash + 1 : lineStart;
            }
        }
        if (pathEnd < 0) {
            // A line without its mark gives nothing.
            h = finder.find(lineEnd + 1);
            continue;
        }
        if (h < lastFolder) {
            // A hit in an outer folder of the path ends at a "/" of the path and gives
            // nothing; so does every later one before the last folder's name. Paths of
            // one volume share their first folders, so this skips most of the text.
            h = finder.find(lastFolder);
            continue;
        }
        const qsizetype e = findUnitIndex(text, h, lineEnd, slash);
        if (e < 0) {
            // Nothing after the hit ends a name: the rest of the line gives nothing either.
            h = finder.find(lineEnd + 1);
            continue;
        }
        IndexHit hit;
        hit.lineStart = lineStart;
        hit.pathEnd = pathEnd;
        bool result = false;
        if (e == pathEnd) {
            hit.kind = IndexHit::Kind::Folder;
            hit.nameStart = lastFolder;
            hit.nameEnd = pathEnd;
            result = true;
        } else if (e > pathEnd + 1) {
            hit.kind = IndexHit::Kind::File;
            hit.nameStart = findLastUnit(text, pathEnd + 1, e, slash) + 1;
            hit.nameEnd = e;
            result = true;
        }
        if (result) {
            ++count;
            if (!onHit(hit))
                break;
        }
        h = finder.find(e + 1);
    }
    return count;
}

// Hands every hit to found as its location (ending with "/") and its name, both
// as pieces of the text.
template <typename C>
qsizetype collectResults(std::basic_string_view<C> text, std::basic_string_view<C> query, bool caseSensitive,
    const std::function<bool(std::basic_string_view<C>, std::basic_string_view<C>)> &found,
    const std::atomic_bool *stop)
{
    static const C root[] = { C('/') };
    qsizetype results = 0;
    bool going = true;
    searchIndexText(text, query, caseSensitive, [&](const IndexHit &hit) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            going = false;
            return false;
        }
        std::basic_string_view<C> location;
        if (hit.kind == IndexHit::Kind::Folder) {
            // The folder path up to its last "/" is the location; the root of "/" has none.
            location = hit.nameStart > hit.lineStart
                ? text.substr(size_t(hit.lineStart), size_t(hit.nameStart - hit.lineStart))
                : std::basic_string_view<C>(root, 1);
        } else {
            // The first "/" of the line's "//" ends the location.
            location = text.substr(size_t(hit.lineStart), size_t(hit.pathEnd + 1 - hit.lineStart));
        }
        ++results;
        going = found(location, text.substr(size_t(hit.nameStart), size_t(hit.nameEnd - hit.nameStart)));
        return going;
    });
    return going ? results : -results - 1;
}

} // namespace

size_t DropLinesWithNul(char *data, size_t size)
{
    if (!std::memchr(data, 0, size))
        return size;
    size_t kept = 0;
    for (size_t at = 0; at < size;) {
        const auto *lf = static_cast<const char *>(std::memchr(data + at, '\n', size - at));
        const size_t end = lf ? size_t(lf - data) + 1 : size;
        if (!std::memchr(data + at, 0, end - at)) {
            std::memmove(data + kept, data + at, end - at);
            kept += end - at;
        }
        at = end;
    }
    return kept;
}

qsizetype FindSubstring(std::string_view text, std::string_view pattern, qsizetype start)
{
    return ByteFinder(pattern, false).find(text, start);
}

qsizetype FindSubstring(std::u16string_view text, std::u16string_view pattern, qsizetype start)
{
    return findSubstring(text, pattern, start);
}

qsizetype SearchIndexText(std::string_view text, std::string_view query, bool caseSensitive,
    const std::function<bool(const IndexHit &)> &onHit)
{
    return searchIndexText(text, query, caseSensitive, onHit);
}

qsizetype SearchIndexText(std::u16string_view text, std::u16string_view query, bool caseSensitive,
    const std::function<bool(const IndexHit &)> &onHit)
{
    return searchIndexText(text, query, caseSensitive, onHit);
}

qsizetype SearchIndexes(const NameQuery &query,
    const std::function<bool(std::string_view location, std::string_view filename)> &found,
    const std::atomic_bool *stop)
{
    return SearchIndexes(
        query,
        [&](std::string_view location, std::string_view filename, const SharedText *) {
            return found(location, filename);
        },
        stop);
}

qsizetype SearchIndexes(const NameQuery &query, const NameResultSink &found, const std::atomic_bool *stop)
{
    if (query.text.isEmpty())
        return 0;
    const bool utf8 = IndexCodesetIsUtf8();
    const QByteArray queryBytes = query.text.toUtf8();
    const char *codeset = ::nl_langinfo(CODESET);
    qsizetype total = 0;
    for (const QString &mountPoint : query.mountPoints) {
        if (stop && stop->load())
            break;
        const QString path = IndexFilePath(query.indexFolder, mountPoint);
        // collectResults answers -n - 1 when it stopped after n results.
        qsizetype got = 0;
        bool stopped = false;
        auto add = [&](qsizetype more) {
            stopped = more < 0;
            got += stopped ? -more - 1 : more;
        };
        if (utf8) {
            const std::string_view q(queryBytes.constData(), size_t(queryBytes.size()));
            const auto copy = readIndex(path);
            const SharedText shared { copy, copy->text() };
            add(collectResults<char>(shared.text, q, query.caseSensitive,
                [&](std::string_view location, std::string_view filename) {
                    return found(location, filename, &shared);
                },
                stop));
        } else {
            // Bytes of a multi-byte character set may look like ASCII letters or
            // like the query, so the text is searched decoded.
            const QByteArray bytes = ReadWholeFile(path);
            QStringDecoder decoder(codeset);
            if (!decoder.isValid())
                decoder = QStringDecoder(QStringDecoder::System);
            const QString decoded = decoder.decode(bytes);
            auto toUtf8 = [](std::u16string_view piece) {
                return QStringView(piece.data(), qsizetype(piece.size())).toUtf8();
            };
            add(collectResults<char16_t>(
                std::u16string_view(reinterpret_cast<const char16_t *>(decoded.utf16()), size_t(decoded.size())),
                std::u16string_view(reinterpret_cast<const char16_t *>(query.text.utf16()), size_t(query.text.size())),
                query.caseSensitive,
                [&](std::u16string_view location, std::u16string_view filename) {
                    const QByteArray l = toUtf8(location);
                    const QByteArray f = toUtf8(filename);
                    return found(std::string_view(l.constData(), size_t(l.size())),
                        std::string_view(f.constData(), size_t(f.size())), nullptr);
                },
                stop));
        }
        total += got;
        if (stopped || (stop && stop->load()))
            break;
    }
    return total;
}
