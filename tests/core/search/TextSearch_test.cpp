/*
 * Checks the search for text inside files, from the parsing of its inputs to whole runs over
 * temporary trees. runSearch sets the thread count and callbacks, runs a TextSearch to its end and
 * returns hits and examined files in the order they were reported. The answer for a whole file, or
 * a run on one thread, serves as the reference for reading in pieces and on many threads. The last
 * test goes through the worker thread, whose results gather in an outbox until the receiver takes
 * them.
 */
#include "TempTree.h"
#include "core/namespace/FileName.h"
#include "core/search/TextSearch.h"
#include "core/search/TextSearchThread.h"
#include "core/system/LocaleCharset.h"

#include <QSignalSpy>
#include <QStringEncoder>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// QStringEncoder writes no byte order mark unless told to, so the tests put one in front by hand
// where they want it.
QByteArray utf16le(const QString &text)
{
    return QStringEncoder(QStringConverter::Utf16LE).encode(text);
}

QByteArray utf16be(const QString &text)
{
    return QStringEncoder(QStringConverter::Utf16BE).encode(text);
}

// Asked for by name, since GB18030 is not one of the encodings QStringConverter lists in its enum.
QByteArray gb18030(const QString &text)
{
    return QStringEncoder("GB18030").encode(text);
}

// The defaulted comparison lets whole lists of hits be compared, their order included.
struct Hit
{
    QString filename;
    QString location;
    bool operator==(const Hit &) const = default;
};

struct Outcome
{
    std::vector<Hit> hits;
    QStringList examined;
};

// threads 0: as many as the machine has, as the window searches.
Outcome runSearch(
    const QString &folder, const QString &text, const QString &extensions, qint64 limit = 10 << 20, int threads = 0)
{
    // The callbacks fill this by reference and without a lock. That relies on run calling them one
    // at a time, even with many threads, and on none coming after it has returned.
    Outcome outcome;
    TextSearch search(folder, text, extensions, limit);
    search.setThreads(threads);
    search.setCallbacks({
        [&](const QString &path) { outcome.examined << path; },
        [&](const QString &name, const QString &location) {
            outcome.hits.push_back({ name, location });
        },
    });
    search.run();
    return outcome;
}

// Sets the charset and language for one scope. The destructor sets an empty override instead of
// bringing back the one before, so guards must not be nested.
class CharsetGuard
{
public:
    CharsetGuard(const QByteArray &charset, const QByteArray &language)
    {
        LocaleCharset::setOverride(charset, language);
    }
    ~CharsetGuard() { LocaleCharset::setOverride(QByteArray()); }
};

} // namespace

TEST(TextSearch, SplitsExtensionLists)
{
    struct Case
    {
        QString text;
        QStringList expected;
    };
    // Blanks part items as "|" does, but blanks around a "|" add no empty item. A "|" at the end
    // or two together do give an empty one, which later matches all names. Quotes keep blanks
    // inside an item and a doubled quote stands for one. A NUL ends the list.
    const Case cases[] = {
        { ".txt|.bat|.ini|.pas", { ".txt", ".bat", ".ini", ".pas" } },
        { ".txt | .bat", { ".txt", ".bat" } },
        { ".txt .bat", { ".txt", ".bat" } },
        { ".txt|", { ".txt", "" } },
        { ".txt||.bat", { ".txt", "", ".bat" } },
        { "", {} },
        { "   ", {} },
        { "  .txt\t", { ".txt" } },
        { "\"my file\"|.c", { "my file", ".c" } },
        { "\"a\"\"b\"", { "a\"b" } },
        { ".txt|\"\"|.c", { ".txt", "", ".c" } },
        { QString(".txt") + QChar(0) + "|.bat", { ".txt" } },
    };
    for (const Case &c : cases)
        EXPECT_EQ(splitExtensionList(c.text), c.expected) << c.text.toStdString();
}

