// Undo and redo on real folders: each kind of step taken back and done again, byte for byte, an
// undo that meets something changed since, and undos that stop half-way and lose nothing.
#include "core/fileops/UndoJob.h"

#include "core/fileops/FileSystemOps.h"
#include "core/fileops/Trash.h"

#include "FakeFileOperationPrompts.h"
#include "FatVolume.h"
#include "ScratchVolume.h"
#include "TempTree.h"
#include "TrashFixtures.h"
#include "TreeSnapshot.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using What = FileOperationStep::What;

// Every call goes to one scripted stand-in, whichever phase of an undo makes it.
class Forward final : public FileOperationPrompts
{
public:
    // The factory hands each Forward over as a unique_ptr, so it may be gone when the undo
    // returns. The reference keeps answers and recorded questions in the test's own object, which
    // must outlive the wrapper.
    explicit Forward(FakeFileOperationPrompts &to)
        : m_to(to)
    {
    }
    bool confirm(const QString &text) override { return m_to.confirm(text); }
    ConflictAnswer askConflict(const Conflict &c) override { return m_to.askConflict(c); }
    ErrorAnswer askError(const QString &text) override { return m_to.askError(text); }
    void message(const QString &text) override { m_to.message(text); }
    void planned(const FileOperationProgress &p) override { m_to.planned(p); }
    void progress(const FileOperationProgress &p) override { m_to.progress(p); }
    bool cancelRequested() override { return m_to.cancelRequested(); }
    void finished(bool success) override { m_to.finished(success); }

private:
    FakeFileOperationPrompts &m_to;
};

// The tree's content as a user sees it: every item with its kind, bytes and permissions, files
// and links with their times. A folder's own time changes whenever a name comes and goes in it,
// also when the same name comes back, so it is left out.
QMap<QString, QString> contentOf(const QString &root)
{
    QMap<QString, QString> out = treeSnapshot(root);
    for (QString &line : out) {
        // Only the first two fields of a folder's line are kept: "folder P mtime=T" becomes
        // "folder P". File and link lines stay whole, so a file put back with the wrong time fails
        // the comparison.
        if (line.startsWith(QLatin1String("folder ")))
            line = line.section(QLatin1Char(' '), 0, 1);
    }
    return out;
}

QByteArray readAll(const QString &path)
{
    return TrashFixtures::readFile(path);
}

// Two separate places: the working folder w, whose content is compared, and the Trash under data.
// As the Trash lies outside w, an item sent there just vanishes from contentOf(w), and trashed()
// has to be asked for it.
struct Undo : ::testing::Test
{
    TempTree t;
    // Members are built in declaration order, so t must stay above home and w, which make their
    // folders in it.
    TrashFixtures::HomeTrashIn home { t.folder("data") };
    QString w = t.folder("w");
    FakeFileOperationPrompts prompts;
    // Each call makes a new Forward, but all of them lead to the same prompts. Assigning a new
    // FakeFileOperationPrompts to that member therefore resets answers and records without
    // touching the factory.
    UndoPromptsFactory factory = [this](FileOperationKind) { return std::make_unique<Forward>(prompts); };

    void TearDown() override { FileOperationPrompts::setFactory(nullptr); }

