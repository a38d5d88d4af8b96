/*
 * Checks how files, text and pictures travel through the clipboard and what a paste leaves on
 * disk. PutFilesOnClipboard writes to a fake store, whose content the tests compare with the
 * formats other programs read; filesIn and offerIn turn such content back into paths plus copy or
 * cut. PasteFromClipboard then works either on the store or on a snapshot handed to it, and the
 * result is read from a temporary folder tree. Questions and messages go through the
 * FileOperationPrompts factory, so a test that wants its own prompts has to install them before it
 * pastes.
 */
#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/FileOperation.h"
#include "core/fileops/PasteThread.h"
#include "core/fileops/PathList.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"

#include "FakeClipboardStore.h"
#include "FakeFileOperationPrompts.h"
#include "TempTree.h"
#include "TreeSnapshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using ClipboardFiles::Transfer;

// A file that cannot be opened gives "<missing>", which keeps it apart from an empty file and
// shows up plainly in a failed comparison.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden entries are listed too, so a file named just ".txt" counts. A folder that does not exist
// also gives an empty list, so an "is empty" check means something only for a folder the test has
// created.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// hasText is set even for an empty string, which makes "text is offered but empty" a different
// input from a snapshot that holds nothing.
ClipboardSnapshot textSnapshot(const QString &text)
{
    ClipboardSnapshot s;
    s.hasText = true;
    s.text = text;
    return s;
}

// Keeps the messages of an operation after the job has dropped its prompts.
class MessageRecorder final : public FileOperationPrompts
{
public:
    // Takes over the inner prompts but only borrows the list, which has to outlive the paste that
    // writes to it.
    MessageRecorder(std::unique_ptr<FakeFileOperationPrompts> inner, QStringList *messages)
        : m_inner(std::move(inner))
        , m_messages(messages)
    {
    }
    bool confirm(const QString &text) override { return m_inner->confirm(text); }
    ConflictAnswer askConflict(const Conflict &c) override { return m_inner->askConflict(c); }
    ErrorAnswer askError(const QString &text) override { return m_inner->askError(text); }
    // Goes to the borrowed list alone and is not passed on to the inner fake; the three questions
    // above are answered by the fake.
    void message(const QString &text) override { *m_messages << text; }

private:
    std::unique_ptr<FakeFileOperationPrompts> m_inner;
    QStringList *m_messages;
};

// Gives each test a fresh folder tree and clipboard store. What PutFilesOnClipboard writes is
// found in clipboard.content, and a paste without a snapshot reads from there.
struct ClipboardTest : ::testing::Test
{
    TempTree t;
    FakeClipboardStore clipboard;
    QStringList asked;

    void SetUp() override
    {
        // Conflicts are answered "keep both", so a test sees every file the paste made.
        FileOperationPrompts::setFactory([](FileOperationKind) {
            auto p = std::make_unique<FakeFileOperationPrompts>();
            p->conflictAnswers = { { FileOperationPrompts::ConflictChoice::KeepBoth, true } };
            return p;
        });
    }
    // The factory is shared by the whole process, and some tests install one that holds a
    // reference to a local list. Resetting it here keeps later operations from calling into a list
    // that is gone.
    void TearDown() override { FileOperationPrompts::setFactory(nullptr); }
};