TEST(TextSearch, MatchesNamesLikeTheFileSystem)
{
    struct Case
    {
        const char16_t *name;
        const char16_t *pattern;
        bool expected;
    };
    // "*.*" also takes names without a dot, as "README" shows, while in "*.txt" the dot must be
    // there. "?" needs one character, so "*?.log" refuses ".log". Letter case is ignored.
    const Case cases[] = {
        { u"a.txt", u"*.txt", true },
        { u"A.TXT", u"*.txt", true },
        { u"中文.Txt", u"*.txt", true },
        { u"a.txt.bak", u"*.txt", false },
        { u"atxt", u"*.txt", false },
        { u"README", u"*.*", true },
        { u"README", u"*", true },
        { u"x.tar.gz", u"*.gz", true },
        { u"x.tar.gz", u"*.tar", false },
        { u"a1.log", u"*?.log", true },
        { u".log", u"*?.log", false },
        { u"ab", u"*a*b*", true },
    };
    for (const Case &c : cases)
        EXPECT_EQ(FileName::matchesWildcard(QStringView(c.name), QStringView(c.pattern)), c.expected)
            << QString::fromUtf16(c.name).toStdString() << " " << QString::fromUtf16(c.pattern).toStdString();
}

TEST(TextSearch, ReadsTheSizeLimitIn64Bits)
{
    struct Case
    {
        const char *text;
        bool ok;
        qint64 bytes;
    };
    // The number counts units of 1048576 bytes: 0.5 gives 524288, and 4096 gives 2^32, which no
    // longer fits in 32 bits. 0.0000001 comes to about 0.1 byte and is cut to 0. A negative number
    // is valid input.
    const Case cases[] = {
        { "10", true, 10485760 },
        { "0.5", true, 524288 },
        { "0", true, 0 },
        { " 1 ", true, 1048576 },
        { "-1", true, -1048576 },
        { "4096", true, 4294967296LL },
        { "0.0000001", true, 0 },
        { "abc", false, 0 },
        { "", false, 0 },
        { "1,5x", false, 0 },
    };
    for (const Case &c : cases) {
        qint64 bytes = 0;
        EXPECT_EQ(parseSizeLimit(c.text, bytes), c.ok) << c.text;
        // On failure the test makes no claim about what is left in bytes.
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.text;
        }
    }
    EXPECT_EQ(sizeLimitError("abc"), "'abc' is not a valid floating point value");
}

TEST(TextSearch, DecodesByByteOrderMark)
{
    TempTree tree;
    const QString chinese = QString::fromUtf8("前言中文后记");
    struct Case
    {
        const char *name;
        QByteArray content;
        QString text;
        QByteArray charset;
        qint64 expected;
    };
    // The expected number is the place of the first hit in characters, counted from 1, and 0 for
    // none: "Hello" starts at 5 in "say Hello". In le-odd the bytes 41 00 of "A" do occur, but at
    // an odd offset, across two characters, so a plain byte search would be wrong. In replacement,
    // the bad byte reads as U+FFFD; its literal is split because "c" and "d" would otherwise join
    // the hex escape.
    const Case cases[] = {
        { "le-bom", "\xFF\xFE" + utf16le("say Hello"), "Hello", "UTF-8", 5 },
        { "le-nobom", utf16le("say Hello"), "Hello", "UTF-8", 0 },
        { "be-bom", "\xFE\xFF" + utf16be("say Hello"), "Hello", "UTF-8", 5 },
        { "le-odd", "\xFF\xFE" + QByteArray("\x00\x41\x00\x00", 4), "A", "UTF-8", 0 },
        { "le-chinese", "\xFF\xFE" + utf16le(chinese), QString::fromUtf8("中文"), "UTF-8", 3 },
        { "u8-bom", "\xEF\xBB\xBF" + chinese.toUtf8(), QString::fromUtf8("中文"), "GB18030", 3 },
        { "u8-nobom-gb", chinese.toUtf8(), QString::fromUtf8("中文"), "GB18030", 0 },
        { "u8-nobom-utf8", chinese.toUtf8(), QString::fromUtf8("中文"), "UTF-8", 3 },
        { "gb-nobom", gb18030(chinese), QString::fromUtf8("中文"), "GBK", 3 },
        { "case", "say Hello", "hello", "UTF-8", 0 },
        { "replacement",
            "ab\xFF"
            "cd",
            QString::fromUtf8("\xEF\xBF\xBD"
                              "cd"),
            "UTF-8", 3 },
        { "empty", "", "x", "UTF-8", 0 },
    };
    for (const Case &c : cases) {
        CharsetGuard guard(c.charset, "en_US");
        // A folder per case, so the walk below meets one file. The name has no dot, yet the
        // extension ".*" takes it in.
        const QString path = tree.file(QString(c.name) + "/file", c.content);
        EXPECT_EQ(FileContainsText(c.text, path), c.expected) << c.name;
        // The walk reads files a piece at a time, on one thread or on many: the same answer.
        for (int threads : { 1, 4 }) {
            const Outcome walked = runSearch(tree.path(c.name), c.text, ".*", 10 << 20, threads);
            // The walk tells that a file has a hit, not where, so the place is reduced to one hit
            // or none.
            EXPECT_EQ(walked.hits.size(), c.expected > 0 ? 1u : 0u) << c.name << " on " << threads << " threads";
        }
    }
    // A file that is not there and an empty search text both count as no hit.
    EXPECT_EQ(FileContainsText("x", tree.path("missing")), 0);
    EXPECT_EQ(FileContainsText("", tree.file("any", "abc")), 0);
}