    // Runs an operation as the user would start it (its questions answered yes).
    UndoAction run(FileOperationKind kind, const QStringList &sources, const QString &destination = QString())
    {
        // Questions of the setup go to a fake of their own, so prompts.confirmations covers undo
        // and redo alone.
        FakeFileOperationPrompts yes;
        yes.confirmAnswers = { true, true, true };
        yes.conflictAnswers = { { FileOperationPrompts::ConflictChoice::KeepBoth, true } };
        FileOperationJob job(kind, sources, destination, yes);
        job.run();
        // The steps are read after run(), when the job has recorded what it did. A missing action
        // is reported with EXPECT, since ASSERT cannot be used in a function that returns a value,
        // and an empty action is handed back instead of reading an empty optional.
        std::optional<UndoAction> action = undoActionFor(kind, job.steps());
        EXPECT_TRUE(action.has_value());
        return action ? *action : UndoAction {};
    }
    QStringList trashed() const
    {
        // Names from Trash/files only, sorted so that they can be compared with a fixed list. A
        // Trash folder that does not exist yet gives an empty list.
        QStringList names = QDir(t.path("data/Trash/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }
};

// One kind of step: made, taken back to exactly what was before, done again to exactly what was after.
struct StepCase
{
    const char *what;
    std::function<void(TempTree &)> arrange;
    std::function<UndoAction(Undo &)> act;
    QString undoCaption;
    QStringList inTrashAfterUndo;
    bool madeAnew = false; // done again, the item is a new one with a time of its own
};

QMap<QString, QString> withoutTimes(QMap<QString, QString> content)
{
    // The leading space goes too, so "file P mtime=12.5 S H" becomes "file P S H". The map came in
    // by value, so the caller's snapshot stays as it is.
    static const QRegularExpression time(QStringLiteral(" mtime=[0-9.]+"));
    for (QString &line : content)
        line.remove(time);
    return content;
}

// Each case goes through act, undo, redo and undo again, each stage working on the steps the one
// before reported as done. The snapshots before and after must turn up in alternation, which also
// shows that the reported steps are complete enough to work from.
TEST_F(Undo, EachKindOfStepComesBackAndIsDoneAgain)
{
    const StepCase cases[] = {
        { "copy of files and a folder",
            [](TempTree &t) {
                t.file("w/a/one.txt", "one");
                t.file("w/a/two.bin", QByteArray(300000, 't'));
                t.file("w/a/dir/deep/three.txt", "three");
                t.symlink("w/a/dir/link", "deep/three.txt");
                t.folder("w/b");
            },
            [](Undo &u) {
                // Three sources make three items in the caption and three names in the Trash; what
                // lies inside dir is neither counted nor trashed on its own.
                return u.run(FileOperationKind::Copy,
                    { u.t.path("w/a/one.txt"), u.t.path("w/a/two.bin"), u.t.path("w/a/dir") }, u.t.path("w/b"));
            },
            "撤销 复制 3 项", { "dir", "one.txt", "two.bin" } },
        { "copy merged into a folder that was there",
            [](TempTree &t) {
                // sub exists on both sides, so the copy adds just new.txt to it. The undo may take
                // only that file away: the folder and old.txt were there before and have to stay.
                t.file("w/a/sub/new.txt", "new");
                t.file("w/b/sub/old.txt", "old");
            },
            [](Undo &u) { return u.run(FileOperationKind::Copy, { u.t.path("w/a/sub") }, u.t.path("w/b")); },
            "撤销 复制 1 项", { "new.txt" } },
        { "second copy beside the first", [](TempTree &t) { t.file("w/a/x.txt", "x"); },
            [](Undo &u) { return u.run(FileOperationKind::Copy, { u.t.path("w/a/x.txt") }, u.t.path("w/a")); },
            "撤销 复制 1 项", { "x (2).txt" } },
        { "move on one file system",
            [](TempTree &t) {
                t.file("w/a/f.txt", "f");
                t.file("w/a/dir/g.txt", "g");
                t.folder("w/b");
            },
            [](Undo &u) {
                return u.run(FileOperationKind::Move, { u.t.path("w/a/f.txt"), u.t.path("w/a/dir") }, u.t.path("w/b"));
            },
            "撤销 移动 2 项", {} },
        { "move into a folder of the same name",
            [](TempTree &t) {
                // The undo has to take in.txt out of the merged folder, leave there.txt behind and
                // have w/a/sub in place again.
                t.file("w/a/sub/in.txt", "in");
                t.file("w/b/sub/there.txt", "there");
            },
            [](Undo &u) { return u.run(FileOperationKind::Move, { u.t.path("w/a/sub") }, u.t.path("w/b")); },
            "撤销 移动 1 项", {} },
        { "rename", [](TempTree &t) { t.file("w/old name.txt", "r"); },
            [](Undo &u) {
                EXPECT_TRUE(FileSystemOps::renameNoReplace(u.t.path("w/old name.txt"), u.t.path("w/新名字.txt")));
                return UndoAction { UndoKind::Rename,
                    { { What::Moved, u.t.path("w/old name.txt"), u.t.path("w/新名字.txt"), false, {} } } };
            },
            "撤销 重命名 1 项", {} },
        { "move to the Trash",
            [](TempTree &t) {
                t.file("w/gone.txt", "gone");
                t.file("w/folder/inside.txt", "inside");
            },
            [](Undo &u) {
                return u.run(FileOperationKind::Delete, { u.t.path("w/gone.txt"), u.t.path("w/folder") });
            },
            "撤销 删除 2 项", {} },
        { "new folder", [](TempTree &) {},
            [](Undo &u) {
                const QString path = u.t.path("w/新建文件夹");
                EXPECT_TRUE(FileSystemOps::makeFolder(path, 0755));
                // treeEntries(path) is read right after the folder is made and so records it as
                // empty. Read later, it would take in whatever had been put there since.
                return UndoAction { UndoKind::NewFolder,
                    { { What::Created, QString(), path, false, treeEntries(path) } } };
            },
            "撤销 新建文件夹", {} },
        { "new text file", [](TempTree &) {},
            [](Undo &u) {
                const QString path = u.t.path("w/新建 文本文档.txt");
                EXPECT_TRUE(FileSystemOps::createFile(path, {}));
                return UndoAction { UndoKind::NewFile,
                    { { What::Created, QString(), path, false, treeEntries(path) } } };
            },
            "撤销 新建文本文档", {}, true },
    };
    for (const StepCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so both folders are cleared: a leftover in w would enter
        // the snapshots, and one in the Trash would show in trashed().
        QDir(w).removeRecursively();
        QDir(t.path("data")).removeRecursively();
        t.folder("w");
        c.arrange(t);
        const auto before = contentOf(w);
        const UndoAction action = c.act(*this);
        const auto after = contentOf(w);
        // If act changed nothing, an undo that does nothing would pass too.
        ASSERT_NE(after, before);
        EXPECT_EQ(undoText(action), c.undoCaption);

        prompts = FakeFileOperationPrompts();
        const UndoResult undone = undoAction(action, factory);
        EXPECT_EQ(prompts.confirmations, QStringList()) << "nothing changed since: no question";
        EXPECT_EQ(prompts.messages, QStringList());
        EXPECT_TRUE(undone.left.empty());
        EXPECT_FALSE(undone.cancelled);
        EXPECT_EQ(undone.done.size(), action.steps.size());
        EXPECT_EQ(contentOf(w), before);
        EXPECT_EQ(trashed(), c.inTrashAfterUndo);

        const UndoAction again { action.kind, undone.done };
        EXPECT_EQ(redoText(again), QString(c.undoCaption).replace("撤销", "重做"));
        const UndoResult redone = redoAction(again, factory);
        EXPECT_TRUE(redone.left.empty());
        // A text file made again gets the time of the redo, so only its kind, permissions and
        // bytes can match. The new folder needs no such exception, as contentOf leaves folder
        // times out.
        if (c.madeAnew)
            EXPECT_EQ(withoutTimes(contentOf(w)), withoutTimes(after));
        else
            EXPECT_EQ(contentOf(w), after);
        EXPECT_EQ(prompts.confirmations, QStringList());

        // What was done again is an action of its own, and taken back as well.
        const UndoResult undoneAgain = undoAction({ action.kind, redone.done }, factory);
        EXPECT_TRUE(undoneAgain.left.empty());
        EXPECT_EQ(contentOf(w), before);
    }
}

TEST_F(Undo, ACopyEditedSinceIsAskedAboutAndGoesToTheTrashWithItsNewBytes)
{
    t.file("w/a/report.txt", "draft");
    t.file("w/a/other.txt", "other");
    t.folder("w/b");
    const auto before = contentOf(w);
    const UndoAction action
        = run(FileOperationKind::Copy, { t.path("w/a/report.txt"), t.path("w/a/other.txt") }, t.path("w/b"));
    QFile edited(t.path("w/b/report.txt"));
    ASSERT_TRUE(edited.open(QIODevice::Append));
    edited.write(" and the final version");
    edited.close();
    // Taken after the edit: the declined undo must leave this state, including the untouched
    // other.txt, which could have been removed without a question.
    const auto edits = contentOf(w);

    prompts.confirmAnswers = { false };
    UndoResult result = undoAction(action, factory);
    ASSERT_EQ(prompts.confirmations.size(), 1);
    EXPECT_TRUE(prompts.confirmations[0].contains(t.path("w/b/report.txt")));
    EXPECT_FALSE(prompts.confirmations[0].contains(t.path("w/b/other.txt")));
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.left.size(), 2u) << "declined: the whole step stays to be undone";
    EXPECT_EQ(contentOf(w), edits);

    prompts = FakeFileOperationPrompts();
    prompts.confirmAnswers = { true };
    result = undoAction({ action.kind, result.left }, factory);
    EXPECT_TRUE(result.left.empty());
    EXPECT_EQ(contentOf(w), before);
    // The copy goes to the Trash as it now is; deleting it would lose the appended text, which
    // exists nowhere else.
    EXPECT_EQ(readAll(t.path("data/Trash/files/report.txt")), "draft and the final version");
}

TEST_F(Undo, ATakenPlaceIsNeverOverwritten)
{
    // A moved file whose old name is taken, beside one that goes back; a trashed file likewise.
    t.file("w/a/taken.txt", "moved");
    t.file("w/a/free.txt", "free");
    t.folder("w/b");
    const UndoAction move
        = run(FileOperationKind::Move, { t.path("w/a/taken.txt"), t.path("w/a/free.txt") }, t.path("w/b"));
    t.file("w/a/taken.txt", "a new file in the old place");
    t.file("w/trashed.txt", "trashed");
    const UndoAction trash = run(FileOperationKind::Delete, { t.path("w/trashed.txt") });
    t.file("w/trashed.txt", "another with the name");

    for (const UndoAction &action : { move, trash }) {
        prompts = FakeFileOperationPrompts();
        // Yes means going on with what can be done: free.txt goes back, taken.txt stays in w/b and
        // trashed.txt stays in the Trash.
        prompts.confirmAnswers = { true };
        const UndoResult result = undoAction(action, factory);
        ASSERT_EQ(prompts.confirmations.size(), 1);
        EXPECT_TRUE(prompts.confirmations[0].contains("不会覆盖任何项目")) << prompts.confirmations[0].toStdString();
        // An empty left does not mean that everything was undone: it holds what a later undo
        // should still try, and a blocked item is not part of that.
        EXPECT_TRUE(result.left.empty()) << "the one left alone is not asked about again";
    }
    EXPECT_EQ(readAll(t.path("w/a/taken.txt")), "a new file in the old place");
    EXPECT_EQ(readAll(t.path("w/b/taken.txt")), "moved");
    EXPECT_EQ(readAll(t.path("w/a/free.txt")), "free");
    EXPECT_FALSE(TrashFixtures::exists(t.path("w/b/free.txt")));
    EXPECT_EQ(readAll(t.path("w/trashed.txt")), "another with the name");
    EXPECT_EQ(trashed(), QStringList { "trashed.txt" });
}

// Another item under the name a step left (a different stick mounted at the same place,
// another program's item in the Trash after it was emptied) is not the step's: an undo
// leaves it where it is.
TEST_F(Undo, AnItemThatOnlyTookTheNameIsLeftAlone)
{
    // Two ways for a recorded path to lead to a foreign item: a file renamed over the moved one,
    // and a second file trashed under a name that became free. Checking the path alone would take
    // both for the step's own.
    t.file("w/a/report.doc", "ours");
    t.folder("w/stick");
    const UndoAction move = run(FileOperationKind::Move, { t.path("w/a/report.doc") }, t.path("w/stick"));
    // Made while ours is still there, so it is another file, as on another stick.
    t.file("w/other-stick.doc", "the other stick's own");
    // ::rename replaces an existing target, which QFile::rename refuses to do. Both files exist at
    // that moment, so they cannot share an inode number, as could happen if the first were deleted
    // before the second was made.
    ASSERT_EQ(
        ::rename(t.path("w/other-stick.doc").toUtf8().constData(), t.path("w/stick/report.doc").toUtf8().constData()),
        0);

    t.file("w/dst/victim.bin", "trashed by us");
    const UndoAction trash = run(FileOperationKind::Delete, { t.path("w/dst/victim.bin") });
    ASSERT_EQ(trashed(), QStringList { "victim.bin" });
    // Both the item and its .trashinfo are removed, which frees the name completely. The next
    // deletion can then take victim.bin again, and the list of names looks the same before and
    // after.
    ASSERT_TRUE(QFile::remove(t.path("data/Trash/files/victim.bin")));
    ASSERT_TRUE(QFile::remove(t.path("data/Trash/info/victim.bin.trashinfo")));
    t.file("w/other/victim.bin", "trashed by another program");
    run(FileOperationKind::Delete, { t.path("w/other/victim.bin") });
    ASSERT_EQ(trashed(), QStringList { "victim.bin" });

    for (const UndoAction &action : { move, trash }) {
        prompts = FakeFileOperationPrompts();
        prompts.confirmAnswers = { true };
        const UndoResult result = undoAction(action, factory);
        EXPECT_TRUE(result.done.empty());
    }
    EXPECT_FALSE(TrashFixtures::exists(t.path("w/a/report.doc")));
    EXPECT_EQ(readAll(t.path("w/stick/report.doc")), "the other stick's own");
    EXPECT_FALSE(TrashFixtures::exists(t.path("w/dst/victim.bin")));
    EXPECT_FALSE(TrashFixtures::exists(t.path("w/other/victim.bin")));
    EXPECT_EQ(readAll(t.path("data/Trash/files/victim.bin")), "trashed by another program");
}

// A copy's undo acts on the very copy it made. Another file under the copy's name (another
// stick mounted where the copy went, a file an editor saved over the copy) is not the copy:
// it is named and stays, while the copies still there go to the Trash.
TEST_F(Undo, AFileThatOnlyHasTheCopysNameIsNotTakenBack)
{
    t.file("w/a/b.txt", "ours");
    t.file("w/a/saved.txt", "ours too");
    t.file("w/a/kept.txt", "copied and untouched");
    t.folder("w/stick");
    t.folder("w/here");
    const UndoAction toStick = run(FileOperationKind::Copy, { t.path("w/a/b.txt") }, t.path("w/stick"));
    const UndoAction toHere
        = run(FileOperationKind::Copy, { t.path("w/a/saved.txt"), t.path("w/a/kept.txt") }, t.path("w/here"));

    // The other stick, at the same place, with a b.txt of its own of the same size.
    ScratchVolume other(ScratchVolume::Kind::Tmpfs, 4, QString(), t.path("w/stick"));
    if (!other.mounted())
        GTEST_SKIP() << "needs root to mount a second file system";
    t.file("w/stick/b.txt", "mine");
    // An editor's save: a new file renamed over the copy.
    t.file("w/here/.saved.txt.new", "edited and saved");
    ASSERT_EQ(
        ::rename(t.path("w/here/.saved.txt.new").toUtf8().constData(), t.path("w/here/saved.txt").toUtf8().constData()),
        0);

    struct Case
    {
        const UndoAction &action;
        QString notTheCopy;
    };
    for (const Case &c : { Case { toStick, t.path("w/stick/b.txt") }, Case { toHere, t.path("w/here/saved.txt") } }) {
        SCOPED_TRACE(c.notTheCopy.toStdString());
        prompts = FakeFileOperationPrompts();
        prompts.confirmAnswers = { true };
        const UndoResult result = undoAction(c.action, factory);
        ASSERT_EQ(prompts.confirmations.size(), 1);
        EXPECT_TRUE(prompts.confirmations[0].contains("已不是当时复制出的那一个"))
            << prompts.confirmations[0].toStdString();
        EXPECT_TRUE(prompts.confirmations[0].contains(c.notTheCopy));
        EXPECT_FALSE(prompts.confirmations[0].contains("已被修改")) << prompts.confirmations[0].toStdString();
        EXPECT_TRUE(result.left.empty()) << "left alone, not asked about again";
    }
    EXPECT_EQ(readAll(t.path("w/stick/b.txt")), "mine");
    EXPECT_EQ(readAll(t.path("w/here/saved.txt")), "edited and saved");
    EXPECT_FALSE(TrashFixtures::exists(t.path("w/here/kept.txt")));
    EXPECT_EQ(trashed(), QStringList { "kept.txt" });
}

// Device and inode numbers come round again: a volume gives a freed inode number to the next
// new file, so a file saved under a copy's name, a file put where a moved one was, or another
// item trashed from the same place may have the numbers the step recorded. None of them is
// the step's item: each is named and left where it is.
TEST_F(Undo, AFileUnderReusedNumbersIsNotTheStepsOwn)
{
    ScratchVolume volume(ScratchVolume::Kind::Ext4Image, 16);
    if (!volume.mounted())
        GTEST_SKIP() << "needs root to mount an ext4 image";
    const QString v = volume.root();
    auto inode = [](const QString &path) { return FileSystemOps::entryOf(path).inode; };

    // A copy; the user removes it and saves a file of that name.
    t.file("w/a/f3.txt", "copied");
    TrashFixtures::makeFolders(v + "/sv");
    const UndoAction copy = run(FileOperationKind::Copy, { t.path("w/a/f3.txt") }, v + "/sv");
    const quint64 copied = inode(v + "/sv/f3.txt");
    ASSERT_TRUE(QFile::remove(v + "/sv/f3.txt"));
    TrashFixtures::writeFile(v + "/sv/f3.txt", "USER WORK\n");
    ASSERT_EQ(inode(v + "/sv/f3.txt"), copied) << "the volume gave the number out again";

    // A move on the volume; a new file where the moved one went.
    TrashFixtures::writeFile(v + "/m/from/moved.txt", "moved");
    TrashFixtures::makeFolders(v + "/m/to");
    const UndoAction move = run(FileOperationKind::Move, { v + "/m/from/moved.txt" }, v + "/m/to");
    const quint64 moved = inode(v + "/m/to/moved.txt");
    ASSERT_TRUE(QFile::remove(v + "/m/to/moved.txt"));
    TrashFixtures::writeFile(v + "/m/to/moved.txt", "someone else's");
    ASSERT_EQ(inode(v + "/m/to/moved.txt"), moved);

    // A Trash item erased from the Trash; another file of the same place trashed since.
    TrashFixtures::writeFile(v + "/d/t.txt", "ours");
    const UndoAction trash = run(FileOperationKind::Delete, { v + "/d/t.txt" });
    ASSERT_EQ(trash.steps.size(), 1u);
    const QString stored = trash.steps[0].target;
    const quint64 trashed = inode(stored);
    const std::optional<Trash::Entry> entry = Trash::entryForStoredPath(stored);
    ASSERT_TRUE(entry && Trash::erase(*entry));
    TrashFixtures::writeFile(v + "/d/t.txt", "trashed later");
    QString storedAgain;
    ASSERT_TRUE(Trash::moveToTrash(v + "/d/t.txt", &storedAgain));
    ASSERT_EQ(storedAgain, stored);
    ASSERT_EQ(inode(stored), trashed);

    prompts.confirmAnswers = { true };
    UndoResult result = undoAction(copy, factory);
    ASSERT_EQ(prompts.confirmations.size(), 1);
    EXPECT_TRUE(prompts.confirmations[0].contains("已不是当时复制出的那一个"))
        << prompts.confirmations[0].toStdString();
    EXPECT_FALSE(prompts.confirmations[0].contains("已被修改")) << prompts.confirmations[0].toStdString();
    EXPECT_TRUE(result.done.empty());
    for (const UndoAction &action : { move, trash }) {
        prompts = FakeFileOperationPrompts();
        prompts.confirmAnswers = { true };
        result = undoAction(action, factory);
        EXPECT_TRUE(result.done.empty());
        ASSERT_EQ(prompts.messages.size(), 1);
        // Another item is where the moved one went: it is named as that, not as gone.
        EXPECT_TRUE(prompts.messages[0].contains(
            action.kind == move.kind ? "已不是当时移到那里的那一个" : "已不存在或已被移走"))
            << prompts.messages[0].toStdString();
    }
    EXPECT_EQ(readAll(v + "/sv/f3.txt"), "USER WORK\n");
    EXPECT_EQ(readAll(v + "/m/to/moved.txt"), "someone else's");
    EXPECT_FALSE(TrashFixtures::exists(v + "/m/from/moved.txt"));
    EXPECT_EQ(readAll(stored), "trashed later");
    EXPECT_FALSE(TrashFixtures::exists(v + "/d/t.txt"));
}

// Another stick put in where the first was, on the same device: same device number, and the
// first file on a fresh volume gets the same inode number. Its file is not the copy.
TEST_F(Undo, AnotherStickOnTheSameDeviceIsNotWhereTheCopyWent)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for loop devices";
    auto tool = [](const QString &program, const QStringList &arguments) {
        return ScratchVolume::run(program, arguments) == 0;
    };
    const QString stickA = t.path("a.img"), stickB = t.path("b.img"), at = t.folder("w/stick");
    for (const QString &image : { stickA, stickB })
        ASSERT_TRUE(tool("truncate", { "-s", "16M", image }) && tool("mkfs.ext4", { "-q", "-F", image }));
    t.file("w/src/f1.txt", "hello1\n");
    // Stick B has its own f1.txt, of the same size and time.
    ASSERT_TRUE(tool("mount", { "-o", "loop", stickB, at }));
    TrashFixtures::writeFile(at + "/f1.txt", "hello1\n");
    ASSERT_TRUE(tool("touch", { "-r", t.path("w/src/f1.txt"), at + "/f1.txt" }));
    ASSERT_TRUE(tool("umount", { at }));

    QTemporaryFile device(t.path("device-XXXXXX"));
    ASSERT_TRUE(device.open());
    ASSERT_EQ(ScratchVolume::run("sh", { "-c", "losetup -f --show \"$0\" >\"$1\"", stickA, device.fileName() }), 0);
    const QString loop = QString::fromLatin1(device.readAll()).trimmed();
    ASSERT_TRUE(loop.startsWith("/dev/loop")) << loop.toStdString();
    auto detach = qScopeGuard([&] {
        tool("umount", { at });
        tool("losetup", { "-d", loop });
    });
    ASSERT_TRUE(tool("mount", { loop, at }));
    const UndoAction copy = run(FileOperationKind::Copy, { t.path("w/src/f1.txt") }, at);
    const FileSystemOps::Entry copied = FileSystemOps::entryOf(at + "/f1.txt");
    ASSERT_TRUE(tool("umount", { at }));
    // Stick B in the same device: its bytes behind the loop device, nothing of A left in its cache.
    ASSERT_TRUE(tool("dd", { "if=" + stickB, "of=" + stickA, "bs=1M", "conv=notrunc,fsync", "status=none" }));
    ASSERT_TRUE(tool("blockdev", { "--flushbufs", loop }));
    ASSERT_TRUE(tool("mount", { loop, at }));
    const FileSystemOps::Entry other = FileSystemOps::entryOf(at + "/f1.txt");
    ASSERT_EQ(other.device, copied.device);
    ASSERT_EQ(other.inode, copied.inode);

    prompts.confirmAnswers = { true };
    const UndoResult result = undoAction(copy, factory);
    ASSERT_EQ(prompts.confirmations.size(), 1);
    EXPECT_TRUE(prompts.confirmations[0].contains("已不是当时复制出的那一个"))
        << prompts.confirmations[0].toStdString();
    EXPECT_TRUE(result.done.empty());
    EXPECT_EQ(readAll(at + "/f1.txt"), "hello1\n");
    EXPECT_FALSE(TrashFixtures::exists(at + "/.Trash-0/files/f1.txt"));
}

// A volume that keeps neither birth times nor generations (the FUSE FAT and exFAT drivers):
// while it stays mounted, a copy not changed since is still the copy and goes back; once the
// volume was mounted again, nothing tells the copy from another stick's file of its name,
// and it is left alone, said so, rather than guessed at.
TEST_F(Undo, WhereTheVolumeKeepsNoBirthTimeACopyIsTakenBackOnlyWhileItStaysMounted)
{
    for (const FatVolume::Kind kind : { FatVolume::Kind::Fat, FatVolume::Kind::ExFat }) {
        FatVolume stick(kind);
        if (!stick.mounted())
            GTEST_SKIP() << stick.whyNot().toStdString();
        SCOPED_TRACE(stick.driver().toStdString());
        if (FileSystemOps::identityOf(stick.root()).hasBirth)
            GTEST_SKIP() << "this driver keeps birth times";
        t.file("w/src/first.txt", "first");
        t.file("w/src/second.txt", "second");
        const UndoAction first = run(FileOperationKind::Copy, { t.path("w/src/first.txt") }, stick.root());
        const UndoAction second = run(FileOperationKind::Copy, { t.path("w/src/second.txt") }, stick.root());

        prompts = FakeFileOperationPrompts();
        UndoResult result = undoAction(first, factory);
        EXPECT_EQ(prompts.confirmations, QStringList());
        EXPECT_EQ(result.done.size(), 1u);
        EXPECT_FALSE(TrashFixtures::exists(stick.root() + "/first.txt"));

        ASSERT_TRUE(stick.remount());
        prompts = FakeFileOperationPrompts();
        prompts.confirmAnswers = { true };
        result = undoAction(second, factory);
        ASSERT_EQ(prompts.confirmations.size(), 1);
        EXPECT_TRUE(prompts.confirmations[0].contains("无法确认以下位置上的项目仍是当时的那一个")
            || prompts.confirmations[0].contains("已不是当时复制出的那一个"))
            << prompts.confirmations[0].toStdString();
        EXPECT_TRUE(result.done.empty());
        EXPECT_EQ(readAll(stick.root() + "/second.txt"), "second");
    }
}

// A copy that replaced a folder leaves the copy alone, and the question says where the
// replaced folder is: in the Trash, with the time it went there. A replaced file is gone.
TEST_F(Undo, AReplacingCopySaysWhereTheReplacedFolderIs)
{
    t.file("w/a/dir/new.txt", "new");
    t.file("w/a/f.txt", "new file");
    t.file("w/b/dir/old.txt", "old");
    t.file("w/b/f.txt", "old file");
    FakeFileOperationPrompts replace;
    replace.conflictAnswers = { { FileOperationPrompts::ConflictChoice::Replace, true } };
    // The folder is replaced by a file of its name, the file by a file.
    t.file("w/c/dir", "a file where the folder was");
    FileOperationJob job(FileOperationKind::Copy, { t.path("w/c/dir"), t.path("w/a/f.txt") }, t.path("w/b"), replace);
    ASSERT_TRUE(job.run());
    ASSERT_EQ(trashed(), QStringList { "dir" });
    const UndoAction action = *undoActionFor(FileOperationKind::Copy, job.steps());

    prompts.confirmAnswers = { true };
    const UndoResult result = undoAction(action, factory);
    ASSERT_EQ(prompts.confirmations.size(), 1);
    const QString question = prompts.confirmations[0];
    EXPECT_TRUE(question.contains(QString("被替换的文件夹已移到回收站，在回收站中按原位置和删除时间可以找到并还原它们。"
                                          "这些项目将保持不动：\n%1（删除于 ")
                                      .arg(t.path("w/b/dir"))))
        << question.toStdString();
    EXPECT_TRUE(question.contains("被替换的项目已无法找回，它们将保持不动：\n" + t.path("w/b/f.txt")))
        << question.toStdString();
    EXPECT_TRUE(result.done.empty());
    EXPECT_EQ(readAll(t.path("w/b/dir")), "a file where the folder was");
    EXPECT_EQ(readAll(t.path("data/Trash/files/dir/old.txt")), "old");
}

// A rename to another case of the same name on a volume that ignores case: the old name
// "exists" as the item itself, which is no reason to leave it where it is.
TEST_F(Undo, ARenameThatOnlyChangedTheCaseComesBack)
{
    FatVolume stick(FatVolume::Kind::ExFat);
    if (!stick.mounted())
        GTEST_SKIP() << stick.whyNot().toStdString();
    const QString from = stick.root() + "/report.txt", to = stick.root() + "/Report.TXT";
    {
        QFile f(from);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("report");
    }
    ASSERT_TRUE(FileSystemOps::renameNoReplace(from, to));
    const UndoAction rename { UndoKind::Rename, { { What::Moved, from, to, false, {} } } };
    auto names = [&] { return QDir(stick.root()).entryList(QDir::Files | QDir::Hidden); };

    UndoResult result = undoAction(rename, factory);
    EXPECT_EQ(prompts.confirmations, QStringList());
    EXPECT_EQ(result.done.size(), 1u);
    EXPECT_EQ(names(), QStringList { "report.txt" });
    result = redoAction({ rename.kind, result.done }, factory);
    EXPECT_EQ(result.left.size(), 0u);
    EXPECT_EQ(names(), QStringList { "Report.TXT" });
    EXPECT_EQ(readAll(to), "report");
}

// An item cut in 回收站 and pasted elsewhere leaves the Trash whole: its info file goes too,
// on this volume and across volumes. Undone, it is listed in the Trash again as it was; redone,
// it leaves again.
TEST_F(Undo, AnItemMovedOutOfTheTrashTakesItsInfoAlong)
{
    ScratchVolume other(ScratchVolume::Kind::Tmpfs, 8);
    if (!other.mounted())
        GTEST_SKIP() << "needs root to mount a second file system";
    // The Trash of every mounted volume is listed; only what this test trashed is its own.
    auto ownEntries = [&] {
        std::vector<Trash::Entry> own;
        for (Trash::Entry &e : Trash::entries())
            if (e.originalPath.startsWith(t.root() + '/'))
                own.push_back(std::move(e));
        return own;
    };
    for (const QString &destination : { t.folder("w/out"), other.root() }) {
        SCOPED_TRACE(destination.toStdString());
        t.file("w/doc.txt", "doc");
        t.folder("w/dir/inside");
        run(FileOperationKind::Delete, { t.path("w/doc.txt"), t.path("w/dir") });
        const std::vector<Trash::Entry> before = ownEntries();
        ASSERT_EQ(before.size(), 2u);
        auto infos = [&] { return QDir(t.path("data/Trash/info")).entryList(QDir::Files); };
        const UndoAction move = run(FileOperationKind::Move,
            { t.path("data/Trash/files/doc.txt"), t.path("data/Trash/files/dir") }, destination);
        EXPECT_EQ(readAll(destination + "/doc.txt"), "doc");
        EXPECT_TRUE(QFileInfo(destination + "/dir/inside").isDir());
        EXPECT_EQ(infos(), QStringList());
        EXPECT_TRUE(ownEntries().empty());

        UndoResult result = undoAction(move, factory);
        EXPECT_TRUE(result.left.empty());
        const std::vector<Trash::Entry> back = ownEntries();
        ASSERT_EQ(back.size(), 2u);
        for (const Trash::Entry &e : back)
            EXPECT_TRUE(e.originalPath == t.path("w/doc.txt") || e.originalPath == t.path("w/dir"))
                << e.originalPath.toStdString();
        EXPECT_FALSE(QFileInfo::exists(destination + "/doc.txt"));

        result = redoAction({ move.kind, result.done }, factory);
        EXPECT_TRUE(result.left.empty());
        EXPECT_EQ(readAll(destination + "/doc.txt"), "doc");
        EXPECT_EQ(infos(), QStringList());
        QFile::remove(destination + "/doc.txt");
        QDir(destination + "/dir").removeRecursively();
    }
}

// Its place in the Trash taken since (another one.txt trashed from the same folder), an item cut
// out of the Trash goes back under a name of its own there, listed, and the other item stays;
// a redo takes out that item, not the other one.
TEST_F(Undo, AnItemBackIntoATakenTrashPlaceGetsANameOfItsOwn)
{
    t.file("w/one.txt", "first");
    run(FileOperationKind::Delete, { t.path("w/one.txt") });
    const QString slot = t.path("data/Trash/files/one.txt");
    const UndoAction move = run(FileOperationKind::Move, { slot }, t.folder("w/out"));
    ASSERT_EQ(readAll(t.path("w/out/one.txt")), "first");
    t.file("w/one.txt", "newer");
    QString stored;
    ASSERT_TRUE(Trash::moveToTrash(t.path("w/one.txt"), &stored));
    ASSERT_EQ(stored, slot);

    UndoResult result = undoAction(move, factory);
    EXPECT_EQ(prompts.confirmations, QStringList());
    EXPECT_TRUE(result.left.empty());
    EXPECT_EQ(readAll(slot), "newer");
    const QString other = t.path("data/Trash/files/one.2.txt");
    EXPECT_EQ(readAll(other), "first");
    const std::optional<Trash::Entry> entry = Trash::entryForStoredPath(other);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->originalPath, t.path("w/one.txt"));
    ASSERT_TRUE(Trash::entryForStoredPath(slot));

