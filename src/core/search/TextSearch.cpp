#include "core/search/TextSearch.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/search/ByteSearch.h"

#include "core/system/BusGuard.h"
#include "core/system/DirectoryReader.h"
#include "core/system/FileContent.h"
#include "core/system/FolderStack.h"
#include "core/system/LocaleCharset.h"
#include "core/system/Process.h"

#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace {

bool isBlank(QChar c)
{
    return c.unicode() >= 0x0001 && c.unicode() <= 0x0020;
}

enum class Encoding { Utf16LE, Utf16BE, Utf8, Locale };

struct Detected
{
    Encoding encoding;
    qsizetype bom;
};

Detected detect(const uchar *data, qsizetype size)
{
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
        return { Encoding::Utf16LE, 2 };
    if (size >= 2 && data[0] == 0xFE && data[1] == 0xFF)
        return { Encoding::Utf16BE, 2 };
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
        return { Encoding::Utf8, 3 };
    return { Encoding::Locale, 0 };
}

// A text that survives the trip to bytes unchanged can be searched for as bytes:
// the decoders only ever add U+FFFD, so a needle without it or lone surrogates
// matches the bytes exactly where it matches the decoded text.
bool searchableAsBytes(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.unicode() == 0xFFFD)
            return false;
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

const uchar *findBytes(
    const uchar *from, const uchar *end, const QByteArray &needle, qsizetype alignment, const uchar *alignBase)
{
    while (from < end) {
        const void *hit = memmem(from, size_t(end - from), needle.constData(), size_t(needle.size()));
        if (!hit)
            return nullptr;
        const uchar *at = static_cast<const uchar *>(hit);
        if ((at - alignBase) % alignment == 0)
            return at;
        from = at + 1;
    }
    return nullptr;
}

// Only plain reads and copies touch the mapping, each inside the bus guard, so a
// file shortened by another program while it is searched is simply no hit.
QByteArray copyOut(const uchar *from, qsizetype length, bool &ok)
{
    QByteArray bytes(length, Qt::Uninitialized);
    char *to = bytes.data();
    ok = BusGuard::run([&] { memcpy(to, from, size_t(length)); });
    return bytes;
}

QString decodeBody(Encoding encoding, const QByteArray &bytes)
{
    switch (encoding) {
    case Encoding::Utf16LE:
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes);
    case Encoding::Utf16BE:
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes);
    case Encoding::Utf8:
        return QString::fromUtf8(bytes);
    case Encoding::Locale:
        break;
    }
    return LocaleCharset::decode(bytes);
}