// Files of several pieces with the text placed across and beside the seams between pieces, in
// every encoding the search reads as bytes and in those it decodes: the walk's answer is the
// whole-file answer every time.
TEST(TextSearch, FindsTextAcrossThePiecesAFileIsReadIn)
{
    TempTree tree;
    std::mt19937 random(2027);
    const QString texts[] = { "needle", QString::fromUtf8("中文针"), QString::fromUtf8("x\xEF\xBF\xBDy") };
    struct Form
    {
        const char *name;
        QByteArray charset;
        QByteArray bom;
        std::function<QByteArray(const QString &)> encode;
    };
    const Form forms[] = {
        { "utf8", "UTF-8", "", [](const QString &t) { return t.toUtf8(); } },
        { "utf8bom", "GB18030", "\xEF\xBB\xBF", [](const QString &t) { return t.toUtf8(); } },
        { "le", "UTF-8", "\xFF\xFE", utf16le },
        { "be", "UTF-8", "\xFE\xFF", utf16be },
        { "gb", "GB18030", "", gb18030 },
    };
    const qsizetype piece = TextSearch::kPieceBytes;
    int cases = 0;
    for (const Form &form : forms) {
        CharsetGuard guard(form.charset, "en_US");
        for (const QString &text : texts) {
            const QByteArray needle = form.encode(text);
            // Around the first seams, and a few anywhere; odd places too (a UTF-16 text there is no hit).
            std::vector<qsizetype> places = { -1 };
            for (qsizetype seam : { piece, 2 * piece }) {
                // For a needle of 6 bytes, d runs from -7 to 1: it ends one byte short of the
                // seam, then right at it, then lies across it at each possible split, then starts
                // at the seam and one byte after.
                for (qsizetype d = -needle.size() - 1; d <= 1; ++d)
                    places.push_back(seam + d);
            }
            for (int i = 0; i < 4; ++i)
                places.push_back(qsizetype(random() % (3 * piece)));
            for (qsizetype at : places) {
                // The filler has one and a half pieces of characters. In UTF-16 that is over three
                // pieces of bytes, cut back to just under three; in the other encodings it stays
                // at about one and a half.
                QByteArray body = form.encode(QString(int(3 * piece / 2 + 40), QLatin1Char('a')));
                body.truncate(3 * piece - 4);
                if (at >= 0) {
                    // Places count from the start of the file and the body begins after the mark,
                    // hence the subtraction. The clamp moves a place beyond the end back so the
                    // whole needle fits. Place -1 skips this and leaves a file without the text.
                    const qsizetype place = std::clamp<qsizetype>(at - form.bom.size(), 0, body.size() - needle.size());
                    body.replace(place, needle.size(), needle);
                }
                const QString folder = QString("%1/%2").arg(form.name).arg(cases++);
                const QString path = tree.file(folder + "/f.txt", form.bom + body);
                // Taken as the reference instead of a fixed answer, because whether a placed
                // needle is a hit depends on the encoding and the offset.
                const bool whole = FileContainsText(text, path) > 0;
                for (int threads : { 1, 3 }) {
                    const Outcome walked = runSearch(tree.path(folder), text, ".txt", 10 << 20, threads);
                    EXPECT_EQ(!walked.hits.empty(), whole)
                        << form.name << " " << text.toStdString() << " at " << at << " on " << threads;
                }
            }
        }
    }
}

