// Copies and moves that meet a real limit: a full volume, a read-only volume, a file the
// user may not read, another file system. Each must end with a clear message, no half
// file at the destination and every source intact.
#include "core/fileops/FileOperation.h"
#include "core/fileops/FileSystemOps.h"
#include "core/namespace/FileName.h"

#include "FakeFileOperationPrompts.h"
#include "FatVolume.h"
#include "ScratchVolume.h"
#include "TempTree.h"
#include "TreeSnapshot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>
#include <mutex>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using ErrorChoice = FileOperationPrompts::ErrorChoice;

// Lists one level only and gives an empty list for a folder that does not exist. The lost+found
// folder that comes with a new ext4 file system is dropped, so an untouched volume reads as empty.
QStringList namesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    names.removeAll("lost+found");
    return names;
}

// Runs the body with the effective user "nobody", so permissions apply as they do to a user.
template <typename F> void asNobody(F body)
{
    // A failed ASSERT returns from this helper only, not from the calling test. If the switch
    // fails, the body is never run and the caller carries on, so callers need a starting value
    // that makes their own checks fail.
    ASSERT_EQ(::seteuid(65534), 0);
    body();
    ASSERT_EQ(::seteuid(0), 0);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

void openUp(const QString &path)
{
    ::chmod(QFile::encodeName(path).constData(), 0777);
}

TEST(FileOperationVolumes, FullDestinationLeavesNothingHalfWritten)
{
    ScratchVolume volume(ScratchVolume::Kind::Ext4Image, 8);
    if (!volume.mounted())
        GTEST_SKIP() << "needs root to mount a small volume";
    TempTree t;
    t.file("src/tree/small.txt", "small");
    t.file("src/tree/huge.bin", QByteArray(20 * 1024 * 1024, 'h'));
    t.file("src/alone.bin", QByteArray(20 * 1024 * 1024, 'a'));
    const auto before = treeSnapshot(t.path("src"));
    // The volume is another file system, where a move has to copy the bytes first, so both kinds
    // run into the same limit. One volume serves all four rounds, which works only because each
    // round must leave it empty.
    for (FileOperationKind kind : { FileOperationKind::Copy, FileOperationKind::Move }) {
        for (const QString &source : { t.path("src/tree"), t.path("src/alone.bin") }) {
            FakeFileOperationPrompts prompts;
            // Retry makes the same copy fail a second time and Cancel then ends the job, which
            // gives the two errors expected below.
            prompts.errorAnswers = { ErrorChoice::Retry, ErrorChoice::Cancel };
            FileOperationJob job(kind, { source }, volume.root(), prompts);
            EXPECT_FALSE(job.run());
            // ASSERT, not EXPECT, because the next line indexes into the list.
            ASSERT_EQ(prompts.errors.size(), 2);
            EXPECT_TRUE(prompts.errors[0].endsWith("：磁盘空间不足。")) << prompts.errors[0].toStdString();
            // small.txt would fit on the volume, yet it must not remain either: a cancelled folder
            // is removed as a whole.
            EXPECT_EQ(namesIn(volume.root()), QStringList());
            EXPECT_EQ(treeSnapshot(t.path("src")), before);
        }
    }
}

TEST(FileOperationVolumes, ReadOnlyDestination)
{
    ScratchVolume volume(ScratchVolume::Kind::Tmpfs, 4, "ro");
    if (!volume.mounted())
        GTEST_SKIP() << "needs root to mount a volume";
    TempTree t;
    t.file("src/f/a.txt", "a");
    const auto before = treeSnapshot(t.path("src"));
    for (FileOperationKind kind : { FileOperationKind::Copy, FileOperationKind::Move }) {
        FakeFileOperationPrompts prompts;
        prompts.errorAnswers = { ErrorChoice::Skip };
        FileOperationJob job(kind, { t.path("src/f") }, volume.root(), prompts);
        EXPECT_FALSE(job.run());
        // A single error is expected, and it names the folder "f" and not a.txt: the operation
        // already fails at the top item, and after Skip nothing inside it is tried. The verb in
        // the message follows the kind, copy or move.
        EXPECT_EQ(prompts.errors,
            QStringList { QString("无法%1“f”：目标位于只读文件系统上。")
                              .arg(kind == FileOperationKind::Copy ? "复制" : "移动") });
        EXPECT_EQ(treeSnapshot(t.path("src")), before);
    }
}

// The read-only side is named for what it is: a move off a read-only volume copies, then
// cannot delete at the source; a link the destination cannot hold says so, in words.
TEST(FileOperationVolumes, WhatFailedIsNamedInWords)
{
    ScratchVolume source(ScratchVolume::Kind::Tmpfs, 4);
    if (!source.mounted())
        GTEST_SKIP() << "needs root to mount a volume";
    TempTree t;
    QFile f1(source.root() + "/f1.txt");
    ASSERT_TRUE(f1.open(QIODevice::WriteOnly) && f1.write("f1") == 2);
    f1.close();
    ASSERT_TRUE(source.setReadOnly(true));
    FakeFileOperationPrompts prompts;
    prompts.errorAnswers = { ErrorChoice::Skip };
    FileOperationJob job(FileOperationKind::Move, { source.root() + "/f1.txt" }, t.folder("dst"), prompts);
    EXPECT_FALSE(job.run());
    EXPECT_EQ(prompts.errors, QStringList { "无法删除“f1.txt”：它所在的卷是只读的。" });
    EXPECT_EQ(readFile(t.path("dst/f1.txt")), "f1");

    FatVolume stick(FatVolume::Kind::ExFat);
    if (!stick.mounted())
        GTEST_SKIP() << stick.whyNot().toStdString();
    ASSERT_EQ(::symlink("target.txt", QFile::encodeName(t.path("link.txt")).constData()), 0);
    FakeFileOperationPrompts links;
    links.errorAnswers = { ErrorChoice::Skip };
    FileOperationJob link(FileOperationKind::Copy, { t.path("link.txt") }, stick.root(), links);
    EXPECT_FALSE(link.run());
    if (::symlink("x", QFile::encodeName(stick.root() + "/probe").constData()) == 0)
        GTEST_SKIP() << stick.driver().toStdString() << " keeps links";
    EXPECT_EQ(links.errors, QStringList { "无法复制“link.txt”：目标卷不能保存符号链接。" });
}

// What the destination cannot take is named for what it lacks: a name it cannot hold, files it
// cannot count any more while it has room, room where its driver says only "not permitted".
TEST(FileOperationVolumes, TheDestinationsLimitsAreNamed)
{
    ScratchVolume fewFiles(ScratchVolume::Kind::Tmpfs, 16, "nr_inodes=8");
    if (!fewFiles.mounted())
        GTEST_SKIP() << "needs root to mount a volume";
    FatVolume fat(FatVolume::Kind::Fat, 24), exfat(FatVolume::Kind::ExFat);
    if (!fat.mounted() || !exfat.mounted())
        GTEST_SKIP() << (fat.whyNot() + exfat.whyNot()).toStdString();
    TempTree t;
    for (int i = 0; i < 12; ++i)
        t.file(QString("many/%1.txt").arg(i), "x");
    t.file("big.bin", QByteArray(30 * 1024 * 1024, 'b'));
    const QString quoted = t.file("names/a\"b?c.txt", "q");
    const QString broken = t.path("names/")
        + FileName::decode("\xff\xfe"
                           "0.txt");
    const int fd = ::open(FileName::encode(broken).constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    struct Case
    {
        QString source, destination, told;
    } cases[] = {
        { t.path("many"), fewFiles.root(), "目标卷上的文件数已达上限" },
        { t.path("big.bin"), fat.root(), "：磁盘空间不足。" },
        { quoted, exfat.root(), "目标卷不能保存这个名字" },
        { broken, exfat.root(), "目标卷不能保存这个名字（它不是有效的 UTF-8 文字）" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.told.toStdString());
        FakeFileOperationPrompts prompts;
        prompts.errorAnswers = { { ErrorChoice::Skip, true } };
        FileOperationJob job(FileOperationKind::Copy, { c.source }, c.destination, prompts);
        EXPECT_FALSE(job.run());
        ASSERT_FALSE(prompts.errors.isEmpty());
        EXPECT_TRUE(prompts.errors.first().contains(c.told)) << prompts.errors.first().toStdString();
    }
}

TEST(FileOperationVolumes, UnreadableSourceIsReportedAndKept)
{
    ScratchVolume other(ScratchVolume::Kind::Tmpfs, 16, "mode=0777");
    if (!other.mounted())
        GTEST_SKIP() << "needs root to act as another user";
    TempTree t;
    openUp(t.root());
    t.file("src/f/readable.txt", "r");
    const QString secret = t.file("src/f/secret.txt", "s");
    // The folders need write permission as well, because the move has to delete readable.txt from
    // src/f as uid 65534.
    for (const QString &p : { t.path("src"), t.path("src/f"), t.path("src/f/readable.txt") })
        openUp(p);
    ::chmod(QFile::encodeName(secret).constData(), 0);
    const QString sameVolume = t.folder("dst");
    openUp(sameVolume);
    const auto before = treeSnapshot(t.path("src"));

    // The move goes to the other volume on purpose. Within one file system it could be a plain
    // rename, which never reads secret.txt and so would not meet the error.
    struct Case
    {
        FileOperationKind kind;
        QString destination;
    } cases[] = { { FileOperationKind::Copy, sameVolume }, { FileOperationKind::Move, other.root() } };
    for (const Case &c : cases) {
        FakeFileOperationPrompts prompts;
        prompts.errorAnswers = { ErrorChoice::Skip };
        // Starts as true so that a body that never ran fails the check below.
        bool ok = true;
        // Only the job runs as the other user. The snapshots before and after are taken as root,
        // which can still read secret.txt.
        asNobody([&] {
            FileOperationJob job(c.kind, { t.path("src/f") }, c.destination, prompts);
            ok = job.run();
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(prompts.messages, QStringList());
        EXPECT_EQ(prompts.errors,
            QStringList {
                QString("无法%1“secret.txt”：拒绝访问。").arg(c.kind == FileOperationKind::Copy ? "复制" : "移动") });
        // The folder itself arrives even though one of its files was skipped.
        EXPECT_EQ(namesIn(c.destination + "/f"), QStringList { "readable.txt" });
        // A move takes what it could read and leaves the rest, with its folder, where it was.
        if (c.kind == FileOperationKind::Copy)
            EXPECT_EQ(treeSnapshot(t.path("src")), before);
        else
            EXPECT_EQ(namesIn(t.path("src/f")), QStringList { "secret.txt" });
        EXPECT_EQ(leftoverParts(c.destination), QStringList());
    }
}

TEST(FileOperationVolumes, MoveToAnotherFileSystemKeepsTheTreeByteForByte)
{
    ScratchVolume other(ScratchVolume::Kind::Ext4Image, 32);
    if (!other.mounted())
        GTEST_SKIP() << "needs root to mount a second file system";
    TempTree t;
    t.file("src/tree/中文 名.txt", "内容\n");
    // The odd 3 bytes make the size 5242883, so the last block is only partly filled and a copy
    // that rounds its length would show.
    t.file("src/tree/sub/data.bin", QByteArray(5 * 1024 * 1024 + 3, '\x7f'));
    t.symlink("src/tree/sub/link", "../中文 名.txt");
    t.folder("src/tree/empty");
    const auto before = treeSnapshot(t.path("src/tree"));

    // Cancelled halfway: nothing arrives, nothing leaves.
    FakeFileOperationPrompts cancelling;
    // Stays false while no bytes are done, so the job gets to start copying, and turns true with
    // the first report of progress.
    cancelling.onProgress = [&](const FileOperationProgress &p) { cancelling.cancel = p.bytesDone > 0; };
    FileOperationJob interrupted(FileOperationKind::Move, { t.path("src/tree") }, other.root(), cancelling);
    EXPECT_FALSE(interrupted.run());
    // The same volume takes the second move, so the interrupted one must leave no name behind that
    // the new tree would collide with.
    EXPECT_EQ(namesIn(other.root()), QStringList());
    EXPECT_EQ(treeSnapshot(t.path("src/tree")), before);

    FakeFileOperationPrompts prompts;
    FileOperationJob job(FileOperationKind::Move, { t.path("src/tree") }, other.root(), prompts);
    ASSERT_TRUE(job.run());
    // The snapshot taken at the source has to match one taken at the new place, including the link
    // and the empty folder.
    EXPECT_EQ(treeSnapshot(other.root() + "/tree"), before);
    EXPECT_FALSE(QFileInfo::exists(t.path("src/tree")));
    EXPECT_EQ(leftoverParts(other.root()), QStringList());
}

} // namespace

namespace {

TEST(FileOperationVolumes, NamesAsLongAsTheLimitCrossVolumes)
{
    ScratchVolume other(ScratchVolume::Kind::Tmpfs, 8);
    if (!other.mounted())
        GTEST_SKIP() << "needs root to mount a second file system";
    // File names are limited to 255 bytes, not characters. A temporary name made by simply adding
    // a prefix and suffix to these names would be too long to create.
    const QString ascii(255, QLatin1Char('n'));
    const QString chinese = QString(85, QChar(0x540D)); // 名: 3 bytes each, 255 in all
    // 80 characters of 3 bytes plus 3 digits make 243 bytes. That is a valid name, but the 12
    // bytes left are too few for a marker such as the ".tw-….part" ending of temporary names.
    const QString longFolder = QString(80, QChar(0x5939)) + "123"; // 夹
    for (FileOperationKind kind : { FileOperationKind::Copy, FileOperationKind::Move }) {
        TempTree t;
        t.file("src/" + ascii, "a");
        t.file("src/" + chinese, "c");
        // The long name inside a long folder checks that the limit is applied to each name and not
        // to the whole path.
        t.file("src/" + longFolder + "/" + chinese, "inside");
        FakeFileOperationPrompts prompts;
        FileOperationJob job(kind, { t.path("src/" + ascii), t.path("src/" + chinese), t.path("src/" + longFolder) },
            other.root(), prompts);
        EXPECT_TRUE(job.run()) << prompts.errors.join('\n').toStdString();
        EXPECT_EQ(prompts.errors, QStringList());
        EXPECT_TRUE(QFile::exists(other.root() + "/" + ascii));
        EXPECT_TRUE(QFile::exists(other.root() + "/" + chinese));
        EXPECT_TRUE(QFile::exists(other.root() + "/" + longFolder + "/" + chinese));
        EXPECT_EQ(leftoverParts(other.root()), QStringList());
        // Both kinds share this volume, so the copied names must go before the move brings the
        // same ones. mkpath makes sure that the root exists again, whatever the removal did to it.
        QDir(other.root()).removeRecursively();
        QDir().mkpath(other.root());
    }
}

} // namespace

namespace {

TEST(FileOperationVolumes, OneAnswerForAllErrorsOfAFullVolume)
{
    // The tree needs 200 times 64 KB, which is 12.5 MB, while 1 MB holds at most 16 such files. So
    // well over a hundred files fail, and they must lead to one question only.
    ScratchVolume volume(ScratchVolume::Kind::Tmpfs, 1);
    if (!volume.mounted())
        GTEST_SKIP() << "needs root to mount a small volume";
    TempTree t;
    for (int i = 0; i < 200; ++i)
        t.file(QString("src/tree/%1.bin").arg(i), QByteArray(64 * 1024, 'f'));
    FakeFileOperationPrompts prompts;
    prompts.errorAnswers = { { ErrorChoice::Skip, true } };
    FileOperationJob job(FileOperationKind::Copy, { t.path("src/tree") }, volume.root(), prompts);
    // Skipping lets the job go on to the end, but a run with skipped files still reports failure.
    EXPECT_FALSE(job.run());
    EXPECT_EQ(prompts.errors.size(), 1);
    // value(0) gives an empty string when there is no error, so the test fails here cleanly where
    // an index would go out of range.
    EXPECT_TRUE(prompts.errors.value(0).endsWith("：磁盘空间不足。"));
    // What fitted is there, and nothing half-written.
    EXPECT_GT(QDir(volume.root() + "/tree").entryList(QDir::Files).size(), 5);
    // The many failed files must not leave their partial copies next to the ones that fitted.
    EXPECT_EQ(leftoverParts(volume.root()), QStringList());
}

} // namespace

// A move to another volume puts on its disk what it wrote, and only that, before the sources
// go: every file of a tree, a folder merged into one that was there, links. What arrives is
// the tree as it was.
TEST(FileOperationVolumes, MoveToAnotherVolumeLeavesTheTreeWholeThere)
{
    ScratchVolume volume(ScratchVolume::Kind::Ext4Image, 32);
    if (!volume.mounted())
        GTEST_SKIP() << "needs root to mount a small volume";
    TempTree t;
    for (int i = 0; i < 40; ++i)
        t.file(QString("src/tree/d%1/f%2.txt").arg(i % 5).arg(i), QByteArray(i * 100, 'x'));
    t.file("src/tree/big.bin", QByteArray(3 * 1024 * 1024, 'b'));
    t.symlink("src/tree/link", "d0/f0.txt");
    t.file("src/merge/new.txt", "new");
    QDir().mkpath(volume.root() + "/merge");
    const auto tree = treeSnapshot(t.path("src/tree"));
    FakeFileOperationPrompts prompts;
    FileOperationJob job(FileOperationKind::Move, { t.path("src/tree"), t.path("src/merge") }, volume.root(), prompts);
    EXPECT_TRUE(job.run());
    EXPECT_EQ(prompts.messages, QStringList());
    EXPECT_EQ(treeSnapshot(volume.root() + "/tree"), tree);
    EXPECT_TRUE(QFile::exists(volume.root() + "/merge/new.txt"));
    EXPECT_EQ(namesIn(t.path("src")), QStringList());
}

// What a move to another volume wrote is on the disk before it takes its own name there, and
// the folder that took the name after: a crash leaves a temporary name or the whole item.
TEST(FileOperationVolumes, AMovedItemIsOnTheDiskBeforeItTakesItsName)
{
    ScratchVolume volume(ScratchVolume::Kind::Ext4Image, 32);
    if (!volume.mounted())
        GTEST_SKIP() << "needs root to mount a small volume";
    TempTree t;
    for (int i = 0; i < 20; ++i)
        t.file(QString("src/tree/d%1/f%2.txt").arg(i % 3).arg(i), QByteArray(i * 1000, 'x'));
    t.file("src/one.bin", QByteArray(1 << 20, 'b'));
    t.file("src/merge/new.txt", "new");
    QDir().mkpath(volume.root() + "/merge");
    struct Event
    {
        QString what, path, to;
    };
    std::mutex mutex;
    std::vector<Event> events;
    FileSystemOps::setDiskTrace([&](const char *what, const QString &path, const QString &to) {
        std::lock_guard lock(mutex);
        events.push_back({ what, path, to });
    });
    FakeFileOperationPrompts prompts;
    FileOperationJob job(FileOperationKind::Move, { t.path("src/tree"), t.path("src/one.bin"), t.path("src/merge") },
        volume.root(), prompts);
    const bool done = job.run();
    FileSystemOps::setDiskTrace({});
    ASSERT_TRUE(done);
    EXPECT_EQ(prompts.messages, QStringList());

    const struct
    {
        QString target, parent;
        int files;
    } items[] = { { volume.root() + "/tree", volume.root(), 20 }, { volume.root() + "/one.bin", volume.root(), 1 },
        { volume.root() + "/merge/new.txt", volume.root() + "/merge", 1 } };
    for (const auto &item : items) {
        const auto renamed = std::find_if(
            events.begin(), events.end(), [&](const Event &e) { return e.what == "rename" && e.to == item.target; });
        ASSERT_NE(renamed, events.end()) << item.target.toStdString();
        const QString staged = renamed->path;
        EXPECT_NE(staged, item.target);
        int filesBefore = 0;
        for (auto e = events.begin(); e != renamed; ++e) {
            if (e->what == "durable" && (e->path == staged || e->path.startsWith(staged + "/"))
                && QFileInfo(item.target + e->path.mid(staged.size())).isFile())
                ++filesBefore;
        }
        EXPECT_EQ(filesBefore, item.files) << item.target.toStdString();
        EXPECT_TRUE(std::any_of(
            renamed, events.end(), [&](const Event &e) { return e.what == "durable" && e.path == item.parent; }))
            << "the folder that took the name, after it: " << item.target.toStdString();
    }
    EXPECT_TRUE(QFile::exists(volume.root() + "/tree/d2/f5.txt"));
    EXPECT_EQ(namesIn(t.path("src")), QStringList());
}

TEST(FileOperationVolumes, MakingDurableNamesWhatItCouldNotFlush)
{
    TempTree t;
    const QString file = t.file("a/file.txt", "x");
    EXPECT_TRUE(FileSystemOps::makeDurable({ file }, { t.path("a"), t.root() }));
    QStringList many;
    for (int i = 0; i < 100; ++i)
        many << t.file(QString("many/%1").arg(i), "y");
    EXPECT_TRUE(FileSystemOps::makeDurable(many, { t.path("many") }));
    // Gone is passed over (the move checks what arrived before a source goes); a file where a
    // folder was is an error.
    EXPECT_TRUE(FileSystemOps::makeDurable(many + QStringList { t.path("gone") }, {}));
    EXPECT_EQ(FileSystemOps::makeDurable({ file }, { file }).error, ENOTDIR);
}

namespace {

// What a stick's file system cannot keep (owner, permission bits, links) costs no file, as
// `cp -a` only warns: every file arrives, a move removes its sources, nothing is asked.
TEST(FileOperationVolumes, CopiesOntoFatVolumesArriveWhateverTheirMetadata)
{
    struct Case
    {
        FatVolume::Kind kind;
        QStringList files; // below src; fusefat takes only ASCII names and loses a renamed folder's content
    };
    const Case cases[] = {
        { FatVolume::Kind::Fat, { "photo 1.jpg", "pics/run.sh", "pics/notes.txt", "pics/sub/empty.txt" } },
        { FatVolume::Kind::ExFat, { "照片 1.jpg", "tree/run.sh", "tree/notes.txt", "tree/sub/empty.txt" } },
    };
    for (const Case &c : cases) {
        FatVolume stick(c.kind);
        if (!stick.mounted())
            GTEST_SKIP() << stick.whyNot().toStdString();
        for (FileOperationKind kind : { FileOperationKind::Copy, FileOperationKind::Move }) {
            SCOPED_TRACE(stick.driver().toStdString() + (kind == FileOperationKind::Copy ? " copy" : " move"));
            TempTree t;
            QStringList sources;
            for (const QString &name : c.files) {
                const QString path = t.file("src/" + name, name.endsWith("empty.txt") ? "" : name.toUtf8());
                // The owner-only notes and the program must not hold the copy up.
                ::chmod(QFile::encodeName(path).constData(), name.endsWith(".sh") ? 0755 : 0640);
                if (!sources.contains(t.path("src/" + name.section('/', 0, 0))))
                    sources << t.path("src/" + name.section('/', 0, 0));
            }
            ::chown(QFile::encodeName(t.path("src/" + c.files[0])).constData(), 65534, 65534);
            // Sparse files, one ending in data and one in a hole, and an old time, as cp -a keeps them.
            const QString tail = t.file("src/tail.img", QByteArray()), hole = t.file("src/hole.img", "head");
            ASSERT_EQ(::truncate(QFile::encodeName(tail).constData(), 3 << 20), 0);
            QFile appended(tail);
            ASSERT_TRUE(appended.open(QIODevice::Append) && appended.write("tail") == 4);
            appended.close();
            ASSERT_EQ(::truncate(QFile::encodeName(hole).constData(), 2 << 20), 0);
            sources << tail << hole;
            const struct timespec old[2] = { { 981173106, 0 }, { 981173106, 0 } };
            ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(hole).constData(), old, 0), 0);
            const QString folder = c.files[1].section('/', 0, 0), sub = folder + "/sub";
            for (const QString &f : { folder, sub })
                ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(t.path("src/" + f)).constData(), old, 0), 0);
            const QByteArray tailBytes = readFile(tail), holeBytes = readFile(hole);
            FakeFileOperationPrompts prompts;
            FileOperationJob job(kind, sources, stick.root(), prompts);
            EXPECT_TRUE(job.run()) << prompts.errors.join('\n').toStdString();
            EXPECT_EQ(prompts.errors, QStringList());
            EXPECT_EQ(prompts.messages, QStringList());
            for (const QString &name : c.files) {
                EXPECT_EQ(readFile(stick.root() + "/" + name), name.endsWith("empty.txt") ? "" : name.toUtf8());
                EXPECT_EQ(QFileInfo::exists(t.path("src/" + name)), kind == FileOperationKind::Copy);
            }
            EXPECT_EQ(readFile(stick.root() + "/tail.img"), tailBytes);
            EXPECT_EQ(readFile(stick.root() + "/hole.img"), holeBytes);
            EXPECT_EQ(QFileInfo(stick.root() + "/hole.img").lastModified().toSecsSinceEpoch(), 981173106);
            for (const QString &f : { folder, sub })
                EXPECT_EQ(QFileInfo(stick.root() + "/" + f).lastModified().toSecsSinceEpoch(), 981173106)
                    << f.toStdString();
            EXPECT_EQ(leftoverParts(stick.root()), QStringList());
            for (const QString &source : sources)
                QFileInfo(source).isDir() ? QDir(stick.root() + "/" + QFileInfo(source).fileName()).removeRecursively()
                                          : QFile::remove(stick.root() + "/" + QFileInfo(source).fileName());
        }
    }
}

} // namespace