std::string_view viewOf(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

QByteArray utf16Bytes(const QString &text, bool littleEndian)
{
    QByteArray bytes(text.size() * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        const char high = char(u >> 8), low = char(u & 0xFF);
        bytes[2 * i] = littleEndian ? low : high;
        bytes[2 * i + 1] = littleEndian ? high : low;
    }
    return bytes;
}

// The 1-based position of the first occurrence in a mapped file, the answer FileContainsText gives.
qint64 searchMapped(const QString &text, const uchar *data, qsizetype size)
{
    Detected found { Encoding::Locale, 0 };
    if (!BusGuard::run([&] { found = detect(data, size); }))
        return 0;
    const uchar *body = data + found.bom;
    const uchar *end = data + size;
    const qsizetype bodySize = size - found.bom;
    const bool localeIsUtf8 = LocaleCharset::name() == "UTF-8";
    bool ok = true;

    if (searchableAsBytes(text)) {
        if (found.encoding == Encoding::Utf8 || (found.encoding == Encoding::Locale && localeIsUtf8)) {
            const QByteArray needle = text.toUtf8();
            const uchar *hit = nullptr;
            if (!BusGuard::run([&] { hit = findBytes(body, end, needle, 1, body); }) || !hit)
                return 0;
            const QByteArray prefix = copyOut(body, hit - body, ok);
            return ok ? QString::fromUtf8(prefix).size() + 1 : 0;
        }
        if (found.encoding == Encoding::Utf16LE || found.encoding == Encoding::Utf16BE) {
            const QByteArray needle = utf16Bytes(text, found.encoding == Encoding::Utf16LE);
            const uchar *hit = nullptr;
            if (!BusGuard::run([&] { hit = findBytes(body, end, needle, 2, body); }))
                return 0;
            return hit ? (hit - body) / 2 + 1 : 0;
        }
    }

    const QByteArray bytes = copyOut(body, bodySize, ok);
    if (!ok)
        return 0;
    return decodeBody(found.encoding, bytes).indexOf(text, 0, Qt::CaseSensitive) + 1;
}

// The search text in each form that a file's bytes may hold it in, made once for a search.
struct Needle
{
    explicit Needle(const QString &text)
        : text(text)
        , asBytes(searchableAsBytes(text))
        , localeIsUtf8(LocaleCharset::name() == "UTF-8")
        , utf8(viewOf(text.toUtf8()), false)
        , utf16le(viewOf(utf16Bytes(text, true)), false)
        , utf16be(viewOf(utf16Bytes(text, false)), false)
    {
    }
    qsizetype longest() const { return std::max({ utf8.size(), utf16le.size(), qsizetype(1) }); }

    QString text;
    qint64 sizelimit = std::numeric_limits<qint64>::max(); // for files the walk has not looked at
    bool asBytes;
    bool localeIsUtf8;
    ByteFinder utf8, utf16le, utf16be;
};

// Whether one file holds the text, as FileContainsText would answer, read a piece at a time
// into a buffer of its own: one matcher for each thread of a search.
class FileMatcher
{
public:
    explicit FileMatcher(const Needle &needle)
        : m_needle(needle)
        , m_buffer(size_t(TextSearch::kPieceBytes + needle.longest()))
    {
    }

    // examined: the file is a regular one within the limit, for a file the walk has not looked at;
    // large: it is larger than a piece, set once it is open.
    bool contains(int folderFd, const char *name, const std::atomic<bool> &stopped, bool *examined = nullptr,
        const std::function<void()> &large = {})
    {
        FileContent::FileReader file(folderFd, name);
        if (!file.isOpen() || (examined && file.size() > m_needle.sizelimit))
            return false;
        if (examined)
            *examined = true;
        if (file.size() <= 0 || m_needle.text.isEmpty())
            return false;
        if (large && file.size() > TextSearch::kPieceBytes)
            large();
        char *buffer = m_buffer.data();
        qsizetype have = file.read(buffer, TextSearch::kPieceBytes);
        if (have <= 0)
            return false;
        const Detected found = detect(reinterpret_cast<const uchar *>(buffer), have);
        const ByteFinder *finder = nullptr;
        bool pairs = false; // UTF-16: a hit must begin on a unit
        if (m_needle.asBytes) {
            if (found.encoding == Encoding::Utf8 || (found.encoding == Encoding::Locale && m_needle.localeIsUtf8)) {
                finder = &m_needle.utf8;
            } else if (found.encoding == Encoding::Utf16LE || found.encoding == Encoding::Utf16BE) {
                finder = found.encoding == Encoding::Utf16LE ? &m_needle.utf16le : &m_needle.utf16be;
                pairs = true;
            }
        }
        if (!finder)
            return decodedContains(file, have, found);

        // Each piece is searched with the last bytes of the one before it in front, so that an
        // occurrence across two pieces is found; offset is where the buffer's first byte is in the file.
        const qsizetype overlap = finder->size() - 1;
        qint64 offset = 0;
        qsizetype from = found.bom;
        while (true) {
            const std::string_view piece(buffer, size_t(have));
            for (qsizetype at = finder->find(piece, from); at >= 0; at = finder->find(piece, at + 1)) {
                if (!pairs || (offset + at - found.bom) % 2 == 0)
                    return true;
            }
            if (stopped.load(std::memory_order_relaxed))
                return false;
            const qsizetype kept = std::min(overlap, have - from);
            std::memmove(buffer, buffer + have - kept, size_t(kept));
            offset += have - kept;
            const qsizetype more = file.read(buffer + kept, TextSearch::kPieceBytes);
            if (more <= 0)
                return false;
            have = kept + more;
            from = 0;
        }
    }

private:
    // A text that cannot be looked for as bytes, or a file in a character set other than
    // UTF-8 without a mark: the whole file decoded, as FileContainsText does.
    bool decodedContains(FileContent::FileReader &file, qsizetype have, const Detected &found)
    {
        const qsizetype head = have - found.bom;
        QByteArray bytes(qsizetype(file.size()) - found.bom, Qt::Uninitialized);
        std::memcpy(bytes.data(), m_buffer.data() + found.bom, size_t(head));
        const qsizetype rest = file.read(bytes.data() + head, bytes.size() - head);
        bytes.truncate(head + rest);
        return decodeBody(found.encoding, bytes).indexOf(m_needle.text, 0, Qt::CaseSensitive) >= 0;
    }

    const Needle &m_needle;
    std::vector<char> m_buffer;
};

// A folder that files to be searched lie in, held open until the last of them is searched. A
// borrowed one is the walk's own descriptor, good only while the walk is in that folder.
struct OpenFolder
{
    OpenFolder(int fd, QString text, std::atomic<int> *held)
        : fd(fd)
        , text(std::move(text))
        , held(held)
    {
        if (held)
            ++*held;
    }
    ~OpenFolder()
    {
        if (held) {
            DirectoryReader::closeFolder(fd);
            --*held;
        }
    }
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;
    bool borrowed() const { return !held; }
    int fd;
    QString text; // as reported, ending in "/"
    std::atomic<int> *held; // the count of folders held open, for one that is
};

struct FileWork
{
    std::shared_ptr<OpenFolder> folder;
    QByteArray name; // the raw bytes
    QString shownName;
    bool unseen = false; // the walk has not looked at it: its type and size are checked as it is read
};

using FoundFn = std::function<void(const QString &filename, const QString &location)>;
using ExaminingFn = std::function<void(const QString &path)>;

} // namespace

