/*
 * Runs deletes, restores and erases on real files and checks what ends up on disk and what the
 * user was asked. Most tests call FileOperation through remove(), which scripts the answers and
 * records the questions, then read the Trash back through Trash::entries and the files and info
 * folders. The home trash is moved into a temporary tree through XDG_DATA_HOME, so the fixture
 * sets that variable before a test and puts it back after. The volume test mounts scratch volumes
 * instead and needs root.
 */
#include "core/fileops/FileOperation.h"
#include "core/fileops/PathList.h"
#include "core/fileops/Trash.h"

#include "FakeFileOperationPrompts.h"
#include "ScratchVolume.h"
#include "TempTree.h"
#include "TrashFixtures.h"
#include "TreeSnapshot.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Gives a marker for a file that cannot be opened, so that a comparison tells it apart from an
// empty file.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Points the home trash into a temporary folder for one test.
struct TrashTest : ::testing::Test
{
    TempTree t;
    // Read while the fixture is constructed, before SetUp changes the variable. A null value means
    // it was not set, which is different from set but empty, and TearDown restores each in its own
    // way.
    QByteArray savedDataHome = qgetenv("XDG_DATA_HOME");

    void SetUp() override { qputenv("XDG_DATA_HOME", QFile::encodeName(t.folder("data"))); }
    void TearDown() override
    {
        // The factories installed by the tests capture this fixture, so they must be gone before
        // it is destroyed.
        FileOperationPrompts::setFactory(nullptr);
        if (savedDataHome.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", savedDataHome);
    }
    // Runs one operation without a destination and returns its result, false when the user
    // declines. The confirm answers are used up in the order of the questions, and asked holds
    // just the texts of this call. Kind 2 trashes what is outside the Trash and erases what is
    // already in it; kind 3 is the permanent delete.
    bool remove(const QStringList &paths, std::deque<bool> confirm, int kind = 2)
    {
        answers = std::move(confirm);
        asked.clear();
        // The prompts are made inside the operation and do not outlive it, so the questions are
        // written to the fixture's own list.
        FileOperationPrompts::setFactory([this](FileOperationKind) {
            auto p = std::make_unique<FakeFileOperationPrompts>();
            p->confirmAnswers = answers;
            return std::unique_ptr<FileOperationPrompts>(new Recording(std::move(p), asked));
        });
        return FileOperation(PathList::fromPaths(paths), QString(), kind);
    }
    // Keeps the entries that came from below folder, so that others in the listing do not disturb
    // the counts. The added slash stops "docs" from also matching "docs2".
    std::vector<Trash::Entry> entriesFrom(const QString &folder)
    {
        std::vector<Trash::Entry> mine;
        for (const Trash::Entry &e : Trash::entries()) {
            if (e.originalPath.startsWith(folder + "/"))
                mine.push_back(e);
        }
        return mine;
    }

    // Keeps what the prompts were asked after the job has dropped them.
    struct Recording final : FileOperationPrompts
    {
        // Owns the inner prompts but only refers to the list, which must live longer than this
        // object. Progress and cancelling are not passed on; a test that needs them uses the fake
        // directly.
        Recording(std::unique_ptr<FakeFileOperationPrompts> inner, QStringList &asked)
            : m_inner(std::move(inner))
            , m_asked(asked)
        {
        }
        bool confirm(const QString &text) override
        {
            // Noted before the answer is given, so a declined question is recorded as well.
            m_asked << text;
            return m_inner->confirm(text);
        }
        // Passed on without a record: a conflict leaves no trace in asked.
        ConflictAnswer askConflict(const Conflict &c) override { return m_inner->askConflict(c); }
        ErrorAnswer askError(const QString &text) override
        {
            m_asked << text;
            return m_inner->askError(text);
        }
        void message(const QString &text) override { m_asked << text; }
        std::unique_ptr<FakeFileOperationPrompts> m_inner;
        QStringList &m_asked;
    };

    std::deque<bool> answers;
    QStringList asked;
};

TEST_F(TrashTest, DeleteGoesToTheHomeTrashAndComesBack)
{
    const QString report = t.file("docs/报告 1.txt", "first");
    // t.file gives the path of inner.bin; cutting off its last part leaves the folder itself,
    // which is what gets deleted.
    const QString folder = t.file("docs/旧文件夹/inner.bin", "12345").section('/', 0, -2);
    ASSERT_TRUE(remove({ report, folder }, { true }));
    EXPECT_EQ(asked, QStringList { "确实要把这 2 项移动到回收站吗？" });
    EXPECT_FALSE(QFileInfo::exists(report));
    const QString trash = t.path("data/Trash");
    EXPECT_EQ(readAll(trash + "/files/报告 1.txt"), "first");

    const QByteArray info = readAll(trash + "/info/报告 1.txt.trashinfo");
    // Slashes stay as they are, while the space and all bytes beyond ASCII are escaped. The
    // literal check further down pins this: 报告 and a space become %E6%8A%A5%E5%91%8A%20.
    const QByteArray encodedPath = QFile::encodeName(report).toPercentEncoding("/");
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=" + encodedPath + "\nDeletionDate=")) << info.toStdString();
    EXPECT_TRUE(encodedPath.contains("%E6%8A%A5%E5%91%8A%201.txt"));

    // A second file of the same name gets its own place in the Trash.
    t.file("docs/报告 1.txt", "second");
    ASSERT_TRUE(remove({ report }, { true }));
    // The number goes before the extension: "报告 1.txt" is taken, so the next one is "报告 1.2.txt".
    EXPECT_EQ(readAll(trash + "/files/报告 1.2.txt"), "second");

    const auto entries = entriesFrom(t.path("docs"));
    ASSERT_EQ(entries.size(), 3u);
    // Looks entries up by their stored path, because two of them share one original path. If
    // nothing matches, an empty entry comes back and the expectations below fail.
    auto stored = [&](const QString &name) {
        for (const Trash::Entry &e : entries) {
            if (e.storedPath == trash + "/files/" + name)
                return e;
        }
        return Trash::Entry();
    };
    const Trash::Entry first = stored("报告 1.txt"), second = stored("报告 1.2.txt"), old = stored("旧文件夹");
    EXPECT_EQ(first.originalPath, report);
    EXPECT_EQ(second.originalPath, report);
    EXPECT_EQ(old.name, "旧文件夹");
    EXPECT_TRUE(old.isFolder);
    // The size of a folder is that of its contents, here the 5 bytes of inner.bin.
    EXPECT_EQ(old.size, 5);
    EXPECT_EQ(first.size, 5);
    // A minute of slack covers the time between the delete and this check.
    EXPECT_LE(qAbs(first.deletionDate.secsTo(QDateTime::currentDateTime())), 60);

    // Restore refuses to overwrite; once the place is free it puts the file back.
    t.file("docs/报告 1.txt", "in the way");
    EXPECT_EQ(Trash::restore(first).error, EEXIST);
    EXPECT_EQ(readAll(report), "in the way");
    // The second copy has the same original path as the first; erasing it leaves one claim on that
    // place and an empty Trash at the end.
    ASSERT_TRUE(Trash::erase(second));
    EXPECT_FALSE(QFileInfo::exists(second.storedPath));
    QFile::remove(report);
    ASSERT_TRUE(Trash::restore(first));
    EXPECT_EQ(readAll(report), "first");
    ASSERT_TRUE(Trash::restore(old));
    EXPECT_EQ(readAll(folder + "/inner.bin"), "12345");
    EXPECT_TRUE(entriesFrom(t.path("docs")).empty());
    // Restore and erase must take the info records away too, not just the stored files.
    EXPECT_EQ(QDir(trash + "/info").entryList(QDir::Files), QStringList());
}

// One delete of items of one folder and of the Trash: the Trash is looked for once per folder,
// and still what is in the Trash, and the Trash itself, is only ever erased.
TEST_F(TrashTest, AMixedSelectionIsSortedIntoTrashedAndErased)
{
    const QString gone = t.file("docs/gone.txt", "gone");
    // Fills the Trash first, so that the selection below can hold both a stored item and the Trash
    // folder itself.
    ASSERT_TRUE(remove({ gone }, { true }));
    const QString stored = t.path("data/Trash/files/gone.txt");
    const QStringList paths { t.file("docs/a.txt", "a"), stored, t.file("docs/b.txt", "b"), t.path("data/Trash"),
        t.file("data/c.txt", "c") };
    // a, b and c make the 3 to trash; c lies beside the Trash in data, not in it. The stored file
    // and the Trash folder make the 2 to erase. Each group has its own question, and No to both
    // must leave all five in place.
    EXPECT_FALSE(remove(paths, { false, false }));
    EXPECT_EQ(asked, (QStringList { "确实要把这 3 项移动到回收站吗？", "确实要永久删除这 2 项吗？删除后无法还原。" }));
    for (const QString &path : paths)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}

TEST_F(TrashTest, DeletingWhatIsInTheTrashErasesItAfterItsOwnQuestion)
{
    const QString a = t.file("docs/a.txt", "a");
    ASSERT_TRUE(remove({ a }, { true }));
    const QString stored = t.path("data/Trash/files/a.txt");
    ASSERT_TRUE(QFileInfo::exists(stored));
    // The delete of an item shown in 回收站, and 彻底删除: asked first, never trashed a second time.
    for (int kind : { 2, 3 }) {
        SCOPED_TRACE(kind);
        EXPECT_FALSE(remove({ stored }, { false }, kind));
        EXPECT_EQ(asked, QStringList { "确实要永久删除这 1 项吗？删除后无法还原。" });
        EXPECT_TRUE(QFileInfo::exists(stored));
    }
    ASSERT_TRUE(remove({ stored }, { true }, 2));
    EXPECT_FALSE(QFileInfo::exists(stored));
    EXPECT_EQ(QDir(t.path("data/Trash/files")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(QDir(t.path("data/Trash/info")).entryList(QDir::Files), QStringList());
}

TEST_F(TrashTest, AnEraseCountsWhatItRemovesAndStopsWhenCancelled)
{
    // i / 100 spreads the files over 30 folders, d0 to d29, with 100 in each.
    for (int i = 0; i < 3000; ++i)
        t.file(QString("big/d%1/f%2.txt").arg(i / 100).arg(i), "x");
    ASSERT_TRUE(remove({ t.path("big") }, { true }));
    const QString stored = t.path("data/Trash/files/big");
    FakeFileOperationPrompts prompts;
    prompts.confirmAnswers = { true };
    // Cancels from within the progress report, once 200 items are gone. The fake is handed to the
    // job directly and outlives it, so its last progress can be read afterwards.
    prompts.onProgress = [&](const FileOperationProgress &p) { prompts.cancel = p.itemsDone >= 200; };
    FileOperationJob job(FileOperationKind::Erase, { stored }, QString(), prompts);
    EXPECT_FALSE(job.run());
    // The files, their 30 folders and "big" itself each count as one item.
    EXPECT_EQ(prompts.plannedProgress.itemsTotal, 3000 + 30 + 1);
    EXPECT_GE(prompts.lastProgress.itemsDone, 200);
    // It stopped soon after: the rest and its record are still there, to erase another time.
    int left = 0;
    QDirIterator it(stored, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++left;
    }
    // The job may go somewhat past 200 before it notices the cancel, so the bound is loose: fewer
    // than 500 files may be gone.
    EXPECT_GT(left, 2500);
    EXPECT_TRUE(QFileInfo::exists(t.path("data/Trash/info/big.trashinfo")));
}

// The reason names the place that is taken as the file list shows it: the path drew U+FFFD for
// each byte of a name that is not UTF-8.
TEST_F(TrashTest, ARestoreThatIsBlockedSaysWhyAndALaterOneWorks)
{
    // The second case has names that are not UTF-8: \xff in the folder, and \xd6\xd0, which is 中
    // in GBK and must be shown that way with the encoding named.
    const struct
    {
        QByteArray folder, name;
        const char *shownName; // UTF-8
    } cases[] = {
        { "docs", "a.txt", "a.txt" },
        { "docs\xff", "\xd6\xd0.txt", "中.txt（GBK）" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shownName);
        const QString a
            = TrashFixtures::writeFile(t.root() + "/" + FileName::decode(c.folder + "/" + c.name), "trashed");
        ASSERT_TRUE(remove({ a }, { true }));
        const QString stored = t.path("data/Trash/files/") + FileName::decode(c.name);
        TrashFixtures::writeFile(a, "in the way");
        // Takes the place of the factory that remove() installed, because a blocked restore asks
        // about an error and needs an answer to that: Skip.
        FileOperationPrompts::setFactory([this](FileOperationKind) {
            auto p = std::make_unique<FakeFileOperationPrompts>();
            p->errorAnswers = { FileOperationPrompts::ErrorChoice::Skip };
            return std::unique_ptr<FileOperationPrompts>(new Recording(std::move(p), asked));
        });
        // Drops the question of the delete above, so that the single text expected below is the
        // error.
        asked.clear();
        // Kind 4 restores. It fails while the new file is in the way, and must leave both that
        // file and the stored one untouched.
        EXPECT_FALSE(FileOperation(PathList::fromPaths({ stored }), QString(), 4));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].startsWith(QString::fromUtf8("无法还原“%1”：").arg(QString::fromUtf8(c.shownName))))
            << asked[0].toStdString();
        EXPECT_TRUE(asked[0].contains(NameDisplay::shown(a))) << "the reason names the place that is taken";
        EXPECT_FALSE(asked[0].contains(QChar(0xFFFD))) << asked[0].toStdString();
        EXPECT_EQ(TrashFixtures::readFile(a), "in the way");
        ::unlink(FileName::encode(a).constData());
        // The same call works once the place is free, which shows that the failed attempt kept the
        // entry and its record.
        EXPECT_TRUE(FileOperation(PathList::fromPaths({ stored }), QString(), 4));
        EXPECT_EQ(TrashFixtures::readFile(a), "trashed");
    }
}

TEST_F(TrashTest, DeclinedDeleteChangesNothing)
{
    const QString a = t.file("a.txt", "a");
    EXPECT_FALSE(remove({ a }, { false }));
    EXPECT_EQ(readAll(a), "a");
    EXPECT_TRUE(entriesFrom(t.root()).empty());
    // An empty selection counts as success. remove() has cleared the list, so an empty one
    // afterwards proves that no question was put.
    EXPECT_TRUE(remove({}, {})) << "nothing selected: nothing to ask";
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(TrashTest, VolumeTrashFolders)
{
    const QString uid = QString::number(::getuid());
    struct Case
    {
        const char *prepare; // what the volume holds before the delete
        // Relative to the root of the volume; empty when the volume offers no usable trash.
        QString expectedTrash;
    } cases[] = {
        { "", ".Trash-" + uid },
        { "sticky .Trash", ".Trash/" + uid },
        { "plain .Trash", ".Trash-" + uid },
        { ".Trash-uid is a file", "" },
    };
    for (const Case &c : cases) {
        // A new volume for each case, so that what one case prepared cannot help or block the
        // next.
        ScratchVolume volume(ScratchVolume::Kind::Tmpfs, 4);
        if (!volume.mounted())
            GTEST_SKIP() << "needs root to mount a volume";
        SCOPED_TRACE(c.prepare);
        const QString root = volume.root();
        QDir().mkpath(root + "/dir");
        const QString file = root + "/dir/a b.txt";
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
        f.close();
        const QString prepare = c.prepare;
        // Matches both the sticky and the plain case, which differ in the mode alone: 01777 or
        // 0777. Without the sticky bit the shared folder must be passed over for .Trash-uid.
        if (prepare.endsWith(".Trash")) {
            QDir().mkdir(root + "/.Trash");
            ::chmod(QFile::encodeName(root + "/.Trash").constData(), prepare.startsWith("sticky") ? 01777 : 0777);
        } else if (prepare.startsWith(".Trash-uid")) {
            // Opening for writing creates the file, and it then holds the name that the trash
            // folder would need.
            QFile blocker(root + "/.Trash-" + uid);
            ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        }

        if (c.expectedTrash.isEmpty()) {
            EXPECT_EQ(Trash::trashFolderFor(file), QString());
            // No trash there: the question offers a permanent delete, and No keeps the file.
            EXPECT_FALSE(remove({ file }, { false }));
            ASSERT_EQ(asked.size(), 1);
            // Just the end is compared, since this question has more text before it.
            EXPECT_TRUE(asked[0].endsWith("确实要永久删除这 1 项吗？")) << asked[0].toStdString();
            EXPECT_TRUE(QFileInfo::exists(file));
            EXPECT_TRUE(remove({ file }, { true }));
            EXPECT_FALSE(QFileInfo::exists(file));
            continue;
        }
        const QString trash = root + "/" + c.expectedTrash;
        EXPECT_EQ(Trash::trashFolderFor(file), trash);
        ASSERT_TRUE(remove({ file }, { true }));
        EXPECT_EQ(asked, QStringList { "确实要把这 1 项移动到回收站吗？" });
        EXPECT_EQ(readAll(trash + "/files/a b.txt"), "data");
        // On a volume the recorded path is relative to the volume, so it survives another mount point.
        EXPECT_TRUE(readAll(trash + "/info/a b.txt.trashinfo").contains("\nPath=dir/a%20b.txt\n"));
        // The root passed here is what turns the recorded dir/a%20b.txt back into the full path of
        // the file.
        const auto entries = Trash::entriesOf({ trash, root, false });
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].originalPath, file);
        ASSERT_TRUE(Trash::restore(entries[0]));
        EXPECT_EQ(readAll(file), "data");
    }
}

} // namespace
