/*
 * Checks the list that holds search results as rows of location and file name. Rows come in as
 * bytes, as QString text, as pieces of a shared text, as blocks of offsets into such a text, or as
 * another list. Small helpers build a list from plain rows, read it back, and compare addresses to
 * see whether neighbouring rows with an equal location store it once. The tests also follow the
 * details a row is given later, copies that must not change with their original, and how long a
 * shared text is kept alive.
 */
#include "core/namespace/FileName.h"
#include "core/search/ResultList.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

// Owns its bytes, so an expected or read-back row does not depend on the storage of the list it is
// compared with.
struct Row
{
    std::string location;
    std::string filename;
};

// Copies the views the list hands out, so the result stays valid after the list grows or is
// cleared.
std::vector<Row> rowsOf(const ResultList &list)
{
    std::vector<Row> rows;
    for (qsizetype i = 0; i < list.size(); ++i)
        rows.push_back({ std::string(list.locationBytes(i)), std::string(list.filenameBytes(i)) });
    return rows;
}

// Has to be in the namespace of Row: EXPECT_EQ on two vectors of rows finds it there by
// argument-dependent lookup.
bool operator==(const Row &a, const Row &b)
{
    return a.location == b.location && a.filename == b.filename;
}

// GoogleTest finds this by the same lookup and prints a failing row as readable text instead of
// raw bytes.
void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.location << " | " << row.filename;
}

// Callers pass temporary rows, so the list must hold bytes of its own by the time this returns.
ResultList listOf(const std::vector<Row> &rows)
{
    ResultList list;
    for (const Row &row : rows)
        list.append(row.location, row.filename);
    return list;
}

// Compares the address and not the text: two views reading "/a/" from different places count as
// different.
bool sameStorage(std::string_view a, std::string_view b)
{
    return a.data() == b.data() && a.size() == b.size();
}

} // namespace

TEST(ResultList, ConsecutiveEqualLocationsAreStoredOnceAlsoAcrossABatch)
{
    // Row 2 interrupts the run of "/a/". Rows 3 and 4 must share with each other; whether they
    // also share with rows 0 and 1 is left open.
    ResultList list = listOf({ { "/a/", "1" }, { "/a/", "2" }, { "/b/", "3" }, { "/a/", "4" }, { "/a/", "5" } });
    EXPECT_TRUE(sameStorage(list.locationBytes(0), list.locationBytes(1)));
    EXPECT_FALSE(sameStorage(list.locationBytes(1), list.locationBytes(2)));
    EXPECT_FALSE(sameStorage(list.locationBytes(2), list.locationBytes(3)));
    EXPECT_TRUE(sameStorage(list.locationBytes(3), list.locationBytes(4)));

    // The batch begins where the list ends: its first run joins the list's last one.
    const ResultList batch = listOf({ { "/a/", "6" }, { "/a/", "7" }, { "/c/", "8" }, { "/c/", "9" } });
    list.append(batch);
    const std::vector<Row> expected = { { "/a/", "1" }, { "/a/", "2" }, { "/b/", "3" }, { "/a/", "4" }, { "/a/", "5" },
        { "/a/", "6" }, { "/a/", "7" }, { "/c/", "8" }, { "/c/", "9" } };
    EXPECT_EQ(rowsOf(list), expected);
    for (qsizetype i : { 5, 6 })
        EXPECT_TRUE(sameStorage(list.locationBytes(4), list.locationBytes(i))) << i;
    EXPECT_TRUE(sameStorage(list.locationBytes(7), list.locationBytes(8)));
    // Appending must leave the source as it was. The batch's own rows are the expected ones from
    // index 5 on.
    EXPECT_EQ(rowsOf(batch), std::vector<Row>(expected.begin() + 5, expected.end()));

    // A copy keeps its rows when the original is emptied, and the emptied list starts afresh.
    const ResultList copy = list;
    list.clear();
    EXPECT_TRUE(list.isEmpty());
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(rowsOf(copy), expected);
    list.append(batch);
    // The list is appended to itself while it holds the batch's 4 rows, so it is read and grown at
    // once. It must end with 8 rows, where row 4 is the batch's first again and rows 6 and 7
    // repeat the "/c/" pair.
    list.append(list);
    EXPECT_EQ(list.size(), 8);
    EXPECT_EQ(rowsOf(list)[4], (Row { "/a/", "6" }));
    EXPECT_TRUE(sameStorage(list.locationBytes(6), list.locationBytes(7)));
}