TEST(TextSearch, OrdersResultsByExtensionThenTree)
{
    TempTree tree;
    tree.file("a.bat", "the needle");
    tree.file("x/b.txt", "the needle");
    const Outcome outcome = runSearch(tree.root(), "needle", ".txt|.bat");
    // The extension decides before the tree does: b.txt lies deeper than a.bat but comes first,
    // because ".txt" is listed first.
    const std::vector<Hit> expected = { { "b.txt", tree.path("x/") }, { "a.bat", tree.root() + "/" } };
    EXPECT_EQ(outcome.hits, expected);

    // The empty extension matches every name, so the .txt file comes twice.
    const Outcome twice = runSearch(tree.root(), "needle", ".txt|");
    const std::vector<Hit> both
        = { { "b.txt", tree.path("x/") }, { "a.bat", tree.root() + "/" }, { "b.txt", tree.path("x/") } };
    EXPECT_EQ(twice.hits, both);
}

TEST(TextSearch, WalksFolderFilesBeforeEachSubfolderTree)
{
    TempTree tree;
    tree.file("top.txt", "needle");
    tree.file("one/mid.txt", "needle");
    tree.file("one/deep/low.txt", "needle");
    tree.file("two/other.txt", "needle");
    const Outcome outcome = runSearch(tree.root(), "needle", ".txt");
    ASSERT_EQ(outcome.hits.size(), 4u);
    EXPECT_EQ(outcome.hits[0].filename, "top.txt");
    std::vector<QString> names;
    for (const Hit &h : outcome.hits)
        names.push_back(h.filename);
    // Which of the folders one and two comes first is left open. What must hold is that low.txt
    // follows mid.txt directly, so the tree below one is finished before two is entered.
    const auto mid = std::find(names.begin(), names.end(), "mid.txt");
    ASSERT_NE(mid, names.end());
    EXPECT_EQ(*(mid + 1), "low.txt");
}

// Many threads search at once, yet the hits come in the walk's order, and the files are
// announced in it: the same as one thread gives, for every shape of tree.
TEST(TextSearch, ManyThreadsReportInTheWalksOrder)
{
    TempTree tree;
    std::mt19937 random(7);
    for (int i = 0; i < 400; ++i) {
        const QString folder = QString("d%1/e%2").arg(random() % 6).arg(random() % 5);
        // Sizes from nothing to several pieces, so threads finish out of order.
        const qsizetype size
            = random() % 5 == 0 ? qsizetype(random() % (3 * TextSearch::kPieceBytes)) : random() % 4000;
        QByteArray content(size, 'z');
        // A size above 10 keeps the divisor from being zero and leaves room for the 6 bytes: the
        // highest start is size - 11.
        if (random() % 3 == 0 && size > 10)
            content.replace(qsizetype(random() % (size - 10)), 6, "needle");
        tree.file(QString("%1/f%2.%3").arg(folder).arg(i).arg(random() % 4 == 0 ? "bat" : "txt"), content);
    }
    const Outcome one = runSearch(tree.root(), "needle", ".txt|.bat", 10 << 20, 1);
    // Makes sure the comparison below is over a good number of hits, since two nearly empty lists
    // would agree too easily.
    ASSERT_GT(one.hits.size(), 50u);
    for (int threads : { 2, 8 }) {
        const Outcome many = runSearch(tree.root(), "needle", ".txt|.bat", 10 << 20, threads);
        EXPECT_EQ(many.hits, one.hits) << threads << " threads";
        EXPECT_EQ(many.examined, one.examined) << threads << " threads";
    }
}

// A file in each of many folders: the folders held open for the threads stay few, and with
// hardly a descriptor to spare the search still finds every file, in order.
TEST(TextSearch, ManyFoldersOfOneFileEachWithFewDescriptors)
{
    TempTree tree;
    for (int i = 0; i < 700; ++i)
        tree.file(QString("a%1/b/f.txt").arg(i), i % 3 ? "needle" : "other");
    const Outcome one = runSearch(tree.root(), "needle", ".txt", 10 << 20, 1);
    // Of the numbers 0 to 699, 234 divide by 3 and get "other"; the remaining 466 files hold the
    // text.
    ASSERT_EQ(one.hits.size(), 466u);
    struct rlimit was;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
    for (rlim_t limit : { rlim_t(1024), rlim_t(60) }) {
        struct rlimit fewer = was;
        // Lowers the soft limit alone. The hard limit stays, so the old value can be set again
        // without privileges, and that is done before the check.
        fewer.rlim_cur = std::min(was.rlim_cur, limit);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &fewer), 0);
        const Outcome many = runSearch(tree.root(), "needle", ".txt", 10 << 20, 8);
        setrlimit(RLIMIT_NOFILE, &was);
        EXPECT_EQ(many.hits, one.hits) << "descriptors: " << limit;
    }
}

