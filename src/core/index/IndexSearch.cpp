#include "core/index/IndexSearch.h"
#include "core/namespace/FileName.h"

#include "core/index/IndexFormat.h"
#include "core/index/IndexGrams.h"
#include "core/search/ByteSearch.h"
#include "core/system/FileContent.h"
#include "core/system/LocaleCharset.h"
#include "core/system/VolumeList.h"

#include "core/system/WorkerThreads.h"

#include <QStringDecoder>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Where a line's "//" begins in [from, to), -1 when it has none.
qsizetype findMark(std::string_view text, qsizetype from, qsizetype to)
{
    static const ByteFinder mark(std::string_view("//"), false);
    return mark.find(text.substr(0, size_t(to)), from);
}

// The lines of an index text: where each begins, and where the name of the last
// folder of its path begins. Only that name and the file names after it can give a
// result, so a search reads nothing else of a line, and never looks for its ends.
struct IndexLines
{
    static constexpr quint32 kNoMark = 0xFFFFFFFF;

    std::vector<qsizetype> starts; // one for each line, and the text's size after them
    std::vector<quint32> lastFolder; // from the line's start; kNoMark for a line without "//"

    qsizetype count() const { return qsizetype(lastFolder.size()); }
    // The end of line i: its LF, or the end of the text.
    qsizetype end(std::string_view text, qsizetype i) const
    {
        const qsizetype next = starts[size_t(i + 1)];
        return next > starts[size_t(i)] && text[size_t(next - 1)] == '\n' ? next - 1 : next;
    }

    static std::shared_ptr<const IndexLines> build(std::string_view text)
    {
        auto lines = std::make_shared<IndexLines>();
        const qsizetype n = qsizetype(text.size());
        for (qsizetype at = 0; at < n;) {
            const void *lf = std::memchr(text.data() + at, '\n', size_t(n - at));
            const qsizetype end = lf ? qsizetype(static_cast<const char *>(lf) - text.data()) : n;
            const qsizetype mark = findMark(text, at, end);
            quint32 folder = kNoMark;
            if (mark >= 0 && mark - at < qsizetype(kNoMark)) {
                const void *slash = mark > at ? ::memrchr(text.data() + at, '/', size_t(mark - at)) : nullptr;
                folder = slash ? quint32(static_cast<const char *>(slash) - text.data() + 1 - at) : 0;
            }
            lines->starts.push_back(at);
            lines->lastFolder.push_back(folder);
            at = lf ? end + 1 : n;
        }
        lines->starts.push_back(n);
        return lines;
    }
};

// An index file read into this process's own memory. Another program may shorten,
// rewrite or remove the file at any moment: a mapping of it would fault on every
// page cut off, during the search or later when a result that points into it is
// shown. A copy never changes under the search or under the results. Only this
// user's own file is read, and of it only the lines its volume's writer can have
// written.
class IndexCopy
{
public:
    IndexCopy(const QString &path, std::string_view mountPoint, std::vector<std::string> deeperMounts)
        : m_copy(FileName::encode(path), FileContent::Taken::OwnFile)
        , m_deeperMounts(std::move(deeperMounts))
    {
        if (m_copy.data())
            m_size = KeepLinesOfVolume(m_copy.data(), m_copy.size(), mountPoint, m_deeperMounts);
        if (m_size == 0)
            m_copy.release();
    }
    IndexCopy(const IndexCopy &) = delete;
    IndexCopy &operator=(const IndexCopy &) = delete;

    std::string_view text() const
    {
        return m_copy.data() ? std::string_view(m_copy.data(), m_size) : std::string_view();
    }

    // Whether identity describes the very file this copy was made of, unchanged.
    bool isOf(const FileContent::Identity &identity) const { return m_copy.data() && identity == m_copy.identity(); }
    // The mount points below its own whose lines were dropped: a mount since changes what is kept.
    const std::vector<std::string> &deeperMounts() const { return m_deeperMounts; }

    // The trigram filter of the text, once a worker has made it; null until then.
    std::shared_ptr<const IndexGrams> grams() const
    {
        const std::lock_guard lock(m_gramsMutex);
        return m_grams;
    }
    void setGrams(std::shared_ptr<const IndexGrams> grams) const
    {
        const std::lock_guard lock(m_gramsMutex);
        m_grams = std::move(grams);
    }