// Searches the files the walk hands it on threads of its own, each with its own buffers, and
// reports the hits in the order the files were handed over, holding a later one back until
// every earlier file is done. Files go to the threads in batches, since waking a thread costs
// as much as reading a small file; a thread that meets a large file while others wait gives
// the rest of its batch back, so that large files are read side by side. Without threads it
// searches each file as it is handed over.
class SearchPool
{
public:
    SearchPool(int threads, const Needle &needle, const std::atomic<bool> &stopped, const FoundFn &found,
        const ExaminingFn &examining, std::chrono::milliseconds examiningEvery = {})
        : m_needle(needle)
        , m_stopped(stopped)
        , m_found(found)
        , m_examining(examining)
        , m_examiningEvery(examiningEvery)
        , m_inline(needle)
        , m_slots(threads > 0 ? kInFlight : 0)
    {
        // A quarter of what the process may hold open, so that the walk, the threads' files and
        // the rest of the program always find a descriptor.
        m_heldFoldersAtMost = std::clamp(Process::openFileLimit() / 4 - threads - 8, 0, 4096);
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    ~SearchPool()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closing = true;
        }
        m_wakeWorkers.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }

    bool threaded() const { return !m_threads.empty() && m_heldFoldersAtMost > 0; }

    // The folder the walk is in (dirFd), for its files that are handed over. Held open while
    // they wait, but never too many at once: a tree of a file in each folder would otherwise
    // run out of descriptors. Without threads, or when no descriptor is left, it is the walk's
    // own, and its files are searched as they are handed over.
    std::shared_ptr<OpenFolder> holdFolder(int dirFd, QString text)
    {
        if (!threaded())
            return std::make_shared<OpenFolder>(dirFd, std::move(text), nullptr);
        if (m_heldFolders.load() >= m_heldFoldersAtMost) {
            handOver();
            std::unique_lock lock(m_mutex);
            while (m_heldFolders.load() >= m_heldFoldersAtMost && !stopped())
                m_wakeWalker.wait_for(lock, std::chrono::milliseconds(1));
        }
        const int fd = DirectoryReader::openFolderAt(dirFd, ".", false);
        if (fd < 0)
            return std::make_shared<OpenFolder>(dirFd, std::move(text), nullptr);
        return std::make_shared<OpenFolder>(fd, std::move(text), &m_heldFolders);
    }

    // bytes: the file's size, 0 for an unseen one. May wait while too many files are being
    // searched or held back; false once stopped.
    bool add(FileWork work, qint64 bytes)
    {
        if (m_threads.empty() || work.folder->borrowed()) {
            // Searched here and now, after every file handed over before it, so the order holds.
            if (!m_threads.empty())
                drain();
            if (stopped())
                return false;
            if (!work.unseen)
                tellExamining(work);
            bool examined = false;
            const bool hit = m_inline.contains(
                work.folder->fd, work.name.constData(), m_stopped, work.unseen ? &examined : nullptr);
            if (work.unseen && examined && !stopped())
                tellExamining(work);
            if (hit && !stopped() && m_found)
                m_found(work.shownName, work.folder->text);
            return !stopped();
        }
        m_batch.push_back(std::move(work));
        m_batchBytes += bytes;
        if (m_batch.size() >= kBatchFiles || m_batchBytes >= kBatchBytes)
            return handOver();
        return !stopped();
    }

    // Waits until every file handed over is searched and reported, or the search is stopped.
    void finish()
    {
        if (!m_threads.empty())
            drain();
    }