TEST(ResultList, ChineseAndQuestionMarkNamesRoundTripThroughBothKindsOfAppend)
{
    struct Case
    {
        QString location;
        QString filename;
    } cases[] = {
        { QStringLiteral("/数据/资料/"), QStringLiteral("年度报告?.txt") },
        { QStringLiteral("/数据/资料/"), QStringLiteral("??") },
        { QStringLiteral("/"), QString() }, // a volume root
        { QStringLiteral("/media/U盘/"), QStringLiteral("照片 😀.jpg") },
    };
    ResultList fromViews;
    ResultList fromTexts;
    for (const Case &c : cases) {
        const QByteArray location = c.location.toUtf8();
        const QByteArray filename = c.filename.toUtf8();
        // The views point into byte arrays that die at the end of this pass, so append has to copy
        // what they show.
        fromViews.append(std::string_view(location.constData(), size_t(location.size())),
            std::string_view(filename.constData(), size_t(filename.size())));
        fromTexts.append(c.location, c.filename);
    }
    for (const ResultList *list : { &fromViews, &fromTexts }) {
        ASSERT_EQ(list->size(), qsizetype(std::size(cases)));
        for (qsizetype i = 0; i < list->size(); ++i) {
            const Case &c = cases[i];
            const SearchResult item = list->at(i);
            EXPECT_EQ(item.filename, c.filename);
            EXPECT_EQ(item.location, c.location);
            // The path is the location and the name put together with nothing between, so a
            // location carries its closing slash. For the volume root, "/" and an empty name give
            // "/".
            EXPECT_EQ(list->path(i), c.location + c.filename);
            EXPECT_EQ(list->filenameBytes(i), c.filename.toStdString());
        }
    }
    // A location given as text is shared like one given as bytes.
    EXPECT_TRUE(sameStorage(fromTexts.locationBytes(0), fromTexts.locationBytes(1)));
}

TEST(ResultList, DetailsAndCutMarksStayWithTheirRow)
{
    ResultList list = listOf({ { "/x/", "a.txt" }, { "/x/", "b.pdf" }, { "/y/", "c" } });
    // After the row come the values read back as iconindex, sizekb and typeName. Row 1 gets no
    // details, just a cut mark, so its details must still read as zero and empty after the append.
    list.complete(0, 3, 1, QStringLiteral("纯文本文档"));
    list.complete(2, 7, 0, QStringLiteral("文件夹"));
    list.setCut(1, true);

    // The batch has type names of its own, in another order.
    ResultList batch = listOf({ { "/y/", "d" }, { "/z/", "e.txt" } });
    // In the list the text document type came first, here the folder type does. If types were kept
    // as numbers and carried over unchanged, row 3 would show the wrong name.
    batch.complete(0, 7, 0, QStringLiteral("文件夹"));
    batch.complete(1, 3, 12, QStringLiteral("纯文本文档"));
    batch.setCut(1, true);
    const ResultList before = list;
    list.append(batch);

    struct Expected
    {
        qint32 iconindex;
        qint32 sizekb;
        QString typeName;
        bool cut;
    } expected[] = {
        { 3, 1, QStringLiteral("纯文本文档"), false },
        { 0, 0, QString(), true },
        { 7, 0, QStringLiteral("文件夹"), false },
        { 7, 0, QStringLiteral("文件夹"), false },
        { 3, 12, QStringLiteral("纯文本文档"), true },
    };
    ASSERT_EQ(list.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Expected &e = expected[i];
        const SearchResult item = list.at(i);
        EXPECT_EQ(item.iconindex, e.iconindex) << i;
        EXPECT_EQ(item.sizekb, e.sizekb) << i;
        EXPECT_EQ(item.typeName, e.typeName) << i;
        EXPECT_EQ(item.cut, e.cut) << i;
        EXPECT_EQ(list.isCut(i), e.cut) << i;
    }
    EXPECT_EQ(list.at(4).filename, QStringLiteral("e.txt"));

    list.clearCuts();
    // Completing a row a second time replaces its earlier details, the type name included, and
    // must not bring back a cut mark.
    list.complete(0, 9, 2, QString());
    for (qsizetype i = 0; i < list.size(); ++i)
        EXPECT_FALSE(list.isCut(i)) << i;
    EXPECT_EQ(list.typeName(0), QString());
    // A copy taken earlier keeps what it had.
    EXPECT_TRUE(before.isCut(1));
    EXPECT_EQ(before.typeName(0), QStringLiteral("纯文本文档"));
    EXPECT_EQ(before.size(), 3);
}

