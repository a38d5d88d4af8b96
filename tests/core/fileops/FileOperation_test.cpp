/*
 * Runs real file jobs (copy, move, delete, erase) on temporary folder trees and checks the outcome
 * on disk. A test builds a tree, runs a FileOperationJob with scripted prompts, then compares
 * snapshots, file contents and what the prompts recorded. Answers must be queued before the job
 * runs, because the job asks for them while it works; messages, conflicts, errors and progress are
 * read afterwards. The fixture's prompts are shared by the runs within one test, so tests that
 * compare messages run by run clear them in between. A few tests call the helpers for free names,
 * temporary names, path lists and message text directly.
 */
#include "core/fileops/FileOperation.h"
#include "core/fileops/PathList.h"
#include "core/namespace/FileName.h"

#include "FakeFileOperationPrompts.h"
#include "TempTree.h"
#include "TrashFixtures.h"
#include "TreeSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Choice = FileOperationPrompts::ConflictChoice;

// A file that can't be opened reads as "<missing>" instead of empty, so a lost file can't pass for
// an empty one. ReplaceAcrossKinds also expects this marker as a result.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// lstat looks at the name itself and doesn't follow a link, so a dangling link counts as existing.
bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// The path must exist: the result of lstat isn't looked at here. For a link this is the inode of
// the link, not of its target.
ino_t inodeOf(const QString &path)
{
    struct stat st;
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

// A tree with what a copy tends to get wrong: binary content larger than one chunk of a
// buffer, kept permissions and times, links (relative, dangling, to a folder), an empty folder.
void makeFixture(TempTree &t, const QString &top)
{
    // The odd 17 bytes past 3 MiB leave a short last piece for any buffer of even size. The bytes
    // cover more than text: i = 0 gives 0x00, and i = 1 gives 7919 >> 3 = 989, kept as its low
    // byte 0xDD. The unsigned product may wrap, which is well defined.
    QByteArray binary;
    for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i)
        binary.append(char((quint32(i) * 7919u) >> 3));
    t.file(top + "/文本 文档.txt", "你好\n");
    t.file(top + "/big.bin", binary);
    t.file(top + "/sub/deeper/leaf.txt", "leaf");
    t.file(top + "/sub/.hidden", "h");
    t.folder(top + "/empty");
    t.symlink(top + "/link-to-leaf", "sub/deeper/leaf.txt");
    t.symlink(top + "/dangling", "/nonexistent/target");
    t.symlink(top + "/link-to-sub", "sub");
    // The modes are set with chmod after creation, so the umask of whoever runs the tests has no
    // part in them.
    const QString secret = t.file(top + "/secret.txt", "s");
    ::chmod(QFile::encodeName(secret).constData(), 0640);
    ::chmod(QFile::encodeName(t.path(top + "/sub")).constData(), 0750);
    // First the access time, then the modification time; the nanoseconds show whether a copy keeps
    // more than whole seconds. This has to come last: writing a file or adding an entry to a
    // folder sets its modification time anew, so "deeper" can only be dated once its leaf is
    // there.
    struct timespec times[2] = { { 1000000000, 0 }, { 1234567890, 123456789 } };
    ::utimensat(AT_FDCWD, QFile::encodeName(secret).constData(), times, 0);
    ::utimensat(AT_FDCWD, QFile::encodeName(t.path(top + "/sub/deeper")).constData(), times, 0);
}

// gtest builds a new instance for each test, so tree and prompts start fresh every time. Within
// one test, run() makes a new job per call but hands over the same prompts, so records pile up
// over several runs and unused answers stay queued.
struct FileOperationTest : ::testing::Test
{
    TempTree t;
    FakeFileOperationPrompts prompts;

    bool run(FileOperationKind kind, const QStringList &sources, const QString &destination)
    {
        FileOperationJob job(kind, sources, destination, prompts);
        return job.run();
    }
};