private:
    static constexpr quint64 kInFlight = 256; // batches
    static constexpr size_t kBatchFiles = 32;
    static constexpr qint64 kBatchBytes = 1 << 20;

    using Batch = std::vector<FileWork>;
    enum Verdict : char { Passed = 0, Examined = 1, Hit = 2 };
    struct Queued
    {
        quint64 number;
        size_t first; // where its files begin in their batch: a batch given back goes on in parts
        Batch files;
    };
    struct Slot
    {
        size_t left = 0; // files not yet searched
        Batch files; // the files that are reported, at their place in the batch
        std::vector<char> verdicts;
    };

    bool stopped() const { return m_stopped.load(std::memory_order_relaxed); }

    // Called one at a time (under the lock, or by the walk once every earlier file is reported).
    // Only now and then when asked: the path is made only for the files that are told.
    void tellExamining(const FileWork &file)
    {
        if (!m_examining)
            return;
        if (m_examiningEvery.count() > 0) {
            const auto now = std::chrono::steady_clock::now();
            if (now - m_lastExamining < m_examiningEvery)
                return;
            m_lastExamining = now;
        }
        m_examining(file.folder->text + file.shownName);
    }

    void drain()
    {
        if (!handOver())
            return;
        std::unique_lock lock(m_mutex);
        while (m_reported < m_handedOut && !stopped())
            m_wakeWalker.wait_for(lock, std::chrono::milliseconds(10));
    }

    bool handOver()
    {
        if (m_batch.empty())
            return !stopped();
        std::unique_lock lock(m_mutex);
        while (m_handedOut - m_reported >= kInFlight) {
            if (stopped())
                return false;
            m_wakeWalker.wait_for(lock, std::chrono::milliseconds(10));
        }
        Slot &slot = m_slots[m_handedOut % kInFlight];
        slot.left = m_batch.size();
        slot.files.resize(m_batch.size());
        slot.verdicts.assign(m_batch.size(), Passed);
        m_queue.push_back({ m_handedOut++, 0, std::move(m_batch) });
        m_batch.clear();
        m_batchBytes = 0;
        const bool wake = m_waiting > 0;
        lock.unlock();
        if (wake)
            m_wakeWorkers.notify_one();
        return !stopped();
    }

    void work()
    {
        FileMatcher matcher(m_needle);
        std::unique_lock lock(m_mutex);
        while (true) {
            ++m_waiting;
            m_wakeWorkers.wait(lock, [&] { return m_closing || !m_queue.empty(); });
            --m_waiting;
            if (m_queue.empty())
                return;
            Queued next = std::move(m_queue.front());
            m_queue.pop_front();
            lock.unlock();
            std::vector<char> verdicts(next.files.size(), Passed);
            for (size_t i = 0; i < next.files.size(); ++i) {
                if (stopped())
                    break;
                FileWork &file = next.files[i];
                bool examined = false;
                // A large file while other threads wait: the files after it go back to them.
                const auto giveBackTheRest = [&] {
                    if (i + 1 >= next.files.size())
                        return;
                    std::lock_guard give(m_mutex);
                    if (m_waiting == 0)
                        return;
                    Batch rest(std::make_move_iterator(next.files.begin() + qsizetype(i) + 1),
                        std::make_move_iterator(next.files.end()));
                    m_queue.push_front({ next.number, next.first + i + 1, std::move(rest) });
                    next.files.resize(i + 1);
                    verdicts.resize(i + 1);
                    m_wakeWorkers.notify_one();
                };
                const bool hit = matcher.contains(file.folder->fd, file.name.constData(), m_stopped,
                    file.unseen ? &examined : nullptr, giveBackTheRest);
                verdicts[i] = char((hit ? Hit : Passed) | (!file.unseen || examined ? Examined : Passed));
            }
            lock.lock();
            Slot &slot = m_slots[next.number % kInFlight];
            for (size_t i = 0; i < next.files.size(); ++i) {
                // What is neither reported nor named lets its folder go now.
                if (verdicts[i] != Passed)
                    slot.files[next.first + i] = std::move(next.files[i]);
                slot.verdicts[next.first + i] = verdicts[i];
            }
            slot.left -= next.files.size();
            next.files.clear();
            reportReady();
        }
    }

    // Called with the lock held: reports every finished batch that no earlier one still holds back.
    void reportReady()
    {
        bool advanced = false;
        while (m_reported < m_handedOut) {
            Slot &slot = m_slots[m_reported % kInFlight];
            if (slot.left > 0)
                break;
            for (size_t i = 0; i < slot.files.size(); ++i) {
                if (stopped())
                    break;
                const FileWork &file = slot.files[i];
                if (slot.verdicts[i] & Examined)
                    tellExamining(file);
                if ((slot.verdicts[i] & Hit) && !stopped() && m_found)
                    m_found(file.shownName, file.folder->text);
            }
            slot = Slot();
            ++m_reported;
            advanced = true;
        }
        if (advanced)
            m_wakeWalker.notify_one();
    }

    const Needle &m_needle;
    const std::atomic<bool> &m_stopped;
    const FoundFn &m_found;
    const ExaminingFn &m_examining;
    const std::chrono::milliseconds m_examiningEvery;
    std::chrono::steady_clock::time_point m_lastExamining {};
    FileMatcher m_inline;
    std::atomic<int> m_heldFolders { 0 };
    int m_heldFoldersAtMost = 0;
    Batch m_batch; // the walk's, not yet handed over
    qint64 m_batchBytes = 0;
    std::mutex m_mutex;
    std::condition_variable m_wakeWorkers;
    std::condition_variable m_wakeWalker;
    std::deque<Queued> m_queue;
    std::vector<Slot> m_slots; // by number modulo kInFlight
    quint64 m_handedOut = 0;
    quint64 m_reported = 0;
    int m_waiting = 0; // threads waiting for a batch
    bool m_closing = false;
    std::vector<std::thread> m_threads;
};