    // Where each line and the last folder name of its path begin: made once, by the
    // first search or the worker that holds the index, whichever comes first.
    std::shared_ptr<const IndexLines> lines() const
    {
        const std::lock_guard lock(m_linesMutex);
        if (!m_lines)
            m_lines = IndexLines::build(text());
        return m_lines;
    }

private:
    FileContent::PageCopy m_copy;
    std::vector<std::string> m_deeperMounts;
    size_t m_size = 0;
    mutable std::mutex m_gramsMutex;
    mutable std::shared_ptr<const IndexGrams> m_grams;
    mutable std::mutex m_linesMutex;
    mutable std::shared_ptr<const IndexLines> m_lines;
};

// The copy of an index file, kept from one search to the next while the file is
// the same: a new index is a new file renamed into place, so its identity changes.
// The next search of an unchanged volume reads nothing. The file's name stands for
// its mount point, so the lines kept of it are those of the same volume.
// The mount points strictly below root (bytes, no final "/"), as the system has them now.
std::vector<std::string> mountsBelow(std::string_view root)
{
    std::vector<std::string> below;
    for (const MountEntry &entry : VolumeList::mountTable()) {
        QByteArray bytes = FileName::encode(entry.mountPoint);
        while (bytes.size() > 1 && bytes.endsWith('/'))
            bytes.chop(1);
        const std::string_view mount(bytes.constData(), size_t(bytes.size()));
        const bool under = root == "/"
            ? mount.size() > 1
            : mount.size() > root.size() && mount.substr(0, root.size()) == root && mount[root.size()] == '/';
        if (under)
            below.emplace_back(mount);
    }
    std::sort(below.begin(), below.end());
    below.erase(std::unique(below.begin(), below.end()), below.end());
    return below;
}

std::shared_ptr<const IndexCopy> readIndex(const QString &path, std::string_view mountPoint)
{
    static std::mutex mutex;
    static std::map<QString, std::shared_ptr<const IndexCopy>> copies;
    FileContent::Identity st;
    const bool exists = FileContent::identify(FileName::encode(path), st, FileContent::Taken::OwnFile);
    std::vector<std::string> deeper = mountsBelow(mountPoint);
    const std::lock_guard<std::mutex> lock(mutex);
    auto it = copies.find(path);
    if (it != copies.end() && exists && it->second->isOf(st) && it->second->deeperMounts() == deeper)
        return it->second;
    auto copy = std::make_shared<const IndexCopy>(path, mountPoint, std::move(deeper));
    if (copy->text().empty()) {
        if (it != copies.end())
            copies.erase(it);
    } else {
        copies[path] = copy;
    }
    return copy;
}

// The mount point as the index's lines begin with it: its bytes, no final "/".
QByteArray mountPointBytes(const QString &mountPoint)
{
    QByteArray bytes = FileName::encode(mountPoint);
    while (bytes.size() > 1 && bytes.endsWith('/'))
        bytes.chop(1);
    return bytes;
}

// An index text in a character set other than UTF-8, decoded for the search. "/"
// and LF are never part of another character's bytes in such a set, so each piece
// between them is decoded on its own: every separator of the decoded text is one of
// the bytes, and the bounds of a hit, which lie at separators, lead back to the bytes
// of the names.
class DecodedIndex
{
public:
    DecodedIndex(QByteArray bytes, const QByteArray &codeset)
        : m_bytes(std::move(bytes))
    {
        QStringDecoder decoder(codeset.constData(), QStringConverter::Flag::Stateless);
        if (!decoder.isValid())
            decoder = QStringDecoder(QStringDecoder::System, QStringConverter::Flag::Stateless);
        const char *data = m_bytes.constData();
        const qsizetype size = m_bytes.size();
        m_text.resize(size_t(decoder.requiredSpace(size)) + 1);
        qsizetype out = 0;
        auto decode = [&](qsizetype from, qsizetype to) {
            const qsizetype room = decoder.requiredSpace(to - from);
            if (out + room + 1 > qsizetype(m_text.size()))
                m_text.resize(size_t(out + room + 1) * 2);
            QChar *begin = reinterpret_cast<QChar *>(m_text.data() + out);
            out += decoder.appendToBuffer(begin, QByteArrayView(data + from, to - from)) - begin;
        };
        qsizetype piece = 0;
        for (qsizetype at = 0; at < size; ++at) {
            if (data[at] != '/' && data[at] != '\n')
                continue;
            decode(piece, at);
            m_separators.push_back({ out, at });
            m_text[size_t(out++)] = char16_t(data[at]);
            piece = at + 1;
        }
        decode(piece, size);
        m_text.resize(size_t(out));
    }