TEST_F(FileOperationTest, CopyAndMoveKeepTheTreeByteForByte)
{
    // Each kind gets its own tree, since the move takes its source away. The fixture's prompts
    // serve both runs, so the check for errors after the loop covers both.
    for (FileOperationKind kind : { FileOperationKind::Copy, FileOperationKind::Move }) {
        TempTree tree;
        makeFixture(tree, "src/tree");
        tree.folder("dst");
        // Snapshot and inode must be taken before the run: after a move there is nothing left at
        // the source to compare with.
        const auto before = treeSnapshot(tree.path("src/tree"));
        const ino_t inode = inodeOf(tree.path("src/tree"));
        ASSERT_TRUE(run(kind, { tree.path("src/tree") }, tree.path("dst")));
        EXPECT_EQ(treeSnapshot(tree.path("dst/tree")), before);
        EXPECT_EQ(leftoverParts(tree.path("dst")), QStringList());
        if (kind == FileOperationKind::Copy) {
            EXPECT_EQ(treeSnapshot(tree.path("src/tree")), before);
        } else {
            EXPECT_FALSE(exists(tree.path("src/tree")));
            // Within one file system a move is a rename: the same folder, not a copy of it.
            EXPECT_EQ(inodeOf(tree.path("dst/tree")), inode);
        }
    }
    EXPECT_TRUE(prompts.errors.isEmpty());
    EXPECT_TRUE(prompts.finishedSuccess);
}

// Every reason a failure is told by is in words of the interface, never the system's English.
TEST(FileOperationReasons, EveryErrorNumberReadsInChinese)
{
    // 1 to 133 are the error numbers Linux defines. Zero is left out because it stands for no
    // error.
    for (int error = 1; error < 134; ++error) {
        const QString reason = FileSystemOps::Result { error }.reason();
        EXPECT_FALSE(reason.contains(QRegularExpression("[A-Za-z]"))) << error << ": " << reason.toStdString();
    }
}

TEST_F(FileOperationTest, PlanCountsItemsAndBytes)
{
    t.file("src/a.txt", "12345");
    t.file("src/f/b.txt", "123");
    t.symlink("src/f/l", "b.txt");
    t.folder("dst");
    FileOperationJob job(FileOperationKind::Copy, { t.path("src/a.txt"), t.path("src/f") }, t.path("dst"), prompts);
    ASSERT_TRUE(job.run());
    EXPECT_EQ(prompts.plannedProgress.itemsTotal, 4); // a.txt, f, b.txt, l
    // 5 bytes of a.txt and 3 of b.txt. The link counts as an item but adds no bytes, neither its
    // target's 3 nor the length of the path it stores.
    EXPECT_EQ(prompts.plannedProgress.bytesTotal, 8);
    // Done must meet the total exactly at the end, or a progress bar would stop short of full or
    // run past it.
    EXPECT_EQ(prompts.lastProgress.itemsDone, 4);
    EXPECT_EQ(prompts.lastProgress.bytesDone, 8);
}

// A refusal has to come before the first change on disk, so each case checks three things: run()
// returns false, exactly one message with the full wording, and an unchanged tree.
TEST_F(FileOperationTest, RefusedOperationsChangeNothing)
{
    t.file("a/b/c.txt", "c");
    t.file("a/x.txt", "x");
    t.file("a/a/inner.txt", "a folder named like the one that holds it");
    struct Case
    {
        FileOperationKind kind;
        QString source;
        QString destination;
        QString message;
    } cases[] = {
        { FileOperationKind::Copy, "a", "a", "无法复制“a”：目标文件夹是源文件夹的子文件夹。" },
        { FileOperationKind::Copy, "a", "a/b", "无法复制“a”：目标文件夹是源文件夹的子文件夹。" },
        { FileOperationKind::Move, "a", "a/b", "无法移动“a”：目标文件夹是源文件夹的子文件夹。" },
        { FileOperationKind::Move, "a/b", "a", "无法移动“b”：源文件夹和目标文件夹相同。" },
        { FileOperationKind::Move, "a/x.txt", "a", "无法移动“x.txt”：源文件夹和目标文件夹相同。" },
        { FileOperationKind::Copy, "a/x.txt", "nowhere", "无法复制到“" + t.path("nowhere") + "”：目标文件夹不存在。" },
        // Into the folder that holds its own folder of the same name: it would replace what holds it.
        { FileOperationKind::Move, "a/a", "", "无法移动“a”：目标位置“" + t.path("a") + "”是它所在的文件夹。" },
        { FileOperationKind::Copy, "a/a", "", "无法复制“a”：目标位置“" + t.path("a") + "”是它所在的文件夹。" },
    };
    // One snapshot serves all cases because none may change anything. A case that did would make
    // the later ones fail as well, so the first failure is the one to look at.
    const auto before = treeSnapshot(t.root());
    for (const Case &c : cases) {
        prompts.messages.clear();
        EXPECT_FALSE(run(c.kind, { t.path(c.source) }, t.path(c.destination))) << c.source.toStdString();
        EXPECT_EQ(prompts.messages, QStringList { c.message });
        EXPECT_EQ(treeSnapshot(t.root()), before);
    }
}