// Both ways are checked: the exact bytes written for each format, then the same snapshot read back
// into the same paths and transfer. The layouts differ in detail: the GNOME format puts the verb
// first and has no final line break, while text/uri-list ends each entry, the last included, with
// CR LF. Escapes are per UTF-8 byte, so the two characters of 报告 become six.
TEST_F(ClipboardTest, FormatsOtherFileManagersRead)
{
    const QStringList paths { "/home/me/a b.txt", "/home/me/报告" };
    struct Case
    {
        bool cut;
        QByteArray gnome;
        QByteArray kde;
    } cases[] = {
        { false, "copy\nfile:///home/me/a%20b.txt\nfile:///home/me/%E6%8A%A5%E5%91%8A", "0" },
        { true, "cut\nfile:///home/me/a%20b.txt\nfile:///home/me/%E6%8A%A5%E5%91%8A", "1" },
    };
    for (const Case &c : cases) {
        PutFilesOnClipboard(PathList::fromPaths(paths), c.cut);
        const ClipboardSnapshot &s = clipboard.content;
        EXPECT_EQ(s.formats.value("x-special/gnome-copied-files"), c.gnome);
        EXPECT_EQ(s.formats.value("application/x-kde-cutselection"), c.kde);
        EXPECT_EQ(
            s.formats.value("text/uri-list"), "file:///home/me/a%20b.txt\r\nfile:///home/me/%E6%8A%A5%E5%91%8A\r\n");
        EXPECT_EQ(s.text, "/home/me/a b.txt\n/home/me/报告");
        Transfer transfer;
        EXPECT_EQ(ClipboardFiles::filesIn(s, &transfer), paths);
        EXPECT_EQ(transfer, c.cut ? Transfer::Cut : Transfer::Copy);
    }
    // Copy with nothing selected still replaces the clipboard: an empty file list.
    PutFilesOnClipboard(QString(), false);
    // With no files the verb stands alone, without a line break after it.
    EXPECT_EQ(clipboard.content.formats.value("x-special/gnome-copied-files"), "copy");
    EXPECT_EQ(clipboard.content.formats.value("text/uri-list"), "");
}

// When formats disagree, the GNOME one wins: with "cut" and /x/a there and /x/b in the URI list,
// the answer is /x/a as a cut. A URI list alone means copy unless the KDE flag says "1". A path
// offered as text/plain is not a file offer.
TEST_F(ClipboardTest, ReadsWhatOthersPut)
{
    // The entry that begins with a NUL is built with an explicit length of 23 (the NUL, 21
    // characters and the line break), because a plain literal would end at its first byte.
    struct Case
    {
        QMap<QString, QByteArray> formats;
        QStringList files;
        Transfer transfer;
    } cases[] = {
        { { { "text/uri-list", "file:///x/a\r\n# comment\r\nhttp://example.com/b\r\nfile:///x/c%20d\r\n" } },
            { "/x/a", "/x/c d" }, Transfer::Copy },
        { { { "text/uri-list", "file:///x/a\n" }, { "application/x-kde-cutselection", "1" } }, { "/x/a" },
            Transfer::Cut },
        { { { "x-special/gnome-copied-files", "cut\nfile:///x/a\n" }, { "text/uri-list", "file:///x/b\n" } },
            { "/x/a" }, Transfer::Cut },
        { { { "text/plain", "file:///x/a" } }, {}, Transfer::Copy },
        // Only absolute local paths: nothing relative, on another host, cut short by a NUL,
        // shortened by a query or a fragment, or split by an escaped "/".
        { { { "text/uri-list",
              "file:relfile.txt\nfile://otherhost/x/b\nfile:///x/secret%00.txt\nfile:///x/q?y\nfile:///x/f#g\n"
              "file:///x/bad%zz\nfile://localhost/x/local\nfile:/x/single\nFILE:///x/upper\n"
              "file:///x/rel1%2Fsub\nfile:///x/a%2fb\n"
                  + QByteArray("\0file:///x/after-a-nul\n", 23) } },
            { "/x/local", "/x/single", "/x/upper" }, Transfer::Copy },
        { { { "x-special/gnome-copied-files", "cut\nrelative/entry.txt\nfile:///x/ok\n" } }, { "/x/ok" },
            Transfer::Cut },
        // Names travel as bytes: what is not UTF-8 comes back as the same bytes.
        { { { "text/uri-list", "file:///x/bad%FF.txt\nfile:///x/bad%EF%BF%BD.txt\n" } },
            { FileName::decode("/x/bad\xff.txt"), FileName::decode("/x/bad\xef\xbf\xbd.txt") }, Transfer::Copy },
    };
    for (const Case &c : cases) {
        ClipboardSnapshot s;
        s.formats = c.formats;
        // Nothing sets transfer before the call, so filesIn has to write it even when it finds no
        // files, as the text/plain case shows by expecting Copy.
        Transfer transfer;
        EXPECT_EQ(ClipboardFiles::filesIn(s, &transfer), c.files);
        EXPECT_EQ(transfer, c.transfer);
    }
}