TEST(ResultList, BytesThatAreNoUtf8AreKeptAndShownReplaced)
{
    ResultList list;
    // 0xFF and 0xFE occur nowhere in UTF-8, 0xC3 opens a two-byte sequence that never gets its
    // second byte, and 0x80 in the next row is a continuation byte with nothing before it.
    list.append(std::string_view("/\xff\xfe/"), std::string_view("bad\xc3"));
    list.append(std::string_view("/\xff\xfe/"), std::string_view("\x80", 1));
    list.append(QStringLiteral("/ok/"), QString(QChar(0xD800))); // a lone surrogate
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list.filenameBytes(0), "bad\xc3");
    EXPECT_EQ(list.locationBytes(1), "/\xff\xfe/");
    EXPECT_TRUE(list.filename(0).startsWith(QStringLiteral("bad")));
    // Two slashes and one replacement character for either bad byte make 4.
    EXPECT_EQ(list.location(0).size(), 4);
    EXPECT_FALSE(list.filename(1).isEmpty());
    EXPECT_EQ(list.location(2), QStringLiteral("/ok/"));
    // A lone surrogate has no valid UTF-8 form. The test asks that something is stored for it, not
    // which bytes.
    EXPECT_FALSE(list.filenameBytes(2).empty());
}

// A result found as text (the text search's names) acts on the name's own bytes:
// over generated names of any bytes a name may hold, the path read back is the
// name as the file system holds it.
TEST(ResultList, NamesGivenAsTextKeepTheirOwnBytes)
{
    // The fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 random(11);
    ResultList list;
    std::vector<std::string> raw;
    for (int i = 0; i < 5000; ++i) {
        std::string name(1 + random() % 12, ' ');
        for (char &c : name) {
            // Draws again on a slash or a NUL, the two bytes a file name cannot hold on Linux. The
            // other 254 values may come up, so many names are no valid UTF-8.
            do
                c = char(random() % 256);
            while (c == '/' || c == '\0');
        }
        raw.push_back(name);
        const QString folder = FileName::decode("/f\xd6\xd0\xff/");
        list.append(folder, FileName::decode(QByteArray::fromStdString(name)));
    }
    for (qsizetype i = 0; i < list.size(); ++i) {
        ASSERT_EQ(list.filenameBytes(i), raw[size_t(i)]) << i;
        // The way back goes through text: location and name are joined as a QString and encoded
        // again, which works out only if decode carries bytes it cannot read in a form encode can
        // undo.
        ASSERT_EQ(FileName::encode(list.path(i)).toStdString(), "/f\xd6\xd0\xff/" + raw[size_t(i)]) << i;
    }
}

TEST(ResultList, ManyResultsAndLongTextsKeepEveryRow)
{
    // Enough results and text to fill several pieces of storage, a location far
    // longer than any folder path, a name longer than the list keeps (left out, its
    // neighbours untouched: cut short, it would name another file), and lists joined
    // in the middle of a run.
    const std::string longLocation = "/" + std::string((1 << 20) - 100, 'x') + "/";
    // The long location has 1048478 bytes, just under 1 MiB, and must be kept. This text has 3 MiB
    // and is used once as a name and once as a folder; both rows must be left out.
    const std::string tooLong(3 << 20, 'n');
    auto row = [&](int i) {
        if (i == 25000 || i == 25001)
            return Row { longLocation, "long" + std::to_string(i) };
        if (i == 40000)
            return Row { "/", tooLong };
        if (i == 40001)
            return Row { "/" + tooLong + "/", "in a folder too long" };
        // Dividing by 7 puts seven neighbouring rows in one folder. Folder 4286 holds rows 30002
        // to 30008, so the split at 30003 falls inside a run.
        return Row { "/folder" + std::to_string(i / 7) + "/" + std::string(40, 'd') + "/",
            "名称" + std::to_string(i) + ".txt" };
    };
    std::vector<Row> rows;
    for (int i = 0; i < 60000; ++i)
        rows.push_back(row(i));
    const std::vector<Row> head(rows.begin(), rows.begin() + 30003);
    const std::vector<Row> tail(rows.begin() + 30003, rows.end());
    // What the lists should hold: the rows without 40000 and 40001. Both lie behind the places
    // checked below, so the indices there need no shift.
    std::vector<Row> kept = rows;
    kept.erase(kept.begin() + 40000, kept.begin() + 40002);

    ResultList whole = listOf(rows);
    ResultList joined = listOf(head);
    joined.append(listOf(tail));
    ResultList fromTexts;
    for (const Row &r : rows) {
        const bool added = fromTexts.append(QString::fromStdString(r.location), QString::fromStdString(r.filename));
        // append reports whether the row was taken, so the caller can tell a row left out from one
        // stored.
        EXPECT_EQ(added, r.filename != "in a folder too long" && r.filename != tooLong);
    }
    for (const ResultList *list : { &whole, &joined, &fromTexts }) {
        ASSERT_EQ(list->size(), qsizetype(kept.size()));
        // Compared inside EXPECT_TRUE so that a mismatch does not print the rows, two of which are
        // about 1 MiB long.
        EXPECT_TRUE(rowsOf(*list) == kept);
        EXPECT_TRUE(sameStorage(list->locationBytes(30002), list->locationBytes(30003)));
        EXPECT_TRUE(sameStorage(list->locationBytes(25000), list->locationBytes(25001)));
    }
}