namespace {

// A driver that loses what was put in place (fusefat drops a folder's content when the folder
// is renamed) must not cost the sources: a move removes a source only when its copy is there.
TEST(FileOperationVolumes, AMoveRemovesOnlyWhatIsFoundAtTheDestination)
{
    FatVolume stick(FatVolume::Kind::Fat);
    if (!stick.mounted())
        GTEST_SKIP() << stick.whyNot().toStdString();
    TempTree t;
    const QStringList files = { "tree/a.txt", "tree/sub/b.txt", "c.txt" };
    for (const QString &name : files)
        t.file("src/" + name, name.toUtf8());
    FakeFileOperationPrompts prompts;
    FileOperationJob job(FileOperationKind::Move, { t.path("src/tree"), t.path("src/c.txt") }, stick.root(), prompts);
    const bool done = job.run();
    for (const QString &name : files) {
        SCOPED_TRACE(name.toStdString());
        const bool arrived = readFile(stick.root() + "/" + name) == name.toUtf8();
        EXPECT_TRUE(arrived || readFile(t.path("src/" + name)) == name.toUtf8()) << "lost";
        EXPECT_NE(arrived, QFileInfo::exists(t.path("src/" + name)));
    }
    // What stayed is named; a driver that keeps the content gives a plain move.
    if (!done) {
        EXPECT_TRUE(!prompts.messages.isEmpty() && prompts.messages.last().contains(t.path("src/tree/a.txt")))
            << prompts.messages.join('\n').toStdString();
    }
}

} // namespace