// The base name ends at the first line break, NUL or character such as ":", "\" or "<", and may
// come out empty. Lines split at CR LF, CR or LF alike; a final break adds no empty line, but a
// leading one does. For the length limit, ".txt" takes 4 of 255 bytes and leaves 251. 中 is 3 bytes
// in UTF-8, so 83 of them make 249 and fit, while 84 would make 252 and pass the limit.
TEST_F(ClipboardTest, TextNamesAndLines)
{
    const struct
    {
        QString text;
        QString baseName;
        QStringList lines;
    } cases[] = {
        { "abc:def", "abc", { "abc:def" } },
        { "abc", "abc", { "abc" } },
        { "abc\r\nsecond\rthird\nfourth\n", "abc", { "abc", "second", "third", "fourth" } },
        { "\nafter a break", "", { "", "after a break" } },
        { "a\\b", "a", { "a\\b" } },
        { "<tag>", "", { "<tag>" } },
        { QString("before") + QChar(0) + "after", "before", { "before" } },
        // The name and ".txt" fit 255 bytes; a character is never cut in half.
        { QString(300, 'x'), QString(251, 'x'), { QString(300, 'x') } },
        { QString(90, QChar(0x4E2D)), QString(83, QChar(0x4E2D)), { QString(90, QChar(0x4E2D)) } },
        { "中文标题\n正文", "中文标题", { "中文标题", "正文" } },
        { "", "", {} },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ClipboardFiles::textBaseName(c.text), c.baseName) << c.text.toStdString();
        EXPECT_EQ(ClipboardFiles::textLines(c.text), c.lines) << c.text.toStdString();
    }
}

// Numbering starts at 2, as abc.txt itself is the first. The destination is given once without and
// once with a trailing slash, and both have to land in the same folder and share the numbering.
// The text is written whole, colon included, with a line break added at its end.
TEST_F(ClipboardTest, PastedTextNeverReplacesAFile)
{
    const QString dst = t.folder("dst");
    t.file("dst/abc.txt", "already here");
    for (const QString &destination : { dst, dst + "/" })
        PasteFromClipboard(destination, textSnapshot("abc:def\nline two"));
    EXPECT_EQ(readAll(t.path("dst/abc.txt")), "already here");
    EXPECT_EQ(readAll(t.path("dst/abc (2).txt")), "abc:def\nline two\n");
    EXPECT_EQ(readAll(t.path("dst/abc (3).txt")), "abc:def\nline two\n");

    // An empty first line leaves an empty base name, so the file is called just ".txt".
    PasteFromClipboard(dst, textSnapshot("\nstarts with a break"));
    EXPECT_EQ(readAll(t.path("dst/.txt")), "\nstarts with a break\n");

    // A first line longer than a name can be still gives a file, twice over.
    for (const QString &line : { QString(300, 'x'), QString(90, QChar(0x4E2D)) }) {
        // The second paste has no room for a number after the full-length base: 251 + 4 bytes
        // already make 255. The base must therefore shrink, which is why the check below counts
        // files by their first ten characters and does not spell out the second name.
        PasteFromClipboard(dst, textSnapshot(line));
        PasteFromClipboard(dst, textSnapshot(line));
        const QString base = ClipboardFiles::textBaseName(line);
        EXPECT_EQ(readAll(t.path("dst/" + base + ".txt")), line.toUtf8() + "\n");
        EXPECT_EQ(QDir(dst).entryList({ base.left(10) + "*" }).size(), 2);
    }
}

TEST_F(ClipboardTest, NothingHappensWhereNothingShould)
{
    // Holds both text and a picture, so with a real folder as destination it would give a file;
    // only the destination, which is no folder path, can make its case do nothing.
    ClipboardSnapshot everything = textSnapshot("abc");
    everything.bitmap = "BM fake picture";
    const QString dst = t.folder("dst");
    struct Case
    {
        QString destination;
        ClipboardSnapshot snapshot;
    } cases[] = {
        { "::{645FF040-5081-101B-9F08-00AA002F954E}", everything },
        { dst, textSnapshot("") },
        { dst, ClipboardSnapshot() },
    };
    for (const Case &c : cases)
        PasteFromClipboard(c.destination, c.snapshot);
    // One look at the end covers all the cases, since none of them may leave anything in dst.
    EXPECT_EQ(namesIn(dst), QStringList());
}