// A NUL ends the path where the system reads it: "a\0/x" would act on "a". Such a path names
// nothing, as a source or as a destination, and the tree stays as it was.
TEST_F(FileOperationTest, APathHoldingANulNamesNothing)
{
    t.file("a/x.txt", "x");
    t.folder("b");
    // The NUL is added as a QChar because a plain literal "\0/x.txt" would end at its first
    // character when turned into a QString, and the paths below would be ordinary ones.
    const QString cut = QString(QChar(0)) + "/x.txt";
    const struct
    {
        FileOperationKind kind;
        QString source;
        QString destination;
        const char *said;
    } cases[] = {
        { FileOperationKind::Delete, t.path("a") + cut, QString(), "已不存在" },
        { FileOperationKind::Erase, t.path("a") + cut, QString(), "已不存在" },
        { FileOperationKind::Move, t.path("a") + cut, t.path("b"), "已不存在" },
        { FileOperationKind::Copy, t.path("a/x.txt"), t.path("b") + cut, "目标文件夹不存在" },
        { FileOperationKind::Move, t.path("a/x.txt"), t.path("b") + cut, "目标文件夹不存在" },
    };
    const auto before = treeSnapshot(t.root());
    for (const auto &c : cases) {
        prompts.messages.clear();
        EXPECT_FALSE(run(c.kind, { c.source }, c.destination)) << int(c.kind);
        // Fatal, because the next line reads messages[0].
        ASSERT_EQ(prompts.messages.size(), 1) << int(c.kind);
        EXPECT_TRUE(prompts.messages[0].contains(QString::fromUtf8(c.said))) << prompts.messages[0].toStdString();
        EXPECT_EQ(treeSnapshot(t.root()), before) << int(c.kind);
    }
    // The low-level calls must refuse such paths by themselves, without the checks of a job in
    // front of them.
    EXPECT_FALSE(FileSystemOps::makeFolder(t.path("b") + cut, 0755));
    EXPECT_FALSE(FileSystemOps::renameNoReplace(t.path("a/x.txt"), t.path("b") + cut));
    EXPECT_EQ(treeSnapshot(t.root()), before);
}

TEST_F(FileOperationTest, MissingSourcesAreNamedAndTheRestIsDone)
{
    // The second paste of a cut: the first moved the files away, so nothing happens.
    t.file("src/a.txt", "a");
    t.file("src/b.txt", "b");
    t.folder("one");
    t.folder("two");
    const QStringList sources { t.path("src/a.txt"), t.path("src/b.txt") };
    ASSERT_TRUE(run(FileOperationKind::Move, sources, t.path("one")));
    // With every source gone the job fails and names them all in one message, in the order they
    // were given.
    EXPECT_FALSE(run(FileOperationKind::Move, sources, t.path("two")));
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(
        prompts.messages[0].endsWith("没有执行任何操作。\n" + t.path("src/a.txt") + "\n" + t.path("src/b.txt")));

    // One of them came back: it is moved, and the one still gone is named.
    prompts.messages.clear();
    t.file("src/a.txt", "a again");
    // False although a.txt does get moved: the result says whether everything asked for was done,
    // not whether anything was.
    EXPECT_FALSE(run(FileOperationKind::Move, sources, t.path("two")));
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_TRUE(prompts.messages[0].contains(t.path("src/b.txt")));
    EXPECT_FALSE(prompts.messages[0].contains(t.path("src/a.txt")));
    EXPECT_FALSE(exists(t.path("src/a.txt")));
    EXPECT_EQ(readAll(t.path("two/a.txt")), "a again");
}