    std::u16string_view text() const { return m_text; }
    std::string_view bytes() const { return std::string_view(m_bytes.constData(), size_t(m_bytes.size())); }

    // The bytes a piece of text() decodes from; a piece that lies elsewhere (the "/"
    // of the root) is its own ASCII.
    std::string_view bytesOf(std::u16string_view text, std::u16string_view piece) const
    {
        if (piece.data() < text.data() || piece.data() > text.data() + text.size())
            return piece == u"/" ? std::string_view("/") : std::string_view();
        const qsizetype from = byteAt(qsizetype(piece.data() - text.data()));
        const qsizetype to = byteAt(qsizetype(piece.data() - text.data()) + qsizetype(piece.size()));
        return bytes().substr(size_t(from), size_t(to - from));
    }

private:
    struct Separator
    {
        qsizetype text;
        qsizetype byte;
    };

    // Where a position at a separator, just after one, or at an end of the text lies in the bytes.
    qsizetype byteAt(qsizetype position) const
    {
        const auto at = std::lower_bound(m_separators.begin(), m_separators.end(), position,
            [](const Separator &s, qsizetype p) { return s.text < p; });
        if (at != m_separators.end() && at->text == position)
            return at->byte;
        if (at != m_separators.begin() && (at - 1)->text == position - 1)
            return (at - 1)->byte + 1;
        return position <= 0 ? 0 : m_bytes.size();
    }