// The stamp follows the locale's date and time, with characters a file name should not hold
// replaced: 14:03:27 becomes 14.03.27. The US form matters because its slashes would otherwise
// split the name into folders.
TEST_F(ClipboardTest, PictureGetsTheDateStamp)
{
    const QDateTime when(QDate(2009, 5, 12), QTime(14, 3, 27));
    EXPECT_EQ(
        ClipboardFiles::bitmapFileName(when, QLocale(QLocale::Chinese, QLocale::China)), "2009-5-12 14.03.27.bmp");
    EXPECT_FALSE(ClipboardFiles::bitmapFileName(when, QLocale(QLocale::English, QLocale::UnitedStates)).contains('/'));

    ClipboardSnapshot picture;
    picture.bitmap = "BM picture bytes";
    const QString dst = t.folder("dst");
    PasteFromClipboard(dst, picture);
    PasteFromClipboard(dst, picture); // within the same second: a second name, not a replaced file
    const QStringList names = namesIn(dst);
    // Two files are expected even if the clock moves on between the pastes, as the stamps then
    // differ by themselves.
    ASSERT_EQ(names.size(), 2);
    for (const QString &n : names) {
        EXPECT_TRUE(n.endsWith(".bmp"));
        EXPECT_FALSE(n.contains(':'));
        // These bytes are no real bitmap, so equal content shows that the paste writes them as
        // they came, without decoding them.
        EXPECT_EQ(readAll(dst + "/" + n), "BM picture bytes");
    }
}

// The first paste moves a file and a folder with its content. For the second, the sources are
// gone, yet the clipboard still offers their paths both as files and as text; falling back to the
// text would leave a .txt file in "two".
TEST_F(ClipboardTest, CutThenPasteMovesAndASecondPasteChangesNothing)
{
    const QString a = t.file("src/a.txt", "a");
    const QString b = t.file("src/f/b.txt", "b");
    t.folder("one");
    t.folder("two");
    PutFilesOnClipboard(PathList::fromPaths({ a, t.path("src/f") }), true);
    PasteFromClipboard(t.path("one"));
    EXPECT_EQ(namesIn(t.path("one")), (QStringList { "a.txt", "f" }));
    EXPECT_EQ(namesIn(t.path("src")), QStringList());
    // The clipboard keeps the cut; pasting it again finds nothing to move and writes no text file.
    Transfer transfer;
    EXPECT_EQ(ClipboardFiles::filesIn(clipboard.content, &transfer), (QStringList { a, t.path("src/f") }));
    PasteFromClipboard(t.path("two"));
    EXPECT_EQ(namesIn(t.path("two")), QStringList());
    EXPECT_EQ(readAll(t.path("one/f/b.txt")), "b");
}

TEST_F(ClipboardTest, CopyPasteIntoTheSameFolderKeepsBoth)
{
    const QString a = t.file("d/a.txt", "a");
    PutFilesOnClipboard(PathList::fromPaths({ a }), false);
    PasteFromClipboard(t.path("d"));
    PasteFromClipboard(t.path("d"));
    // The list is sorted by name, and a space comes before a dot, so the numbered copies stand
    // ahead of a.txt.
    EXPECT_EQ(namesIn(t.path("d")), (QStringList { "a (2).txt", "a (3).txt", "a.txt" }));
}