// Goes through each answer for copy and move with the same clash, dst/a.txt. Skip counts as
// success, since the user chose it, while Cancel makes the run fail. A source disappears only when
// a move really placed it, that is after Replace or KeepBoth.
TEST_F(FileOperationTest, ConflictAnswers)
{
    struct Case
    {
        FileOperationKind kind;
        Choice choice;
        QByteArray expectedTarget; // content of dst/a.txt afterwards
        QString extraName; // a second file made, if any
        bool sourceRemains;
        bool success;
    } cases[] = {
        { FileOperationKind::Copy, Choice::Replace, "new", "", true, true },
        { FileOperationKind::Copy, Choice::Skip, "old", "", true, true },
        { FileOperationKind::Copy, Choice::KeepBoth, "old", "a (2).txt", true, true },
        { FileOperationKind::Copy, Choice::Cancel, "old", "", true, false },
        { FileOperationKind::Move, Choice::Replace, "new", "", false, true },
        { FileOperationKind::Move, Choice::Skip, "old", "", true, true },
        { FileOperationKind::Move, Choice::KeepBoth, "old", "a (2).txt", false, true },
        { FileOperationKind::Move, Choice::Cancel, "old", "", true, false },
    };
    for (const Case &c : cases) {
        TempTree tree;
        const QString source = tree.file("src/a.txt", "new");
        tree.file("dst/a.txt", "old");
        FakeFileOperationPrompts p;
        // The false means the answer holds for this one conflict only; ApplyToAllAsksOnce covers
        // true.
        p.conflictAnswers.push_back({ c.choice, false });
        FileOperationJob job(c.kind, { source }, tree.path("dst"), p);
        // Puts choice and kind into one number, the kind in the tens, so a failure shows which row
        // of the table it belongs to.
        SCOPED_TRACE(int(c.choice) + 10 * int(c.kind));
        EXPECT_EQ(job.run(), c.success);
        EXPECT_EQ(p.conflicts, QStringList { tree.path("dst/a.txt") });
        // Expected for all four answers, not just KeepBoth: the free name is worked out before the
        // question, so that it can be shown with it.
        EXPECT_EQ(p.keepBothNames, QStringList { "a (2).txt" });
        EXPECT_EQ(readAll(tree.path("dst/a.txt")), c.expectedTarget);
        if (!c.extraName.isEmpty()) {
            EXPECT_EQ(readAll(tree.path("dst/" + c.extraName)), "new");
        }
        EXPECT_EQ(exists(source), c.sourceRemains);
        EXPECT_EQ(leftoverParts(tree.root()), QStringList());
    }
}

TEST_F(FileOperationTest, ApplyToAllAsksOnce)
{
    t.file("src/a.txt", "new a");
    t.file("src/b.txt", "new b");
    t.file("dst/a.txt", "old a");
    t.file("dst/b.txt", "old b");
    // A single answer is queued for two clashes. The second file must be replaced on the strength
    // of the first answer, without another question.
    prompts.conflictAnswers.push_back({ Choice::Replace, true });
    ASSERT_TRUE(run(FileOperationKind::Copy, { t.path("src/a.txt"), t.path("src/b.txt") }, t.path("dst")));
    EXPECT_EQ(prompts.conflicts.size(), 1);
    EXPECT_EQ(readAll(t.path("dst/a.txt")), "new a");
    EXPECT_EQ(readAll(t.path("dst/b.txt")), "new b");
}

