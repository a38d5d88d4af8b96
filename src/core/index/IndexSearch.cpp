#include "core/index/IndexSearch.h"
#include "core/namespace/FileName.h"

#include "core/index/IndexFormat.h"
#include "core/index/IndexGrams.h"
#include "core/search/ByteSearch.h"
#include "core/system/FileContent.h"
#include "core/system/LocaleCharset.h"
#include "core/system/VolumeList.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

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

private:
    FileContent::PageCopy m_copy;
    std::vector<std::string> m_deeperMounts;
    size_t m_size = 0;
    mutable std::mutex m_gramsMutex;
    mutable std::shared_ptr<const IndexGrams> m_grams;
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
        // A search of three bytes or more then reads only the blocks that can hold it.
        if (!copy->text().empty() && !copy->grams())
            copy->setGrams(IndexGrams::build(copy->text(), stop));
    }
}

qsizetype SearchIndexes(const NameQuery &query, const NameResultSink &found, const std::atomic_bool *stop)
{
    if (query.text.isEmpty())
        return 0;
    const QByteArray codeset = query.charset.isEmpty() ? LocaleCharset::processCodeset() : query.charset;
    const bool utf8 = query.charset.isEmpty() ? IndexCodesetIsUtf8() : query.charset.toUpper() == "UTF-8";
    const QByteArray queryBytes = query.text.toUtf8();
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
        const QByteArray root = mountPointBytes(mountPoint);
        const std::string_view rootBytes(root.constData(), size_t(root.size()));
        if (utf8) {
            const std::string_view q(queryBytes.constData(), size_t(queryBytes.size()));
            const auto copy = readIndex(path, rootBytes);
            const SharedText shared { copy, copy->text() };
            const auto grams = copy->grams();
            const IndexGrams::Runs runs = grams ? grams->candidates(q, query.caseSensitive) : IndexGrams::Runs();
            add(collectResults<char>(
                shared.text, q, query.caseSensitive,
                [&](std::string_view location, std::string_view filename) {
                    return found(location, filename, &shared);
                },
                stop, grams ? &runs : nullptr));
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
            add(collectResults<char16_t>(
                text,
                std::u16string_view(reinterpret_cast<const char16_t *>(query.text.utf16()), size_t(query.text.size())),
                query.caseSensitive,
                [&](std::u16string_view location, std::u16string_view filename) {
                    const std::string_view l = index->bytesOf(text, location);
                    const std::string_view f = index->bytesOf(text, filename);
                    return found(l, f, &shared);
                },
                stop));
        }
        total += got;
        if (stopped || (stop && stop->load()))
            break;
    }
    return total;
}