// The clipboard is emptied right after startFor returns, so the copy succeeds only if the content
// was taken before that point and not when the worker gets to run.
TEST_F(ClipboardTest, PasteThreadWorksFromItsSnapshot)
{
    const QString a = t.file("src/a.txt", "a");
    t.folder("dst");
    PutFilesOnClipboard(PathList::fromPaths({ a }), false);
    // The worker frees itself when it is done: watched through a guard, never touched after.
    QPointer<QThread> thread = PasteThread::startFor(t.path("dst"));
    // What the clipboard holds later is not what the worker pastes.
    PutFilesOnClipboard(QString(), false);
    // Waiting this way keeps the event loop running, which a deletion queued to this thread would
    // need. The file is read only after the guard has turned null, when the worker is finished.
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 10000));
    EXPECT_EQ(readAll(t.path("dst/a.txt")), "a");
}

// Here numbers start at 1 and follow the name directly, unlike the " (2)" of a paste. Plain names
// 新建文件夹, 1 and 2 are taken, so the first free one is 3. For a file the number goes before the
// extension.
TEST_F(ClipboardTest, NewFolderAndNewFileNames)
{
    t.folder("p/新建文件夹");
    t.folder("p/新建文件夹1");
    t.file("p/新建文件夹2"); // a file holds the name too
    EXPECT_EQ(CreateNewFolder(t.path("p"), "新建文件夹"), t.path("p/新建文件夹3"));
    EXPECT_EQ(CreateNewFolder(t.path("p") + "/", "新建文件夹"), t.path("p/新建文件夹4"));
    EXPECT_TRUE(QFileInfo(t.path("p/新建文件夹4")).isDir());
    // The parent "q" was not created, so a returned path is no proof that the folder exists; a
    // caller who needs it has to look.
    EXPECT_EQ(CreateNewFolder(t.path("q"), "新建文件夹"), t.path("q/新建文件夹")) << "returned even when it fails";

    EXPECT_EQ(CreateNewFile(t.path("p"), "新建 文本文档", "txt"), t.path("p/新建 文本文档.txt"));
    EXPECT_EQ(CreateNewFile(t.path("p") + "/", "新建 文本文档", "txt"), t.path("p/新建 文本文档1.txt"));
    EXPECT_TRUE(QFileInfo(t.path("p/新建 文本文档1.txt")).isFile());
    EXPECT_EQ(QFileInfo(t.path("p/新建 文本文档1.txt")).size(), 0);
}

TEST_F(ClipboardTest, AnyNameTravelsThroughTheClipboardUnchanged)
{
    // Covers names that are not valid UTF-8, characters with a meaning in URIs, a line break
    // inside a name, and spaces at either end, each of which a careless escape or trim would
    // change.
    const QStringList paths { FileName::decode("/x/bad\xff.txt"), FileName::decode("/x/\xc4\xe3\xba\xc3"),
        "/x/a b%c#d?e.txt", "/x/中文", "/x/line\nbreak", "/x/trail ", "/x/ lead/y", "/x/a(GBK)" };
    for (Transfer transfer : { Transfer::Copy, Transfer::Cut }) {
        ClipboardSnapshot s;
        s.formats = ClipboardFiles::formatsFor(paths, transfer);
        for (const QString &format : { ClipboardFiles::gnomeFormat, ClipboardFiles::uriListFormat }) {
            // Each format is read on its own, or the GNOME one would answer for both. The URI list
            // cannot say "cut" by itself, so the KDE flag goes along with it.
            ClipboardSnapshot one;
            one.formats.insert(format, s.formats.value(format));
            if (format == ClipboardFiles::uriListFormat)
                one.formats.insert(ClipboardFiles::kdeCutFormat, s.formats.value(ClipboardFiles::kdeCutFormat));
            const ClipboardFiles::FileOffer offer = ClipboardFiles::offerIn(one);
            EXPECT_EQ(offer.paths, paths);
            EXPECT_EQ(offer.transfer, transfer);
            EXPECT_EQ(offer.refused, QStringList());
        }
        // Paths handed over as their bytes give the same offer, its text, and for a cut the
        // files the offer reads back as.
        NativePathList native;
        for (const QString &p : paths)
            native.append(FileName::encode(p));
        const ClipboardContents contents = ClipboardFiles::contentsFor(native, transfer);
        EXPECT_EQ(contents.formats, s.formats);
        EXPECT_EQ(contents.text, ClipboardFiles::textFor(paths));
        // The text shows each name as the file list does: no byte lost to "?", no line broken.
        QStringList shown;
        for (const QString &p : paths)
            shown << NameDisplay::shown(p);
        EXPECT_EQ(contents.text, shown.join('\n'));
        // Eight paths need seven separators. One path has a line break in its own name, so an
        // eighth here would mean that it was shown raw.
        EXPECT_EQ(contents.text.count('\n'), paths.size() - 1);
        EXPECT_FALSE(contents.text.contains(QStringLiteral("bad?.txt")));
        EXPECT_FALSE(contents.text.contains(QChar(0xFFFD)));
        // The set of cut files is filled for a cut only; a copy leaves it empty.
        EXPECT_EQ(
            contents.cutFiles, transfer == Transfer::Cut ? QSet<QString>(paths.begin(), paths.end()) : QSet<QString>());
    }
}