// Two folders of the same name aren't a conflict in themselves: they are merged, and only
// same.txt, present on both sides, leads to a question. Files found on one side only are kept or
// brought over without asking.
TEST_F(FileOperationTest, FoldersMergeAndAskPerName)
{
    for (FileOperationKind kind : { FileOperationKind::Copy, FileOperationKind::Move }) {
        TempTree tree;
        tree.file("src/f/same.txt", "new");
        tree.file("src/f/only-src.txt", "s");
        tree.file("dst/f/same.txt", "old");
        tree.file("dst/f/only-dst.txt", "d");
        FakeFileOperationPrompts p;
        p.conflictAnswers.push_back({ Choice::Skip, false });
        FileOperationJob job(kind, { tree.path("src/f") }, tree.path("dst"), p);
        EXPECT_TRUE(job.run());
        EXPECT_EQ(p.conflicts, QStringList { tree.path("dst/f/same.txt") });
        EXPECT_EQ(readAll(tree.path("dst/f/same.txt")), "old");
        EXPECT_EQ(readAll(tree.path("dst/f/only-src.txt")), "s");
        EXPECT_EQ(readAll(tree.path("dst/f/only-dst.txt")), "d");
        // The skipped file stays where it was, so its folder does too.
        EXPECT_EQ(readAll(tree.path("src/f/same.txt")), "new");
        // A move takes this file out of the source folder even though its neighbour was skipped,
        // so a merge moves file by file and not the folder as a whole.
        EXPECT_EQ(exists(tree.path("src/f/only-src.txt")), kind == FileOperationKind::Copy);
    }
}

TEST_F(FileOperationTest, ReplaceAcrossKinds)
{
    // A file replacing a folder and a folder replacing a file: the old one goes only once the new
    // is in place, and a replaced folder, which may hold far more than its name, goes to the Trash.
    struct Case
    {
        bool sourceIsFolder;
    } cases[] = { { false }, { true } };
    for (const Case &c : cases) {
        TempTree tree;
        // The Trash of the home folder lies under XDG_DATA_HOME, so this keeps the test out of the
        // real one. It must be set before the job runs, and again in each turn, because each turn
        // has its own tree.
        const QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(tree.folder("data")));
        // tree.file returns the path of the file, and section drops its last part:
        // ".../src/x/inner.txt" becomes ".../src/x", the folder to be copied.
        const QString source
            = c.sourceIsFolder ? tree.file("src/x/inner.txt", "new").section('/', 0, -2) : tree.file("src/x", "new");
        if (c.sourceIsFolder) {
            tree.file("dst/x", "old file");
        } else {
            tree.file("dst/x/inner.txt", "old");
        }
        FakeFileOperationPrompts p;
        p.conflictAnswers.push_back({ Choice::Replace, false });
        FileOperationJob job(FileOperationKind::Copy, { source }, tree.path("dst"), p);
        EXPECT_TRUE(job.run());
        // The source can serve as the yardstick after the run because this is a copy, which leaves
        // it in place.
        EXPECT_EQ(treeSnapshot(tree.path("dst/x")), treeSnapshot(source));
        EXPECT_EQ(leftoverParts(tree.root()), QStringList());
        EXPECT_EQ(readAll(tree.path("data/Trash/files/x/inner.txt")), c.sourceIsFolder ? "<missing>" : "old");
        qputenv("XDG_DATA_HOME", savedDataHome);
    }
}

// Copying into the folder the source already lies in means a duplicate, so a new name is picked
// without asking. "a (2).txt" is taken, hence "a (3).txt"; the folder f becomes "f (2)". A move
// into the same folder is refused instead, see RefusedOperationsChangeNothing.
TEST_F(FileOperationTest, CopyIntoItsOwnFolderMakesASecondCopy)
{
    t.file("d/a.txt", "a");
    t.file("d/a (2).txt", "taken");
    t.file("d/f/x", "x");
    ASSERT_TRUE(run(FileOperationKind::Copy, { t.path("d/a.txt"), t.path("d/f") }, t.path("d")));
    EXPECT_EQ(readAll(t.path("d/a (3).txt")), "a");
    EXPECT_EQ(readAll(t.path("d/f (2)/x")), "x");
    EXPECT_TRUE(prompts.conflicts.isEmpty());
}