TEST(ResultList, PiecesOfASharedTextAreKeptInPlaceAndHoldTheText)
{
    // A line holds a folder with its closing slash, a further slash, and then the names, each
    // ended by a slash. The weak pointer below shows when the last holder of the text lets go.
    auto index = std::make_shared<const std::string>("/a//x.txt/y.txt/\n/a/b//z.txt/\n");
    std::weak_ptr<const std::string> watch = index;
    const std::string_view text = *index;
    SharedText shared { index, text };
    // The search string may be longer than the piece, to hit the right place: looking for "/a/b//"
    // and taking 5 bytes gives "/a/b/".
    auto piece = [&](const char *of, size_t size) { return text.substr(text.find(of), size); };

    ResultList batch;
    batch.append(piece("/a//", 3), piece("x.txt", 5), &shared);
    batch.append(piece("/a//", 3), piece("y.txt", 5), &shared);
    batch.append(std::string_view("/"), piece("a//", 1), &shared); // a location that lies elsewhere
    batch.append(piece("/a/b//", 5), piece("z.txt", 5), &shared);
    index.reset();

    ResultList list = listOf({ { "/first/", "one" } });
    list.append(batch);
    // With the batch emptied, the list must have taken its own hold on the text when it was
    // appended to.
    batch.clear();
    const std::vector<Row> expected
        = { { "/first/", "one" }, { "/a/", "x.txt" }, { "/a/", "y.txt" }, { "/", "a" }, { "/a/b/", "z.txt" } };
    EXPECT_EQ(rowsOf(list), expected);
    for (qsizetype i : { 1, 2, 4 }) {
        EXPECT_TRUE(shared.holds(list.locationBytes(i))) << i;
        EXPECT_TRUE(shared.holds(list.filenameBytes(i))) << i;
    }
    // Row 3 is mixed: its name lies in the text, its location "/" does not and has to be stored by
    // the list.
    EXPECT_TRUE(shared.holds(list.filenameBytes(3)));
    EXPECT_FALSE(shared.holds(list.locationBytes(3)));
    EXPECT_TRUE(sameStorage(list.locationBytes(1), list.locationBytes(2)));

    // The list holds the text until it no longer refers to it.
    shared = SharedText();
    // index, batch and shared have let go by now, which leaves the list as the last holder.
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(rowsOf(list), expected);
    list.clear();
    EXPECT_TRUE(watch.expired());
}