TEST(TextSearch, ExtensionListAndLimitChooseTheFilesExamined)
{
    TempTree tree;
    // With the needle counted in, this file has exactly 524288 bytes and the next one more, so a
    // limit of 0.5 shows that a file of just that size is still read.
    const QString half = tree.file("half.txt", QByteArray(524288 - 6, 'a') + "needle");
    const QString over = tree.file("over.txt", QByteArray(524289 - 6, 'a') + "needle");
    const QString bare = tree.file("noext", "needle");
    const QString empty = tree.file("empty.txt", "");

    struct Case
    {
        const char *extensions;
        const char *limit;
        QStringList examined;
        int hits;
    };
    // A limit of 0 still examines the empty file, while -1 rules out even that. An empty extension
    // list examines nothing, whatever the limit.
    const Case cases[] = {
        { ".txt", "0.5", { half, empty }, 1 },
        { ".*", "0.5", { half, bare, empty }, 2 },
        { "", "10", {}, 0 },
        { ".txt", "0", { empty }, 0 },
        { ".txt", "-1", {}, 0 },
    };
    for (const Case &c : cases) {
        qint64 limit = 0;
        ASSERT_TRUE(parseSizeLimit(c.limit, limit));
        Outcome outcome = runSearch(tree.root(), "needle", c.extensions, limit);
        QStringList examined = outcome.examined;
        // Both sides are sorted because the table states which files are examined, not in what
        // order.
        examined.sort();
        QStringList expected = c.examined;
        expected.sort();
        EXPECT_EQ(examined, expected) << c.extensions << " " << c.limit;
        EXPECT_EQ(int(outcome.hits.size()), c.hits) << c.extensions << " " << c.limit;
        EXPECT_FALSE(outcome.examined.contains(over));
    }
}

TEST(TextSearch, FollowsNoFolderLinksAndReadsOnlyRegularFiles)
{
    TempTree tree;
    tree.file("real/inside.txt", "needle");
    // Points back at the root: a walk that followed it would go round in circles. The link to a
    // file, alias.txt, is read and reported under its own name.
    tree.symlink("loop", tree.root());
    tree.symlink("elsewhere", tree.path("real"));
    tree.symlink("alias.txt", tree.path("real/inside.txt"));
    // Opening a pipe for reading waits until someone writes to it, so a search that tried would
    // hang here.
    ASSERT_EQ(mkfifo(tree.path("pipe.txt").toLocal8Bit().constData(), 0600), 0);
    const Outcome outcome = runSearch(tree.root(), "needle", ".txt");
    std::vector<Hit> sorted = outcome.hits;
    std::sort(sorted.begin(), sorted.end(), [](const Hit &a, const Hit &b) { return a.filename < b.filename; });
    const std::vector<Hit> expected = { { "alias.txt", tree.root() + "/" }, { "inside.txt", tree.path("real/") } };
    EXPECT_EQ(sorted, expected);
}

// Told now and then, the file examined is the first in the walk's order, and then none for a while.
TEST(TextSearch, ExaminingNowAndThen)
{
    TempTree tree;
    for (int i = 0; i < 60; ++i)
        tree.file(QString("d%1/f%2.txt").arg(i % 4).arg(i), "needle");
    const Outcome all = runSearch(tree.root(), "needle", ".txt", 10 << 20, 1);
    ASSERT_EQ(all.examined.size(), 60);
    for (int threads : { 1, 4 }) {
        TextSearch search(tree.root(), "needle", ".txt", 10 << 20);
        search.setThreads(threads);
        // An hour is far longer than the run, so after the first file no other is due to be told.
        // The hits must still all arrive.
        search.setExaminingEvery(std::chrono::hours(1));
        QStringList examined;
        int found = 0;
        search.setCallbacks(
            { [&](const QString &path) { examined << path; }, [&](const QString &, const QString &) { ++found; } });
        search.run();
        EXPECT_EQ(examined, QStringList { all.examined.front() }) << threads;
        EXPECT_EQ(found, 60) << threads;
    }
}