    QByteArray m_bytes;
    std::u16string m_text;
    std::vector<Separator> m_separators;
};

} // namespace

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

    qsizetype find(qsizetype from, qsizetype limit)
    {
        const qsizetype h = find(from);
        return h >= 0 && h + qsizetype(m_query.size()) <= limit ? h : -1;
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
    // The same for a match that ends by limit.
    qsizetype find(qsizetype from, qsizetype limit) const
    {
        return m_finder.find(m_text.substr(0, size_t(limit)), from);
    }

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

qsizetype findMark(std::u16string_view text, qsizetype from, qsizetype to)
{
    for (qsizetype s = from; s + 1 < to; ++s) {
        if (text[size_t(s)] == u'/' && text[size_t(s + 1)] == u'/')
            return s;
    }
    return -1;
}

template <typename C, typename OnHit>
qsizetype searchIndexText(std::basic_string_view<C> text, std::basic_string_view<C> query, bool caseSensitive,
    OnHit &&onHit, const IndexGrams::Runs *runs = nullptr)
{
    const C slash = C('/');
    const C lf = C('\n');
    // Names never hold a line end, so a query with one finds nothing.
    if (query.empty() || query.find(lf) != std::basic_string_view<C>::npos)
        return 0;
    // Folding changes only a–z, so a query without letters matches the text as it is.
    const bool hasLetters = std::any_of(
        query.begin(), query.end(), [](C c) { return (c >= C('a') && c <= C('z')) || (c >= C('A') && c <= C('Z')); });
    typename FinderFor<C>::type whole(text, query, !caseSensitive && hasLetters);
    // With runs, only they are searched: each is whole lines, so the hits there are all
    // the text has, and in its order.
    struct RunFinder
    {
        typename FinderFor<C>::type &finder;
        const IndexGrams::Runs *runs;
        size_t run = 0;
        qsizetype find(qsizetype from)
        {
            if (!runs)
                return finder.find(from);
            for (; run < runs->size(); ++run) {
                const auto [start, end] = (*runs)[run];
                const qsizetype h = finder.find(std::max(from, start), end);
                if (h >= 0)
                    return h;
            }
            return -1;
        }
    } finder { whole, runs };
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
    const std::atomic_bool *stop, const IndexGrams::Runs *runs = nullptr)
{
    static const C root[] = { C('/') };
    qsizetype results = 0;
    bool going = true;
    searchIndexText(
        text, query, caseSensitive,
        [&](const IndexHit &hit) {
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
        },
        runs);
    return going ? results : -results - 1;
}

// Rows handed over in batches, each within reach of where its view of the text begins:
// the first few at once, so that a screenful comes before the rest is found.
class RowBatcher
{
public:
    RowBatcher(const SharedText &text, const IndexRowSink &found)
        : m_text(text)
        , m_found(found)
    {
    }

    // The result whose line and name begin there, as positions in the text. False once
    // found asked to stop.
    bool add(qsizetype lineStart, qsizetype nameStart)
    {
        if (m_rows && nameStart - m_base > qsizetype(kReach) && !flush())
            return false;
        if (!m_rows) {
            m_base = lineStart;
            m_rows = std::make_shared<IndexRows>();
            m_rows->text = { m_text.keeper, m_text.text.substr(size_t(lineStart)) };
        }
        m_rows->rows.push_back({ quint32(lineStart - m_base), quint32(nameStart - m_base) });
        return qsizetype(m_rows->rows.size()) < m_batch || flush();
    }

    bool flush()
    {
        if (!m_rows)
            return true;
        m_batch = 65536;
        return m_found(std::exchange(m_rows, nullptr));
    }

private:
    static constexpr quint32 kReach = 0xFFFFFFFF;
    SharedText m_text;
    const IndexRowSink &m_found;
    std::shared_ptr<IndexRows> m_rows;
    qsizetype m_base = 0;
    qsizetype m_batch = 128;
};

struct LineRange
{
    qsizetype first; // lines [first, last)
    qsizetype last;
};

// The lines one task searches, and where its view of the text begins.
struct Piece
{
    std::vector<LineRange> ranges;
    qsizetype base = 0;
};

// The lines to search cut into pieces of about target bytes (the first of about
// firstTarget), each reaching no further than 4 GB from its start, as rows count.
std::vector<Piece> planPieces(
    const IndexLines &lines, const std::vector<LineRange> &spans, qsizetype target, qsizetype firstTarget)
{
    constexpr qsizetype kReach = qsizetype(1) << 30;
    const auto &starts = lines.starts;
    std::vector<Piece> pieces;
    Piece piece;
    qsizetype bytes = 0;
    qsizetype goal = 0;
    auto close = [&] {
        if (!piece.ranges.empty())
            pieces.push_back(std::move(piece));
        piece = Piece();
        bytes = 0;
    };
    for (const LineRange &span : spans) {
        for (qsizetype a = span.first; a < span.last;) {
            if (piece.ranges.empty()) {
                piece.base = starts[size_t(a)];
                goal = pieces.empty() ? firstTarget : target;
            }
            const auto from = starts.begin() + a + 1;
            const auto to = starts.begin() + span.last + 1;
            qsizetype b = std::lower_bound(from, to, starts[size_t(a)] + goal - bytes) - starts.begin();
            b = std::min(b, span.last);
            // Not past the reach of the piece's start; a line longer than that goes alone.
            const qsizetype reach = (std::upper_bound(from, to, piece.base + kReach) - starts.begin()) - 1;
            if (reach <= a && !piece.ranges.empty()) {
                close();
                continue;
            }
            b = std::max(a + 1, std::min(b, reach));
            piece.ranges.push_back({ a, b });
            bytes += starts[size_t(b)] - starts[size_t(a)];
            a = b;
            if (bytes >= goal || (b == reach && reach < span.last))
                close();
        }
    }
    close();
    return pieces;
}

// One piece's results, by the hit rules of searchIndexText, with the lines known: a hit
// before the name of its line's last folder ends at a "/" of the path and gives nothing,
// so the search goes on from that name, and the line's ends are never looked for.
void searchPiece(std::string_view text, const IndexLines &lines, const Piece &piece, const ByteFinder &finder,
    std::vector<IndexRow> &rows, const std::atomic_bool &halt, const std::atomic_bool *stop)
{
    const qsizetype base = piece.base;
    constexpr qsizetype kReach = 0xFFFFFFFF;
    const auto &starts = lines.starts;
    qsizetype steps = 0;
    for (const LineRange &range : piece.ranges) {
        const std::string_view view = text.substr(0, size_t(starts[size_t(range.last)]));
        qsizetype i = range.first;
        qsizetype pathEnd = -1; // of line i, once a hit there needs it
        for (qsizetype h = finder.find(view, starts[size_t(i)]); h >= 0;) {
            if ((++steps & 255) == 0
                && (halt.load(std::memory_order_relaxed) || (stop && stop->load(std::memory_order_relaxed))))
                return;
            if (h >= starts[size_t(i + 1)]) {
                // Dense hits are on the next line; others anywhere further.
                i = h < starts[size_t(i + 2)]
                    ? i + 1
                    : qsizetype(
                          std::upper_bound(starts.begin() + i + 2, starts.begin() + range.last + 1, h) - starts.begin())
                        - 1;
                pathEnd = -1;
            }
            const quint32 folder = lines.lastFolder[size_t(i)];
            if (folder == IndexLines::kNoMark) {
                h = finder.find(view, starts[size_t(i + 1)]);
                continue;
            }
            const qsizetype lineStart = starts[size_t(i)];
            const qsizetype lastFolder = lineStart + folder;
            if (h < lastFolder) {
                h = finder.find(view, lastFolder);
                continue;
            }
            const qsizetype lineEnd = lines.end(text, i);
            const void *slash = std::memchr(text.data() + h, '/', size_t(lineEnd - h));
            if (!slash) {
                // Nothing after the hit ends a name: the rest of the line gives nothing.
                h = finder.find(view, starts[size_t(i + 1)]);
                continue;
            }
            const qsizetype e = qsizetype(static_cast<const char *>(slash) - text.data());
            // The first "/" from the last folder's name on is the line's "//".
            if (pathEnd < 0)
                pathEnd = qsizetype(
                    static_cast<const char *>(std::memchr(text.data() + lastFolder, '/', size_t(lineEnd - lastFolder)))
                    - text.data());
            qsizetype nameStart = -1;
            qsizetype locationEnd = 0;
            if (e == pathEnd) {
                nameStart = lastFolder;
                locationEnd = std::max(lastFolder, lineStart + 1);
            } else if (e > pathEnd + 1) {
                const void *before = ::memrchr(text.data() + pathEnd + 1, '/', size_t(e - pathEnd - 1));
                nameStart = before ? qsizetype(static_cast<const char *>(before) - text.data()) + 1 : pathEnd + 1;
                locationEnd = pathEnd + 1;
            }
            if (nameStart >= 0 && nameStart - base <= kReach && e - nameStart <= kLongestResultText
                && locationEnd - lineStart <= kLongestResultText)
                rows.push_back({ quint32(lineStart - base), quint32(nameStart - base) });
            h = finder.find(view, e + 1);
        }
    }
}

// The rows of a held index text, searched in pieces at once on the calling thread and
// on helpers; handed to found in order, the first piece's as soon as it is done.
qsizetype searchHeld(const SharedText &shared, const IndexLines &lines, const IndexGrams::Runs *runs,
    std::string_view query, bool caseSensitive, const IndexRowSink &found, const std::atomic_bool *stop)
{
    const std::string_view text = shared.text;
    const bool hasLetters = std::any_of(query.begin(), query.end(), [](char c) {
        const char lower = char(c | 0x20);
        return lower >= 'a' && lower <= 'z';
    });
    const ByteFinder finder(query, !caseSensitive && hasLetters);
    std::vector<LineRange> spans;
    qsizetype bytes = 0;
    const auto &starts = lines.starts;
    if (runs) {
        for (const auto &[start, end] : *runs) {
            const qsizetype first = std::lower_bound(starts.begin(), starts.end() - 1, start) - starts.begin();
            const qsizetype last = std::lower_bound(starts.begin(), starts.end() - 1, end) - starts.begin();
            if (first < last) {
                spans.push_back({ first, last });
                bytes += starts[size_t(last)] - starts[size_t(first)];
            }
        }
    } else if (lines.count() > 0) {
        spans.push_back({ 0, lines.count() });
        bytes = qsizetype(text.size());
    }
    if (spans.empty())
        return 0;
    // A few pieces for each thread, so that one slowed by the machine holds the others
    // up little; none so small that handing it over costs more than searching it.
    const std::size_t threads = std::size_t(std::clamp(QThread::idealThreadCount(), 1, 8));
    const qsizetype target = std::max<qsizetype>(256 * 1024, bytes / qsizetype(threads * 4));
    const std::vector<Piece> pieces = planPieces(lines, spans, target, std::min<qsizetype>(target, 64 * 1024));

    std::atomic_bool halt { false };
    std::vector<std::shared_ptr<IndexRows>> done(pieces.size());
    std::vector<std::atomic_bool> ready(pieces.size());
    std::size_t handed = 0; // pieces
    qsizetype total = 0; // rows
    auto stopped = [&] { return halt.load() || (stop && stop->load()); };
    auto handOver = [&] {
        while (handed < pieces.size() && ready[handed].load(std::memory_order_acquire)) {
            std::shared_ptr<IndexRows> rows = std::move(done[handed++]);
            if (!rows || rows->rows.empty() || stopped())
                continue;
            total += qsizetype(rows->rows.size());
            if (!found(std::move(rows)))
                halt.store(true);
        }
    };
    std::chrono::steady_clock::time_point last;
    WorkerThreads::shareOut(
        WorkerThreads::searchers(), pieces.size(), threads - 1,
        [&](std::size_t k) {
            auto rows = std::make_shared<IndexRows>();
            rows->text = { shared.keeper, text.substr(size_t(pieces[k].base)) };
            // The stop of the search and found's answer both end every piece.
            if (!stopped())
                searchPiece(text, lines, pieces[k], finder, rows->rows, halt, stop);
            done[k] = std::move(rows);
            ready[k].store(true, std::memory_order_release);
        },
        [&] {
            // The first rows at once; later ones now and then, not after every piece.
            const auto now = std::chrono::steady_clock::now();
            if (total == 0 || now - last >= std::chrono::milliseconds(20)) {
                const qsizetype before = total;
                handOver();
                if (total != before)
                    last = now;
            }
        });
    handOver();
    return stopped() ? -total - 1 : total;
}
} // namespace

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