    result = redoAction({ move.kind, result.done }, factory);
    EXPECT_EQ(readAll(t.path("w/out/one.txt")), "first");
    EXPECT_EQ(readAll(slot), "newer");
    EXPECT_FALSE(TrashFixtures::exists(other));
}

TEST_F(Undo, NewItemsAreRemovedOnlyWhileEmpty)
{
    const QString folder = t.folder("w/新建文件夹");
    const QString file = t.file("w/新建 文本文档.txt");
    // The steps are made up before anything is put in, so their treeEntries describe an empty
    // folder and an empty file. The writes below then count as changes made since.
    const UndoAction newFolder { UndoKind::NewFolder,
        { { What::Created, QString(), folder, false, treeEntries(folder) } } };
    const UndoAction newFile { UndoKind::NewFile, { { What::Created, QString(), file, false, treeEntries(file) } } };
    t.file("w/新建文件夹/put in.txt", "kept");
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write("typed");
    written.close();

    for (const UndoAction &action : { newFolder, newFile }) {
        prompts = FakeFileOperationPrompts();
        prompts.confirmAnswers = { false };
        EXPECT_FALSE(undoAction(action, factory).left.empty());
        // value(0) gives an empty string when no question was asked, so the check fails instead of
        // reading past the list.
        EXPECT_TRUE(prompts.confirmations.value(0).contains("已被修改"));
    }
    EXPECT_EQ(readAll(t.path("w/新建文件夹/put in.txt")), "kept");
    EXPECT_EQ(readAll(file), "typed");
    // The same actions again, now accepted: as neither item is empty any more, they go to the
    // Trash with their content instead of being deleted.
    for (const UndoAction &action : { newFolder, newFile }) {
        prompts = FakeFileOperationPrompts();
        prompts.confirmAnswers = { true };
        EXPECT_TRUE(undoAction(action, factory).left.empty());
    }
    EXPECT_EQ(QDir(w).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    // The space in the file's name sorts before 文, so the file comes first.
    EXPECT_EQ(trashed(), (QStringList { "新建 文本文档.txt", "新建文件夹" }));
    EXPECT_EQ(readAll(t.path("data/Trash/files/新建文件夹/put in.txt")), "kept");
}

TEST_F(Undo, AnUndoCancelledHalfWayLosesNothingAndFinishesLater)
{
    // Moves back between two file systems copy, so a cancel can come in the middle of a file.
    ScratchVolume volume(ScratchVolume::Kind::Tmpfs, 64);
    if (!volume.mounted())
        GTEST_SKIP() << "needs root to mount a second file system";
    t.file("w/tree/first.bin", QByteArray(6 * 1024 * 1024, '1'));
    t.file("w/tree/second.bin", QByteArray(6 * 1024 * 1024, '2'));
    t.file("w/tree/sub/third.bin", QByteArray(6 * 1024 * 1024, '3'));
    t.file("w/tree/sub/small.txt", "small");
    t.file("w/alone.txt", "alone");
    const auto before = contentOf(w);
    // Keyed by the bare file name, so a file is found in either place whatever folder it lies in.
    // That works only while the names in the tree are unique. Of "file P mtime=T S H" the fields
    // from index 3 on are kept, "S H"; folders are skipped.
    const auto files = [](const QString &root) {
        QMap<QString, QString> out;
        const auto all = contentOf(root);
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it.value().startsWith("file "))
                out.insert(it.key().section('/', -1), it.value().section(' ', 3)); // size and sha256
        }
        return out;
    };
    const auto filesBefore = files(w);
    const UndoAction action = run(FileOperationKind::Move, { t.path("w/tree"), t.path("w/alone.txt") }, volume.root());
    ASSERT_EQ(files(volume.root()), filesBefore);

    // Cancelled once the second big file has begun to come back.
    prompts.onProgress = [this](const FileOperationProgress &p) {
        if (p.currentName == QLatin1String("second.bin") && p.bytesDone > 0)
            prompts.cancel = true;
    };
    UndoResult result = undoAction(action, factory);
    EXPECT_TRUE(result.cancelled);
    ASSERT_FALSE(result.left.empty());
    // Every file is in exactly one of the two places, whole.
    QMap<QString, QString> both = files(w);
    const QMap<QString, QString> there = files(volume.root());
    for (auto it = there.begin(); it != there.end(); ++it) {
        EXPECT_FALSE(both.contains(it.key())) << "in both places: " << it.key().toStdString();
        both.insert(it.key(), it.value());
    }
    EXPECT_EQ(both, filesBefore);
    EXPECT_EQ(leftoverParts(w), QStringList());
    EXPECT_EQ(leftoverParts(volume.root()), QStringList());

    // The rest comes back with the next undo, and then it is as it was.
    prompts = FakeFileOperationPrompts();
    result = undoAction({ action.kind, result.left }, factory);
    EXPECT_FALSE(result.cancelled);
    EXPECT_TRUE(result.left.empty());
    EXPECT_EQ(prompts.confirmations, QStringList());
    EXPECT_EQ(contentOf(w), before);
    EXPECT_EQ(QDir(volume.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST_F(Undo, ACancelledUndoOfCopiesLeavesTheRestToUndo)
{
    for (int i = 0; i < 5; ++i)
        t.file(QString("w/a/f%1.txt").arg(i), QByteArray::number(i));
    t.folder("w/b");
    const auto before = contentOf(w);
    QStringList sources;
    for (int i = 0; i < 5; ++i)
        sources << t.path(QString("w/a/f%1.txt").arg(i));
    const UndoAction action = run(FileOperationKind::Copy, sources, t.path("w/b"));

    prompts.onProgress = [this](const FileOperationProgress &p) {
        // Stops at two of five items, so two steps are done, three are left and two copies lie in
        // the Trash. The second undo takes the other three, which makes five.
        if (p.itemsDone == 2)
            prompts.cancel = true;
    };
    UndoResult result = undoAction(action, factory);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.done.size() + result.left.size(), 5u);
    EXPECT_EQ(result.done.size(), 2u);
    EXPECT_EQ(trashed().size(), 2);
    prompts = FakeFileOperationPrompts();
    result = undoAction({ action.kind, result.left }, factory);
    EXPECT_TRUE(result.left.empty());
    EXPECT_EQ(contentOf(w), before);
    EXPECT_EQ(trashed().size(), 5);
}

TEST_F(Undo, MovesAcrossFileSystemsGoBackAndAgain)
{
    ScratchVolume volume(ScratchVolume::Kind::Tmpfs, 16);
    if (!volume.mounted())
        GTEST_SKIP() << "needs root to mount a second file system";
    t.file("w/dir/a.txt", "a");
    t.file("w/dir/sub/b.txt", "b");
    t.file("w/c.bin", QByteArray(100000, 'c'));
    // One of them goes into a folder of its name that is there already, and is merged with it.
    QDir().mkpath(volume.root() + "/dir");
    QFile existing(volume.root() + "/dir/existing.txt");
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("was there");
    existing.close();
    // Two snapshots, because the undo has to restore both sides: w gets its files back, and the
    // volume keeps dir with existing.txt alone.
    const auto before = contentOf(w);
    const auto volumeBefore = contentOf(volume.root());
    const UndoAction action = run(FileOperationKind::Move, { t.path("w/dir"), t.path("w/c.bin") }, volume.root());
    const auto away = contentOf(volume.root());
    EXPECT_EQ(undoText(action), "撤销 移动 2 项");

    UndoResult result = undoAction(action, factory);
    EXPECT_TRUE(result.left.empty());
    EXPECT_EQ(contentOf(w), before);
    EXPECT_EQ(contentOf(volume.root()), volumeBefore);
    result = redoAction({ action.kind, result.done }, factory);
    EXPECT_TRUE(result.left.empty());
    // contentOf includes file times, so this also requires a move between file systems to carry
    // the modification time over.
    EXPECT_EQ(contentOf(volume.root()), away);
    EXPECT_EQ(QDir(w).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

} // namespace

// Device and inode tell nothing on their own; what the volume keeps of its own (the birth time,
// the generation) does, and where it keeps neither, only an unchanged file on the very mount.
TEST(FileIdentity, NumbersAloneNeverMakeTheSameFile)
{
    using FileSystemOps::Sameness;
    FileSystemOps::Identity ext4;
    ext4.exists = true;
    ext4.device = 0x700;
    ext4.inode = 12;
    ext4.ctimeSeconds = 100;
    ext4.hasBirth = ext4.hasGeneration = ext4.hasMount = true;
    ext4.birthSeconds = 90;
    ext4.birthNanoseconds = 5;
    ext4.generation = 777;
    ext4.mount = 40;
    FileSystemOps::Identity fuse = ext4;
    fuse.hasBirth = fuse.hasGeneration = false;
    struct Case
    {
        const char *what;
        FileSystemOps::Identity then;
        std::function<void(FileSystemOps::Identity &)> change;
        Sameness expected;
    };
    const Case cases[] = {
        { "the same file, mounted again", ext4, [](auto &i) { i.mount = 41; }, Sameness::Same },
        { "the same file, changed since", ext4, [](auto &i) { i.ctimeSeconds = 200; }, Sameness::Same },
        { "born later", ext4, [](auto &i) { i.birthNanoseconds = 6; }, Sameness::Other },
        { "another use of the number", ext4, [](auto &i) { i.generation = 778; }, Sameness::Other },
        { "another inode", ext4, [](auto &i) { i.inode = 13; }, Sameness::Other },
        { "another device", ext4, [](auto &i) { i.device = 0x701; }, Sameness::Other },
        { "gone", ext4, [](auto &i) { i.exists = false; }, Sameness::Other },
        { "birth time only, the same", ext4, [](auto &i) { i.hasGeneration = false; }, Sameness::Same },
        { "nothing kept, unchanged on its mount", fuse, [](auto &) {}, Sameness::Same },
        { "nothing kept, changed since", fuse, [](auto &i) { i.ctimeNanoseconds = 1; }, Sameness::Unknown },
        { "nothing kept, another mount", fuse, [](auto &i) { i.mount = 41; }, Sameness::Unknown },
        { "nothing kept, no mount id", fuse, [](auto &i) { i.hasMount = false; }, Sameness::Unknown },
        { "nothing kept, another inode", fuse, [](auto &i) { i.inode = 3; }, Sameness::Other },
    };
    for (const Case &c : cases) {
        FileSystemOps::Identity now = c.then;
        c.change(now);
        EXPECT_EQ(FileSystemOps::sameFile(now, c.then), c.expected) << c.what;
    }
}

// The caption counts the items the user acted on: what lies inside another step's target is
// part of that item, a sibling whose name only begins the same is not.
TEST(UndoCaption, StepsInsideAnotherStepsTargetAreOneItem)
{
    // Only the targets are filled in, as the count is to follow from them alone.
    auto action = [](std::initializer_list<const char *> targets) {
        UndoAction a { UndoKind::Copy, {} };
        for (const char *t : targets)
            a.steps.push_back({ What::Copied, QString(), QString::fromUtf8(t), false, {} });
        return a;
    };
    // In the first row a takes in a/x and a/x/y, ab is a sibling, and b/ with its closing slash
    // takes in b/z, which makes 3. Without their parent as a target, a/x and a/y are 2. The root
    // takes in everything under it. A target named twice counts twice, and an empty action gives
    // 0.
    const struct
    {
        UndoAction action;
        int items;
    } cases[] = {
        { action({ "/w/a", "/w/a/x", "/w/a/x/y", "/w/ab", "/w/b/", "/w/b/z" }), 3 },
        { action({ "/w/a/x", "/w/a/y" }), 2 },
        { action({ "/", "/w", "/w/a" }), 1 },
        { action({ "/w/同名", "/w/同名", "/w/同名/里面" }), 2 },
        { action({}), 0 },
    };
    for (const auto &c : cases)
        EXPECT_EQ(itemCount(c.action), c.items) << c.action.steps.size();
}