namespace {

// The destination's volume goes in the middle of a copy or a move (a stick pulled out, unmounted
// by another program): its mount point stays as an empty folder of the disk below. What the
// operation had not written yet must not land there, and every source not yet moved stays.
TEST(FileOperationVolumes, ADestinationVolumeThatGoesAwayTakesNothingMore)
{
    for (FileOperationKind kind : { FileOperationKind::Copy, FileOperationKind::Move }) {
        TempTree t;
        ScratchVolume stick(ScratchVolume::Kind::Tmpfs, 16);
        ASSERT_TRUE(stick.mounted());
        const QString mountPoint = stick.root();
        QStringList sources;
        for (int i = 0; i < 20; ++i)
            sources << t.file(QStringLiteral("src/文件 %1.txt").arg(i), QByteArray(1000, char('a' + i)));
        FakeFileOperationPrompts prompts;
        bool pulled = false;
        prompts.onProgress = [&](const FileOperationProgress &p) {
            if (!pulled && p.itemsDone >= 3) {
                pulled = true;
                ASSERT_EQ(::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH), 0);
            }
        };
        FileOperationJob job(kind, sources, mountPoint, prompts);
        EXPECT_FALSE(job.run());
        ASSERT_TRUE(pulled);
        // Nothing on the disk below the mount point, and a message that says why.
        EXPECT_EQ(namesIn(mountPoint), QStringList());
        ASSERT_FALSE(prompts.errors.isEmpty());
        EXPECT_TRUE(prompts.errors.front().contains(QStringLiteral("卷已不在")))
            << prompts.errors.front().toStdString();
        // A move removed only what had arrived on the volume before it went; a copy removed nothing.
        int left = 0;
        for (int i = 0; i < 20; ++i)
            if (QFile::exists(sources[i])) {
                ++left;
                EXPECT_EQ(readFile(sources[i]), QByteArray(1000, char('a' + i)));
            }
        if (kind == FileOperationKind::Copy)
            EXPECT_EQ(left, 20);
        else
            EXPECT_GE(left, 17);
    }
}