// A name search's rows are taken as the blocks it made, among rows of the list's own:
// each reads its location and name from the index text (the root of "/" included), what
// a row shows of its file stays with its row through appends and copies, and the list
// holds the text until it no longer refers to it.
TEST(ResultList, RowsOfASearchAreTakenAsTheyAreAmongOwnRows)
{
    auto index = std::make_shared<const std::string>("/x//a.txt/b.pdf/\n/x/sub//\n//top.txt/\n");
    std::weak_ptr<const std::string> watch = index;
    const std::string_view text = *index;
    auto block = [&](std::vector<std::pair<const char *, const char *>> found) {
        // Each row as its line (by its text's start) and its name (the first such after it).
        auto rows = std::make_shared<IndexRows>();
        rows->text = { index, text };
        for (const auto &[line, name] : found) {
            const size_t lineStart = text.find(line);
            // A row is two offsets into the text. "b.pdf" under "/x//" becomes 0 and 10. The
            // folder "/x/sub/" becomes 17 and 20: the name starts inside the line's own path, so
            // the location is what stands before it, "/x/", and the name is "sub". The root gives
            // 26 and 26, hence an empty name.
            rows->rows.push_back({ quint32(lineStart), quint32(text.find(name, lineStart)) });
        }
        return rows;
    };
    ResultList list = listOf({ { "/first/", "one" } });
    list.append(block({ { "/x//", "a.txt" }, { "/x//", "b.pdf" }, { "/x/sub//", "sub//" } }));
    // The root of "/": its name is empty, where its line's "//" begins.
    list.append(block({ { "//top", "//top" }, { "//top", "top.txt" } }));
    list.append(std::string_view("/last/"), std::string_view("two"));
    const std::vector<Row> expected = { { "/first/", "one" }, { "/x/", "a.txt" }, { "/x/", "b.pdf" }, { "/x/", "sub" },
        { "/", "" }, { "/", "top.txt" }, { "/last/", "two" } };
    EXPECT_EQ(rowsOf(list), expected);
    for (qsizetype i = 1; i <= 5; ++i) {
        const SharedText shared { index, text };
        EXPECT_TRUE(shared.holds(list.locationBytes(i)) && shared.holds(list.filenameBytes(i))) << i;
    }
    EXPECT_EQ(list.path(3), QStringLiteral("/x/sub"));

    // Rows 2 and 3 come from a block and row 6 is the list's own, so details are set on both
    // kinds. Row 3 alone is given the folder flag.
    list.complete(2, 3, 12, QStringLiteral("PDF 文档"));
    list.complete(3, 7, 0, QStringLiteral("文件夹"), true);
    list.complete(6, 3, 1, QStringLiteral("纯文本文档"));
    list.setCut(2, true);
    ResultList batch;
    // The same place in the text as row 2, but with other details. They belong to the row and not
    // to the text, so rows 2 and 7 must differ afterwards.
    batch.append(block({ { "/x//", "b.pdf" } }));
    batch.complete(0, 5, 4, QStringLiteral("PDF 文档"));
    batch.setCut(0, true);
    // Taken between the two changes to the marks: it has the cut on row 2, but neither the
    // appended row nor the cut on row 1.
    ResultList before = list;
    list.append(batch);
    list.setCut(1, true);

    struct Expected
    {
        qint32 iconindex;
        qint32 sizekb;
        QString typeName;
        bool folder;
        bool cut;
    } details[] = {
        { 0, 0, QString(), false, false },
        { 0, 0, QString(), false, true },
        { 3, 12, QStringLiteral("PDF 文档"), false, true },
        { 7, 0, QStringLiteral("文件夹"), true, false },
        { 0, 0, QString(), false, false },
        { 0, 0, QString(), false, false },
        { 3, 1, QStringLiteral("纯文本文档"), false, false },
        { 5, 4, QStringLiteral("PDF 文档"), false, true },
    };
    ASSERT_EQ(list.size(), qsizetype(std::size(details)));
    EXPECT_EQ(list.filename(7), QStringLiteral("b.pdf"));
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Expected &e = details[i];
        EXPECT_EQ(list.iconindex(i), e.iconindex) << i;
        EXPECT_EQ(list.sizekb(i), e.sizekb) << i;
        EXPECT_EQ(list.typeName(i), e.typeName) << i;
        EXPECT_EQ(list.isFolder(i), e.folder) << i;
        EXPECT_EQ(list.isCut(i), e.cut) << i;
    }
    // A copy taken earlier keeps what it had.
    EXPECT_EQ(before.size(), 7);
    EXPECT_FALSE(before.isCut(1));
    EXPECT_TRUE(before.isCut(2));
    list.clearCuts();
    for (qsizetype i = 0; i < list.size(); ++i)
        EXPECT_FALSE(list.isCut(i)) << i;

    // From here the holders let go one after another. The block helper captured index by reference
    // and keeps nothing itself, so the copy is the last to hold the text.
    index.reset();
    batch.clear();
    list.clear();
    EXPECT_FALSE(watch.expired()) << "the copy still refers to the text";
    EXPECT_EQ(rowsOf(before)[4].location, "/");
    before.clear();
    EXPECT_TRUE(watch.expired());
}
