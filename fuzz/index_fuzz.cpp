// The index reader and the name search: every hit of a query in an index text is
// what a plain reading of the hit rules gives, in bytes and in UTF-16; the results
// read from an index file, as the window keeps them, are those hits' names, of the
// lines a reader takes.
//
// Input: one byte of options (bit 0: case), the query up to the first NUL (1 to
// 16 bytes), then the index text.
#include "FuzzSupport.h"
#include "PlainIndexHits.h"
#include "core/index/IndexFormat.h"
#include "core/index/IndexSearch.h"
#include "core/search/ResultList.h"

#include <QFile>
#include <cstdint>

namespace {

std::string folded(std::string text)
{
    FoldAsciiCase(text.data(), qsizetype(text.size()));
    return text;
}

std::vector<IndexHit> hitsOf(std::string_view text, std::string_view query, bool caseSensitive)
{
    std::vector<IndexHit> hits;
    SearchIndexText(text, query, caseSensitive, [&](const IndexHit &hit) {
        hits.push_back(hit);
        return true;
    });
    return hits;
}

bool same(const IndexHit &a, const IndexHit &b)
{
    return a.kind == b.kind && a.lineStart == b.lineStart && a.pathEnd == b.pathEnd && a.nameStart == b.nameStart
        && a.nameEnd == b.nameEnd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const bool caseSensitive = data[0] & 1;
    const std::string_view rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    const size_t nul = rest.find('\0');
    if (nul == std::string_view::npos || nul == 0 || nul > 16)
        return 0;
    const std::string query(rest.substr(0, nul));
    const std::string text(rest.substr(nul + 1));

    const std::vector<IndexHit> expected = query.find('\n') != std::string::npos ? std::vector<IndexHit>()
        : caseSensitive                                                          ? PlainHits(text, query)
                        : PlainHits(folded(text), folded(query));
    const std::vector<IndexHit> bytes = hitsOf(text, query, caseSensitive);
    FUZZ_CHECK(bytes.size() == expected.size(), "%zu hits, the rules give %zu", bytes.size(), expected.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        FUZZ_CHECK(same(bytes[i], expected[i]), "hit %zu", i);

    // Each byte as one UTF-16 unit: the same units, the same hits.
    std::u16string wideText(text.begin(), text.end());
    for (char16_t &c : wideText)
        c = char16_t(static_cast<unsigned char>(c));
    std::u16string wideQuery;
    for (char c : query)
        wideQuery.push_back(char16_t(static_cast<unsigned char>(c)));
    size_t next = 0;
    SearchIndexText(wideText, wideQuery, caseSensitive, [&](const IndexHit &hit) {
        FUZZ_CHECK(next < expected.size() && same(hit, expected[next]), "UTF-16 hit %zu", next);
        ++next;
        return true;
    });
    FUZZ_CHECK(next == expected.size(), "%zu UTF-16 hits, the rules give %zu", next, expected.size());

    // The same text as the index file of "/" and of "/m", read and kept as the window
    // keeps it: only the lines that the volume's writer can have written.
    const QString folder = FuzzFolder();
    for (const std::string mountPoint : { "/", "/m" }) {
        const std::string fileText = PlainVolumeLines(text, mountPoint);
        const std::vector<IndexHit> expectedInFile = fileText == text ? expected
            : query.find('\n') != std::string::npos                   ? std::vector<IndexHit>()
            : caseSensitive                                           ? PlainHits(fileText, query)
                                                                      : PlainHits(folded(fileText), folded(query));
        const QString volume = QString::fromStdString(mountPoint);
        if (!SaveIndexFile(IndexFilePath(folder, volume), QByteArray(text.data(), qsizetype(text.size()))))
            std::abort();
        ResultList kept;
        std::vector<std::pair<std::string, std::string>> results;
        SearchIndexes(
            NameQuery { QString::fromUtf8(query.data(), qsizetype(query.size())), caseSensitive, { volume }, folder },
            [&](std::string_view location, std::string_view filename, const SharedText *shared) {
                kept.append(location, filename, shared);
                results.emplace_back(location, filename);
                return true;
            });
        // A query that is not valid UTF-8 reaches the file as QString made it; compare only the plain ones.
        if (QString::fromUtf8(query.data(), qsizetype(query.size())).toUtf8()
            == QByteArray(query.data(), qsizetype(query.size()))) {
            FUZZ_CHECK(results.size() == expectedInFile.size(), "%zu results from the file of %s, the rules give %zu",
                results.size(), mountPoint.c_str(), expectedInFile.size());
            for (size_t i = 0; i < results.size(); ++i) {
                const IndexHit &hit = expectedInFile[i];
                const std::string name = fileText.substr(size_t(hit.nameStart), size_t(hit.nameEnd - hit.nameStart));
                std::string location;
                if (hit.kind == IndexHit::Kind::File)
                    location = fileText.substr(size_t(hit.lineStart), size_t(hit.pathEnd + 1 - hit.lineStart));
                else if (hit.nameStart > hit.lineStart)
                    location = fileText.substr(size_t(hit.lineStart), size_t(hit.nameStart - hit.lineStart));
                else
                    location = "/";
                FUZZ_CHECK(results[i].first == location && results[i].second == name, "result %zu of %s", i,
                    mountPoint.c_str());
            }
        }
        FUZZ_CHECK(kept.size() == qsizetype(results.size()), "kept %lld of %zu", qint64(kept.size()), results.size());
        for (qsizetype i = 0; i < kept.size(); ++i) {
            FUZZ_CHECK(kept.filenameBytes(i) == results[size_t(i)].second, "kept name %lld", qint64(i));
            FUZZ_CHECK(kept.locationBytes(i) == results[size_t(i)].first, "kept location %lld", qint64(i));
        }
    }
    return 0;
}