TEST(TextSearch, StopEndsBeforeTheNextFileOrHit)
{
    TempTree tree;
    for (int i = 0; i < 5; ++i)
        tree.file(QString("f%1.txt").arg(i), "needle");
    // The extension is listed twice, so a stop has to end the second pass as well as the first.
    TextSearch search(tree.root(), "needle", ".txt|.txt", 1 << 20);
    int examined = 0, found = 0;
    search.setCallbacks({
        [&](const QString &) {
            ++examined;
            search.stop();
        },
        [&](const QString &, const QString &) { ++found; },
    });
    search.run();
    EXPECT_EQ(examined, 1);
    // The stop comes from the announcement of a file that does hold the text, and its hit must
    // still be withheld.
    EXPECT_EQ(found, 0);
}

// With many threads, a stop ends the search soon after and no hit is reported after it.
TEST(TextSearch, StopOnManyThreadsReportsNothingAfterIt)
{
    TempTree tree;
    for (int i = 0; i < 300; ++i)
        tree.file(QString("d%1/f%2.txt").arg(i % 7).arg(i), QByteArray(20000, 'a') + "needle");
    TextSearch search(tree.root(), "needle", ".txt", 1 << 20);
    search.setThreads(6);
    int found = 0, afterStop = 0;
    search.setCallbacks({ {}, [&](const QString &, const QString &) {
                             // Tested before the count goes up, so the fifth hit, which causes the
                             // stop, is not itself taken for a late one.
                             if (search.stopped())
                                 ++afterStop;
                             if (++found == 5)
                                 search.stop();
                         } });
    search.run();
    EXPECT_EQ(found, 5);
    EXPECT_EQ(afterStop, 0);
}

TEST(TextSearchThread, ReportsThroughItsOutboxAndFinishes)
{
    TempTree tree;
    tree.file("a.bat", "needle");
    tree.file("x/b.txt", "needle");
    // Nothing here deletes the thread; the test waits for its destroyed signal instead. The outbox
    // is therefore fetched before the start and held by its own shared pointer, and the thread is
    // not touched after start.
    auto *thread = new TextSearchThread(tree.root(), "needle", ".txt|.bat", 1 << 20);
    const std::shared_ptr<TextSearchOutbox> outbox = thread->outbox();
    // Received on this thread, as the window receives them (a spy would record on the worker's).
    QObject window;
    QStringList found;
    QStringList examining;
    int told = 0;
    bool done = false;
    bool destroyed = false;
    // One take empties what has gathered, which may be many hits for a single signal. The file
    // being examined may be missing from it, hence the test.
    auto take = [&] {
        TextSearchOutbox::Taken taken = outbox->take();
        for (qsizetype i = 0; i < taken.found.size(); ++i)
            found << taken.found.filename(i);
        if (!taken.examining.isEmpty())
            examining << taken.examining;
    };
    // The receiver lives on the test's thread, so signals sent from the worker are queued and run
    // when QTRY_VERIFY turns the event loop. That is why the variables captured here need no lock.
    QObject::connect(thread, &TextSearchThread::resultsWaiting, &window, [&] {
        ++told;
        take();
    });
    QObject::connect(thread, &TextSearchThread::searchFinished, &window, [&] {
        // Takes once more, for hits put in after the last waiting signal was handled.
        take();
        done = true;
    });
    QObject::connect(thread, &QObject::destroyed, &window, [&] { destroyed = true; });
    thread->start();
    QTRY_VERIFY(done);
    EXPECT_EQ(found, (QStringList { "b.txt", "a.bat" }));
    ASSERT_FALSE(examining.isEmpty());
    EXPECT_EQ(examining[0], tree.path("x/b.txt"));
    EXPECT_GE(told, 1);
    QTRY_VERIFY(destroyed);
    // The outbox outlives its worker, and what was not taken waits for one take.
    EXPECT_TRUE(outbox->putFound("late.txt", "/"));
    // True asks the sender to signal, and a second hit before the next take needs no new signal.
    // The take below gets both hits and arms the signal again, so putExamining returns true.
    EXPECT_FALSE(outbox->putFound("later.txt", "/")) << "told once until taken";
    EXPECT_EQ(outbox->take().found.size(), 2);
    EXPECT_TRUE(outbox->putExamining("/x"));
}