// The volume goes while a large file is written to it: the copy stops at its next step with the
// same message, and no half file stays on the volume, looked at through a folder kept open on it
// (the stick as it is when plugged in again).
TEST(FileOperationVolumes, AVolumeThatGoesMidFileStopsThereAndKeepsNoHalfFile)
{
    TempTree t;
    ScratchVolume stick(ScratchVolume::Kind::Tmpfs, 256);
    ASSERT_TRUE(stick.mounted());
    const QString mountPoint = stick.root();
    const qint64 size = 96 * 1024 * 1024;
    const QString source = t.file(QStringLiteral("src/大 文件.bin"), QByteArray(size, 'x'));
    FakeFileOperationPrompts prompts;
    int kept = -1;
    int partStepsAfter = -1;
    prompts.onProgress = [&](const FileOperationProgress &p) {
        if (p.bytesDone <= 0 || p.bytesDone >= size)
            return;
        if (partStepsAfter >= 0) {
            ++partStepsAfter;
            return;
        }
        kept = ::open(QFile::encodeName(mountPoint).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        ASSERT_EQ(::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH), 0);
        partStepsAfter = 0;
    };
    FileOperationJob job(FileOperationKind::Copy, { source }, mountPoint, prompts);
    EXPECT_FALSE(job.run());
    ASSERT_GE(partStepsAfter, 0) << "the file was written in one step";
    ASSERT_GE(kept, 0);
    EXPECT_LE(partStepsAfter, 1) << "the copy went on writing into the volume that went";
    ASSERT_FALSE(prompts.errors.isEmpty());
    EXPECT_TRUE(prompts.errors.front().contains(QStringLiteral("卷已不在"))) << prompts.errors.front().toStdString();
    EXPECT_EQ(namesIn(QStringLiteral("/proc/self/fd/%1").arg(kept)), QStringList());
    EXPECT_EQ(namesIn(mountPoint), QStringList());
    EXPECT_EQ(QFileInfo(source).size(), size);
    ::close(kept);
}

} // namespace
