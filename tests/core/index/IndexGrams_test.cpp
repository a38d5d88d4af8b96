#include "core/index/IndexGrams.h"

#include "GeneratedNames.h"
#include "TempTree.h"
#include "core/index/IndexFormat.h"
#include "core/index/IndexSearch.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <string>

namespace {

using Results = std::vector<std::pair<std::string, std::string>>; // location, name

// An index of folders some levels deep, of names made of a few pieces with letters in both
// cases, Chinese in UTF-8 and GBK, separators' neighbours and the generated names' hard cases, so that
// queries made of the same pieces hit often, across block ends too.
std::string generatedIndex(QRandomGenerator &random, int lines)
{
    static const char *const pieces[] = { "Re", "re", "RE", "port", "PORT", "_", ".", " ", "txt", "TXT", "\xe6\x8a\xa5",
        "\xe5\x91\x8a", "\xe9\xa1\xb9", "\xe7\x9b\xae", "a", "A", "z", "9", "%", "|",
        // GBK: 报告, and characters whose second byte is a letter, which a folded query meets too
        "\xb1\xa8\xb8\xe6", "\x81\x52", "\x81\x65", "\xc8\x50", "\x95\x72" };
    auto name = [&] {
        std::string n;
        if (random.bounded(10) == 0) {
            const QByteArray odd = GeneratedNames::random(random, 4).replace('\n', '?');
            return std::string(odd.constData(), size_t(odd.size()));
        }
        for (int k = 1 + int(random.bounded(5)); k > 0; --k)
            n += pieces[random.bounded(int(std::size(pieces)))];
        return n;
    };
    std::vector<std::string> folders { "" };
    std::string text;
    for (int line = 0; line < lines; ++line) {
        const std::string folder = line == 0 ? "" : folders[random.bounded(int(folders.size()))] + "/" + name();
        folders.push_back(folder);
        text += folder + "//";
        for (int f = int(random.bounded(12)); f > 0; --f)
            text += name() + "/";
        text += "\n";
    }
    return text;
}

std::string queryFrom(QRandomGenerator &random, const std::string &text)
{
    // Mostly a piece of the text (which may span separators), its letters' case changed at times.
    std::string q;
    if (random.bounded(5) == 0) {
        for (int k = 1 + int(random.bounded(4)); k > 0; --k)
            q += "aRpE/\xe6\x8a\xa5."[random.bounded(10)];
    } else {
        const size_t at = random.bounded(int(text.size() - 16));
        q = text.substr(at, 1 + random.bounded(12));
    }
    for (char &c : q) {
        if (random.bounded(4) == 0 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
            c ^= 0x20;
    }
    return q;
}

Results plainSearch(const std::string &text, const std::string &query, bool caseSensitive)
{
    Results out;
    SearchIndexText(text, query, caseSensitive, [&](const IndexHit &hit) {
        const size_t locationEnd = hit.kind == IndexHit::Kind::File ? size_t(hit.pathEnd + 1) : size_t(hit.nameStart);
        std::string location = text.substr(size_t(hit.lineStart), locationEnd - size_t(hit.lineStart));
        // The root of "/" has no path of its own: its location is "/".
        out.emplace_back(
            location.empty() ? "/" : location, text.substr(size_t(hit.nameStart), size_t(hit.nameEnd - hit.nameStart)));
        return true;
    });
    return out;
}

} // namespace

// Every hit lies in what the filter lets through; nothing the filter lets through is a
// part line; and a query with a trigram that stands nowhere gets nothing.
TEST(IndexGrams, EveryHitLiesInTheCandidates)
{
    QRandomGenerator random(27);
    const std::string text = generatedIndex(random, 6000);
    ASSERT_GT(text.size(), 100000u) << "several blocks";
    const auto grams = IndexGrams::build(text);
    ASSERT_TRUE(grams);
    for (int round = 0; round < 3000; ++round) {
        const std::string query = queryFrom(random, text);
        const bool caseSensitive = random.bounded(2);
        const IndexGrams::Runs runs = grams->candidates(query, caseSensitive);
        qsizetype last = -1;
        for (const auto &[start, end] : runs) {
            EXPECT_LT(last, start);
            EXPECT_TRUE(start == 0 || text[size_t(start) - 1] == '\n');
            EXPECT_TRUE(size_t(end) == text.size() || text[size_t(end) - 1] == '\n');
            last = end;
        }
        SearchIndexText(text, query, caseSensitive, [&](const IndexHit &hit) {
            const bool inside = std::any_of(runs.begin(), runs.end(),
                [&](const auto &run) { return run.first <= hit.lineStart && hit.nameEnd < run.second; });
            EXPECT_TRUE(inside) << "\"" << query << "\" case " << caseSensitive << " at " << hit.nameStart;
            return inside;
        });
        if (::testing::Test::HasFailure())
            return;
    }
    EXPECT_TRUE(grams->candidates("\xf0\x9f\x98\x80\xf0\x9f\x98\x80", true).empty());
    EXPECT_EQ(grams->candidates("re", false), (IndexGrams::Runs { { 0, qsizetype(text.size()) } }));
    EXPECT_LT(grams->bytes(), text.size());
}

// The name search with the filter (once vindle holds the index) gives exactly what the
// search over the whole text gives, in its order: over generated names and queries, both
// cases, queries of every length. The held text is searched in pieces at once, each its
// rows; the text is large enough to be cut into many (pieces are 256 KB at least), so hits
// by a piece's ends, a filter block's ends and the lines they cut are all met.
TEST(IndexGrams, HeldIndexSearchesFindWhatTheWholeTextDoes)
{
    QRandomGenerator random(2027);
    TempTree tree;
    const std::string written = generatedIndex(random, 50000);
    ASSERT_TRUE(SaveIndexFile(IndexFilePath(tree.root(), "/"), QByteArray(written.data(), qsizetype(written.size()))));
    // The lines the reader keeps of the file, which the whole text's search then reads.
    std::string text = written;
    text.resize(KeepLinesOfVolume(text.data(), text.size(), "/"));
    ASSERT_GT(text.size(), 2500000u) << "many pieces";
    HoldIndexes(tree.root(), { "/" });
    int withHits = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::string query = queryFrom(random, text);
        const bool caseSensitive = random.bounded(2);
        const Results expected = plainSearch(text, query, caseSensitive);
        Results found;
        SearchIndexes(NameQuery { QString::fromStdString(query), caseSensitive, { "/" }, tree.root() },
            [&](std::string_view location, std::string_view filename) {
                found.emplace_back(std::string(location), std::string(filename));
                return true;
            });
        // A query that is not UTF-8 is read as text and searched as its UTF-8.
        if (QString::fromStdString(query).toStdString() != query)
            continue;
        withHits += !expected.empty();
        ASSERT_EQ(found, expected) << "\"" << query << "\" case " << caseSensitive;
    }
    EXPECT_GT(withHits, 300) << "most queries find something";
}