QStringList splitExtensionList(const QString &text)
{
    QStringList items;
    // The text ends at its first NUL, as a C string would.
    const qsizetype nul = text.indexOf(QChar(0));
    const qsizetype n = nul < 0 ? text.size() : nul;
    qsizetype p = 0;
    while (p < n && isBlank(text.at(p)))
        ++p;
    while (p < n) {
        QString item;
        if (text.at(p) == QLatin1Char('"')) {
            ++p;
            while (p < n) {
                if (text.at(p) == QLatin1Char('"')) {
                    if (p + 1 < n && text.at(p + 1) == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text.at(p++);
            }
        } else {
            const qsizetype start = p;
            while (p < n && text.at(p) != QLatin1Char('|') && text.at(p).unicode() > 0x0020)
                ++p;
            item = text.mid(start, p - start);
        }
        items << item;
        while (p < n && isBlank(text.at(p)))
            ++p;
        if (p < n && text.at(p) == QLatin1Char('|')) {
            if (p == n - 1)
                items << QString();
            ++p;
            while (p < n && isBlank(text.at(p)))
                ++p;
        }
    }
    return items;
}

bool parseSizeLimit(const QString &text, qint64 &bytes)
{
    bool ok = false;
    double megabytes = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        megabytes = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || std::isnan(megabytes))
        return false;
    const double value = std::trunc(megabytes * 1048576.0);
    if (value >= double(std::numeric_limits<qint64>::max()))
        bytes = std::numeric_limits<qint64>::max();
    else if (value <= double(std::numeric_limits<qint64>::min()))
        bytes = std::numeric_limits<qint64>::min();
    else
        bytes = qint64(value);
    return true;
}

QString sizeLimitError(const QString &text)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

qint64 FileContainsText(const QString &text, const QString &path)
{
    if (text.isEmpty())
        return 0;
    const FileContent::MappedFile file(DirectoryReader::kWorkingFolder, FileName::encode(path).constData());
    if (!file.data())
        return 0;
    return searchMapped(text, file.data(), file.size());
}

TextSearch::TextSearch(QString folder, QString text, QString extensionList, qint64 sizelimit)
    : m_folder(std::move(folder))
    , m_text(std::move(text))
    , m_extensionList(std::move(extensionList))
    , m_sizelimit(sizelimit)
{
}

QString TextSearch::examiningText(const QString &path)
{
    return QStringLiteral("当前搜索的文件：") + NameDisplay::shown(path);
}

QString TextSearch::doneText(qsizetype results)
{
    return QStringLiteral("共有") + QString::number(results) + QStringLiteral("个文件符合条件！");
}

QString TextSearch::stoppedText(qsizetype results)
{
    return QStringLiteral("已停止，找到%1个文件。").arg(results);
}

int TextSearch::threadsToUse() const
{
    if (m_threads > 0)
        return m_threads;
    return std::max(1, QThread::idealThreadCount());
}

void TextSearch::run()
{
    Needle needle(m_text);
    needle.sizelimit = m_sizelimit;
    const int threads = threadsToUse();
    // One thread searches the files itself, as it walks; more walk on this one and search on the others.
    SearchPool pool(
        threads > 1 ? threads : 0, needle, m_stopped, m_callbacks.found, m_callbacks.examining, m_examiningEvery);
    for (const QString &extension : splitExtensionList(m_extensionList)) {
        if (stopped())
            break;
        QByteArray path = FileName::encode(m_folder);
        if (!path.endsWith('/'))
            path += '/';
        searchTree(pool, path, QStringLiteral("*") + extension);
    }
    pool.finish();
}

void TextSearch::SearchFolder(const QString &folder, const QString &text, const QString &extension)
{
    QByteArray path = FileName::encode(folder);
    if (!path.endsWith('/'))
        path += '/';
    Needle needle(text);
    needle.sizelimit = m_sizelimit;
    SearchPool pool(0, needle, m_stopped, m_callbacks.found, m_callbacks.examining, m_examiningEvery);
    searchTree(pool, path, QStringLiteral("*") + extension);
}

// Only regular files are read (a pipe or device would block or never end);
// folders are entered only when they are real folders on the same file system
// and not one of their own ancestors, so links and mounts never lead the walk
// elsewhere or round in a circle. Each folder is opened relative to its parent
// and the walk keeps its own stack: any depth, any length of path.
void TextSearch::searchTree(SearchPool &pool, const QByteArray &root, const QString &pattern)
{
    FolderStack folders;
    if (!folders.openRoot(std::string_view(root.constData(), size_t(root.size()))))
        return;
    const quint64 device = folders.device();
    folders.walk(
        [&] {
            QByteArray path = QByteArray::fromStdString(folders.path());
            if (!path.endsWith('/'))
                path += '/';
            return searchFolder(pool, folders.fd(), path, pattern, device);
        },
        [this] { return stopped(); });
}

// Hands the matching files of one open folder to the pool, in the order the folder lists
// them; gives its sub-folders in that order.
std::vector<std::string> TextSearch::searchFolder(
    SearchPool &pool, int dirFd, const QByteArray &folder, const QString &pattern, quint64 device)
{
    std::vector<std::string> subfolders;
    std::shared_ptr<OpenFolder> open;
    bool stop = false;
    DirectoryReader::readAt(dirFd, DirectoryReader::IdentifyFolders, [&](const DirectoryReader::Entry &entry) {
        if (stop)
            return;
        if (entry.type == DirectoryEntry::Type::Folder) {
            if (entry.statted && entry.device == device)
                subfolders.emplace_back(entry.name, entry.size);
            return;
        }
        const QString name = FileName::decode(QByteArray::fromRawData(entry.name, qsizetype(entry.size)));
        if (!FileName::matchesWildcard(name, pattern))
            return;
        if (stopped()) {
            stop = true;
            return;
        }
        // The pool may search these files after the walk has left the folder.
        if (!open)
            open = pool.holdFolder(dirFd, FileName::decode(folder));
        // A file the folder lists as regular is looked at by the thread that reads it (its
        // size against the limit, and it is named as examined then, in the walk's order): a
        // look here costs the walk, which feeds every thread, as much as reading a small file.
        if (entry.regular && !open->borrowed()) {
            if (!pool.add({ open, QByteArray(entry.name, qsizetype(entry.size)), name, true }, 0))
                stop = true;
            return;
        }
        // A link counts as the file it points to; a link to a folder is neither searched nor entered,
        // and only regular files are read.
        const DirectoryReader::EntryStat st = DirectoryReader::statAt(dirFd, entry.name, true);
        if (st.kind != DirectoryReader::EntryStat::Kind::File || st.size > m_sizelimit)
            return;
        if (!pool.add({ open, QByteArray(entry.name, qsizetype(entry.size)), name }, st.size))
            stop = true;
    });
    return subfolders;
}