void HoldIndexes(const QString &indexFolder, const QStringList &mountPoints, const std::atomic_bool *stop)
{
    // Only the text of a UTF-8 index is kept; another is decoded anew for each search.
    if (!IndexCodesetIsUtf8())
        return;
    for (const QString &mountPoint : mountPoints) {
        if (stop && stop->load())
            return;
        const QByteArray root = mountPointBytes(mountPoint);
        const auto copy = readIndex(
            IndexFilePath(indexFolder, mountPoint), std::string_view(root.constData(), size_t(root.size())));
        if (copy->text().empty())
            continue;
        copy->lines();
        // A search of three bytes or more then reads only the blocks that can hold it.
        if (!copy->grams())
            copy->setGrams(IndexGrams::build(copy->text(), stop));
    }
}

qsizetype SearchIndexes(const NameQuery &query, const NameResultSink &found, const std::atomic_bool *stop)
{
    qsizetype results = 0;
    SearchIndexRows(
        query,
        [&](std::shared_ptr<const IndexRows> rows) {
            for (qsizetype i = 0; i < qsizetype(rows->rows.size()); ++i) {
                if (stop && stop->load(std::memory_order_relaxed))
                    return false;
                ++results;
                if (!found(rows->location(i), rows->filename(i), &rows->text))
                    return false;
            }
            return true;
        },
        stop);
    return results;
}