// One good path stands ahead of 100000 relative ones. The message names the first ten and counts
// the rest, 100000 - 10 = 99990. Heading, ten names and closing line need 11 line breaks, within
// the 12 allowed.
TEST_F(ClipboardTest, RefusedEntriesAreNamedInOneShortMessageAndTheRestIsPasted)
{
    const QString a = t.file("src/a.txt", "a");
    const QString dst = t.folder("dst");
    QByteArray list = ClipboardFiles::uriOf(a) + "\n";
    for (int i = 0; i < 100000; ++i)
        list += "file:relative" + QByteArray::number(i) + "\n";
    ClipboardSnapshot s;
    s.formats.insert(ClipboardFiles::uriListFormat, list);
    QStringList messages;
    // Replaces the factory from SetUp, and has to do so before the paste. Every prompts object it
    // makes writes to the same list, so the size check below covers the whole operation.
    FileOperationPrompts::setFactory([&](FileOperationKind) {
        auto p = std::make_unique<FakeFileOperationPrompts>();
        return std::unique_ptr<FileOperationPrompts>(new MessageRecorder(std::move(p), &messages));
    });
    PasteFromClipboard(dst, s);
    EXPECT_EQ(namesIn(dst), QStringList { "a.txt" });
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("剪贴板中的以下 100000 项不是本机文件的完整路径，已被忽略：\nfile:relative0\n"));
    EXPECT_TRUE(messages[0].endsWith("\n…以及另外 99990 项"));
    EXPECT_LE(messages[0].count('\n'), 12);
}

// These paths are absolute and well formed, so they pass the reading step that refuses relative
// entries and fail only because no such files exist. That message is shortened the same way, to
// ten names and a count.
TEST_F(ClipboardTest, ManyMissingFilesAreReportedInAMessageThatFitsTheScreen)
{
    QStringList paths;
    for (int i = 0; i < 100000; ++i)
        paths << t.path(QString("gone/%1.txt").arg(i));
    ClipboardSnapshot s;
    s.formats = ClipboardFiles::formatsFor(paths, Transfer::Copy);
    QStringList messages;
    FileOperationPrompts::setFactory([&](FileOperationKind) {
        auto p = std::make_unique<FakeFileOperationPrompts>();
        return std::unique_ptr<FileOperationPrompts>(new MessageRecorder(std::move(p), &messages));
    });
    PasteFromClipboard(t.folder("dst"), s);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith("\n…以及另外 99990 项"));
    EXPECT_LE(messages[0].count('\n'), 12);
}

} // namespace

// A program that offers one item twice in a drop gets it copied once, not asked about as a
// conflict with itself.
TEST_F(ClipboardTest, ADropOfferingAnItemTwiceTakesItOnce)
{
    // The first and third entries are spelled differently but name the same path, so duplicates
    // have to be found after decoding, not by comparing the URIs. The first occurrence keeps its
    // place in the order.
    const ClipboardFiles::FileOffer offer = ClipboardFiles::offerIn(
        ClipboardFiles::droppedFiles("file:///x/a.txt\r\nfile:///x/b\r\nfile://localhost/x/a.txt\r\n", Transfer::Copy));
    EXPECT_EQ(offer.paths, (QStringList { "/x/a.txt", "/x/b" }));
}