// freeName looks at what is on disk. A name not in use comes back unchanged; otherwise numbers are
// tried from 2 upwards. For a file the number goes before the extension, while in a folder's name
// a dot starts no extension, so "dir.d" becomes "dir.d (2)" and not "dir (2).d".
TEST_F(FileOperationTest, FreeNames)
{
    t.file("abc.txt");
    t.file("abc (2).txt");
    t.folder("dir.d");
    t.file("noext");
    const struct
    {
        QString name;
        QString free;
    } cases[] = {
        { "abc.txt", "abc (3).txt" },
        { "new.txt", "new.txt" },
        { "dir.d", "dir.d (2)" },
        { "noext", "noext (2)" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(freeName(t.root(), c.name), c.free);
}

// Messages list paths as the file list shows them: raw, a byte that is not UTF-8 drew U+FFFD and
// a blank at the end was unseen.
TEST(PathsForMessage, ShowsEachPathAsTheFileListDoesAndCountsTheRest)
{
    // Three names that would mislead if shown raw: bytes that are GBK and not UTF-8, a byte valid
    // in neither together with a blank at the end, and U+202E, which turns the direction of the
    // text so that "txt.exe" would read as "exe.txt".
    QStringList paths = { FileName::decode("/a/\xd6\xd0.txt"), FileName::decode("/b\xff/c "), "/d/rtl\u202Etxt.exe" };
    EXPECT_EQ(pathsForMessage(paths), QString::fromUtf8("/a/中.txt（GBK）\n/b\\xFF/c\\x20\n/d/rtl\\u202Etxt.exe"));
    for (int i = 0; i < 12; ++i)
        paths << QStringLiteral("/e/%1").arg(i);
    // 3 + 12 = 15 paths, of which ten are listed: the first three and /e/0 to /e/6. The remaining
    // five, /e/7 to /e/11, are only counted.
    const QString text = pathsForMessage(paths);
    EXPECT_TRUE(text.endsWith(QString::fromUtf8("/e/6\n…以及另外 5 项"))) << text.toStdString();
}

TEST_F(FileOperationTest, CancelLeavesNoHalfCopy)
{
    QByteArray big(40 * 1024 * 1024, 'x');
    t.file("src/tree/a.txt", "a");
    t.file("src/tree/big.bin", big);
    t.file("src/single.bin", big);
    t.folder("dst");
    const auto before = treeSnapshot(t.path("src"));
    // Called from inside run(), so the flag is raised while the 40 MiB file is under way. Going
    // past 1 MiB also makes sure that a.txt, a single byte, can't set it off.
    prompts.onProgress = [&](const FileOperationProgress &p) {
        if (p.bytesDone > 1024 * 1024)
            prompts.cancel = true;
    };
    // A cancel in the middle of a folder must also take back what was already finished in it, here
    // a.txt; for a single file only the unfinished copy has to go.
    for (const QString &source : { t.path("src/tree"), t.path("src/single.bin") }) {
        // The flag is still up from the run before and would stop this one at once.
        prompts.cancel = false;
        EXPECT_FALSE(run(FileOperationKind::Copy, { source }, t.path("dst")));
        EXPECT_EQ(treeSnapshot(t.path("src")), before);
        // Hidden entries are asked for because the temporary names of copies start with a dot and
        // would otherwise go unnoticed.
        EXPECT_EQ(QDir(t.path("dst")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
    EXPECT_TRUE(prompts.errors.isEmpty()) << "a cancel is not an error";
}

TEST_F(FileOperationTest, PathListRoundTrip)
{
    const QStringList paths { "/a b/c.txt", "/中文/文件" };
    const QString list = PathList::fromPaths(paths);
    // Each path is closed by a NUL, the last one too. No path can contain that character, so
    // blanks and even line breaks in names need no quoting.
    EXPECT_EQ(list, QString("/a b/c.txt") + QChar(0) + "/中文/文件" + QChar(0));
    EXPECT_EQ(PathList::toPaths(list), paths);
    EXPECT_EQ(PathList::fromPaths({}), QString());
    EXPECT_EQ(PathList::toPaths(QString()), QStringList());
}

} // namespace

namespace {

TEST_F(FileOperationTest, ProgressAndCancelComeEveryFewMegabytes)
{
    t.file("src/big.bin", QByteArray(96 * 1024 * 1024, 'b'));
    t.folder("dst");
    // last starts at 0, so the stretch before the first report is measured like the later ones.
    qint64 last = 0, widestStep = 0;
    int calls = 0;
    prompts.onProgress = [&](const FileOperationProgress &p) {
        widestStep = std::max(widestStep, p.bytesDone - last);
        last = p.bytesDone;
        ++calls;
    };
    ASSERT_TRUE(run(FileOperationKind::Copy, { t.path("src/big.bin") }, t.path("dst")));
    EXPECT_LE(widestStep, 8 * 1024 * 1024);
    // Follows from the limit above: 96 MiB in steps of at most 8 MiB takes at least 12 reports. A
    // cancel can only be noticed as often as that.
    EXPECT_GE(calls, 12);
}

TEST_F(FileOperationTest, CopiesKeepNamesAsLongAsTheLimit)
{
    // The limit is in bytes, not characters: 85 characters already fill a name of 255 bytes.
    // Adding " (2)" for the second copy would give 259, so the new name has to give up some of its
    // characters.
    const QString name = QString(85, QChar(0x6587)); // 85 × 3 bytes = 255
    t.file("src/" + name, "x");
    t.folder("dst");
    ASSERT_TRUE(run(FileOperationKind::Copy, { t.path("src/" + name) }, t.path("dst")));
    // A second copy beside the first must still fit the limit.
    ASSERT_TRUE(run(FileOperationKind::Copy, { t.path("dst/" + name) }, t.path("dst")));
    const QStringList names = QDir(t.path("dst")).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(names.size(), 2);
    for (const QString &n : names)
        EXPECT_LE(n.toUtf8().size(), 255);
    EXPECT_TRUE(names.contains(name));
}

// A copy is written under a temporary name beside its target, and that name must be valid even
// when the target's own name uses up the limit. The leading dot, ".part" and the mark of the
// writer all have to fit into 255 bytes.
TEST_F(FileOperationTest, TemporaryNamesFitAndTellTheirWriter)
{
    t.folder("dst");
    // A short name, then 255 bytes of three-byte characters, then 255 of single-byte ones: cutting
    // by characters instead of bytes would pass the last and fail the second.
    for (const QString &name : { QString("a.txt"), QString(85, QChar(0x6587)), QString(255, QLatin1Char('z')) }) {
        const QString temporary = FileSystemOps::temporarySibling(t.path("dst"), name);
        const QString own = QFileInfo(temporary).fileName();
        EXPECT_LE(own.toUtf8().size(), 255);
        EXPECT_TRUE(own.startsWith('.'));
        EXPECT_TRUE(own.endsWith(".part"));
        // This process is alive: its work in progress is never taken for a leftover.
        EXPECT_FALSE(FileSystemOps::isStaleTemporary(own));
    }
    // A dot in front and ".part" at the end aren't enough: a user's own file may be called that,
    // and taking it for a leftover could cost them the file.
    EXPECT_FALSE(FileSystemOps::isStaleTemporary(".ordinary.part"));
    EXPECT_FALSE(FileSystemOps::isStaleTemporary("notes.txt"));
}

TEST_F(FileOperationTest, MovingOntoAnotherNameOfTheSameFileDropsTheOldName)
{
    const QString a = t.file("one/f.txt", "same");
    t.folder("two");
    // Two hard links to one file. POSIX rename() does nothing in this case and still reports
    // success, leaving both names, so the move has to remove the old name itself.
    ASSERT_EQ(::link(QFile::encodeName(a).constData(), QFile::encodeName(t.path("two/f.txt")).constData()), 0);
    prompts.conflictAnswers = { { Choice::Replace, false } };
    ASSERT_TRUE(run(FileOperationKind::Move, { a }, t.path("two")));
    EXPECT_FALSE(exists(a));
    EXPECT_EQ(readAll(t.path("two/f.txt")), "same");
}

} // namespace
// A tree deeper than a path can name (25 folders of 198 bytes under "top", 5,000 bytes): a delete
// takes all of it; a copy says the rest lies too deep and, after 跳过, leaves no empty
// folders that only led there, while what could be copied arrives.
TEST_F(FileOperationTest, ATreeTooDeepForAPath)
{
    TrashFixtures::HomeTrashIn home { t.folder("data") };
    // Returns nothing because gtest's ASSERT macros leave the enclosing function with a plain
    // return; a failure in here ends this lambda, not the test.
    auto makeDeep = [&] {
        t.file("top/shallow.txt", "shallow");
        // The tree is built from folder to folder through descriptors, since no full path could
        // name the lower levels: 21 folders take 21 × 199 = 4,179 bytes with their slashes, more
        // than the 4,096 a path may have.
        int fd = ::open(QFile::encodeName(t.path("top")).constData(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < 25; ++i) {
            // A different letter for each level, 'a' to 'y', so the outermost folder can be named
            // in the checks below.
            const QByteArray name(198, char('a' + i));
            ASSERT_EQ(::mkdirat(fd, name.constData(), 0755), 0);
            // The child is opened before its parent is closed, because it can only be reached
            // through the parent. At most two descriptors are open at a time.
            const int next = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
            ::close(fd);
            ASSERT_GE(next, 0);
            fd = next;
        }
        const int file = ::openat(fd, "bottom.txt", O_WRONLY | O_CREAT, 0644);
        ::close(file);
        ::close(fd);
    };
    struct Case
    {
        const char *what;
        std::function<void()> act;
        std::function<void()> check;
    };
    const Case cases[] = {
        { "erased", [&] { EXPECT_TRUE(run(FileOperationKind::Erase, { t.path("top") }, QString())); },
            [&] { EXPECT_FALSE(exists(t.path("top"))); } },
        { "erased from the Trash",
            [&] {
                // The first Delete puts the tree into the Trash; the second, aimed at the item
                // inside the Trash, removes it for good together with its .trashinfo record.
                ASSERT_TRUE(run(FileOperationKind::Delete, { t.path("top") }, QString()));
                EXPECT_TRUE(run(FileOperationKind::Delete, { t.path("data/Trash/files/top") }, QString()));
            },
            [&] {
                EXPECT_FALSE(exists(t.path("data/Trash/files/top")));
                EXPECT_FALSE(exists(t.path("data/Trash/info/top.trashinfo")));
            } },
        { "copied",
            [&] {
                prompts.errorAnswers = { FileOperationPrompts::ErrorChoice::Skip };
                EXPECT_FALSE(run(FileOperationKind::Copy, { t.path("top") }, t.folder("out")));
                // One error for the whole part that lies too deep, not one per level. Only one
                // Skip is queued for it.
                ASSERT_EQ(prompts.errors.size(), 1);
                EXPECT_TRUE(
                    prompts.errors[0].endsWith("：它所在的文件夹层次太深，完整路径超过了系统允许的 4096 字节。"))
                    << prompts.errors[0].right(60).toStdString();
            },
            [&] {
                EXPECT_EQ(readAll(t.path("out/top/shallow.txt")), "shallow");
                // The folders that would have led down to the unreachable part must be gone again,
                // leaving only the file that was copied.
                EXPECT_EQ(QDir(t.path("out/top")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                    QStringList { "shallow.txt" });
                EXPECT_TRUE(exists(t.path("top/" + QString(198, 'a'))));
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh object drops the errors and leftover answers of the case before.
        prompts = FakeFileOperationPrompts();
        prompts.confirmAnswers = { true, true };
        makeDeep();
        c.act();
        if (QByteArray(c.what) != "copied") {
            EXPECT_EQ(prompts.errors, QStringList());
        }
        c.check();
        // Separate prompts keep the clearing up out of the records of the case. The result of
        // run() isn't checked, because top or out may already be missing and a missing source
        // makes it false.
        FakeFileOperationPrompts yes;
        yes.confirmAnswers = { true };
        FileOperationJob(FileOperationKind::Erase, { t.path("top"), t.path("out") }, QString(), yes).run();
        // The next case builds top again, and mkdirat would fail on a folder that is still there.
        ASSERT_FALSE(exists(t.path("top")));
    }
}