std::string_view IndexRows::filename(qsizetype i) const
{
    const std::string_view t = text.text;
    const size_t start = rows[size_t(i)].nameStart;
    // A result's name always ends with a "/".
    const size_t end = t.find('/', start);
    return t.substr(start, (end == std::string_view::npos ? t.size() : end) - start);
}

std::string_view IndexRows::location(qsizetype i) const
{
    const std::string_view t = text.text;
    const IndexRow row = rows[size_t(i)];
    const qsizetype pathEnd = findMark(t, row.lineStart, qsizetype(t.size()));
    if (pathEnd >= 0 && qsizetype(row.nameStart) > pathEnd)
        return t.substr(row.lineStart, size_t(pathEnd + 1 - row.lineStart));
    // A folder's location is its path up to its name; the root of "/" has none, and
    // the "/" its line begins with stands for it.
    return t.substr(row.lineStart, std::max<size_t>(row.nameStart - row.lineStart, 1));
}

qsizetype SearchIndexRows(const NameQuery &query, const IndexRowSink &found, const std::atomic_bool *stop)
{
    if (query.text.isEmpty())
        return 0;
    const QByteArray codeset = query.charset.isEmpty() ? LocaleCharset::processCodeset() : query.charset;
    const bool utf8 = query.charset.isEmpty() ? IndexCodesetIsUtf8() : query.charset.toUpper() == "UTF-8";
    const QByteArray queryBytes = query.text.toUtf8();
    const std::string_view q(queryBytes.constData(), size_t(queryBytes.size()));
    // Names never hold a line end, so a query with one finds nothing.
    if (q.find('\n') != std::string_view::npos)
        return 0;
    qsizetype total = 0;
    for (const QString &mountPoint : query.mountPoints) {
        if (stop && stop->load())
            break;
        const QString path = IndexFilePath(query.indexFolder, mountPoint);
        const QByteArray root = mountPointBytes(mountPoint);
        const std::string_view rootBytes(root.constData(), size_t(root.size()));
        // Both answer -n - 1 when they stopped after n results.
        qsizetype got = 0;
        if (utf8) {
            const auto copy = readIndex(path, rootBytes);
            if (copy->text().empty())
                continue;
            const SharedText shared { copy, copy->text() };
            const auto grams = copy->grams();
            const IndexGrams::Runs runs = grams ? grams->candidates(q, query.caseSensitive) : IndexGrams::Runs();
            got = searchHeld(shared, *copy->lines(), grams ? &runs : nullptr, q, query.caseSensitive, found, stop);
        } else {
            // Bytes of a multi-byte character set may look like ASCII letters or
            // like the query, so the text is searched decoded; the results are the
            // bytes the hits decode from, the names' own.
            QByteArray bytes = FileContent::readWhole(FileName::encode(path), FileContent::Taken::OwnFile);
            bytes.truncate(
                qsizetype(KeepLinesOfVolume(bytes.data(), size_t(bytes.size()), rootBytes, mountsBelow(rootBytes))));
            const auto index = std::make_shared<const DecodedIndex>(std::move(bytes), codeset);
            const SharedText shared { index, index->bytes() };
            const std::u16string_view text = index->text();
            RowBatcher batcher(shared, found);
            bool going = true;
            qsizetype added = 0;
            collectResults<char16_t>(
                text,
                std::u16string_view(reinterpret_cast<const char16_t *>(query.text.utf16()), size_t(query.text.size())),
                query.caseSensitive,
                [&](std::u16string_view location, std::u16string_view filename) {
                    const std::string_view l = index->bytesOf(text, location);
                    const std::string_view f = index->bytesOf(text, filename);
                    if (qsizetype(l.size()) > kLongestResultText || qsizetype(f.size()) > kLongestResultText)
                        return true;
                    // The root of "/" is told by a "/" of its own: its line begins where its empty name does.
                    const char *line = shared.holds(l) ? l.data() : f.data();
                    ++added;
                    going = batcher.add(line - shared.text.data(), f.data() - shared.text.data());
                    return going;
                },
                stop);
            going = going && batcher.flush();
            got = going && !(stop && stop->load()) ? added : -added - 1;
        }
        const bool stopped = got < 0;
        total += stopped ? -got - 1 : got;
        if (stopped || (stop && stop->load()))
            break;
    }
    return total;
}
