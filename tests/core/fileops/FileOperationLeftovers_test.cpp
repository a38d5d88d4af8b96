// A copy killed half-way leaves its work in progress behind; the next operation into that
// folder removes it, and nothing else: not another program's files, not the work of a copy
// that is still running.
#include "core/fileops/FileOperation.h"
#include "core/fileops/FileSystemOps.h"

#include "FakeFileOperationPrompts.h"
#include "FatVolume.h"
#include "ScratchVolume.h"
#include "TempTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Run as the child process: copy (or, with TW_MOVE set, move) TW_COPY_SOURCE into
// TW_COPY_DESTINATION, then exit.
const bool g_child = [] {
    const char *source = std::getenv("TW_COPY_SOURCE");
    const char *destination = std::getenv("TW_COPY_DESTINATION");
    if (!source || !destination)
        return false;
    if (const char *record = std::getenv("TW_RECORD"))
        FileSystemOps::setWorkRecordFolder(QFile::decodeName(record));
    FakeFileOperationPrompts prompts;
    FileOperationJob job(std::getenv("TW_MOVE") ? FileOperationKind::Move : FileOperationKind::Copy,
        { QFile::decodeName(source) }, QFile::decodeName(destination), prompts);
    std::_Exit(job.run() ? 0 : 1);
}();

QStringList hiddenNames(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

TEST(FileOperationLeftovers, KilledCopyIsCleanedUpByTheNextOneAndNothingElseIs)
{
    TempTree t;
    t.file("src/tree/a.txt", "a");
    // 512 MB keeps the child busy long enough for the poll below to see its work in progress and
    // kill it.
    t.file("src/tree/big.bin", QByteArray(512 * 1024 * 1024, 'k'));
    t.file("src/next.txt", "next");
    const QString dst = t.folder("dst");
    t.file("dst/.notes.part", "another program's file");
    t.file("dst/.x.tw-00000000-00000000-1-1-abcdef.part", "from another machine");
    const QString running = FileSystemOps::temporarySibling(dst, "running"); // this process: alive
    QDir().mkpath(running);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TW_COPY_SOURCE", t.path("src/tree"));
    env.insert("TW_COPY_DESTINATION", dst);
    child.setProcessEnvironment(env);
    // Starts this same test binary again; the two variables alone turn it into the copying child.
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForStarted());
    QString leftover;
    const bool started = QTest::qWaitFor(
        [&] {
            for (const QString &name : hiddenNames(dst)) {
                if (name.startsWith(".tree.") && name.endsWith(".part"))
                    leftover = dst + "/" + name;
            }
            return !leftover.isEmpty();
        },
        30000);
    ASSERT_TRUE(started && !leftover.isEmpty()) << "the child never started its copy";
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    // SIGKILL leaves the child no chance to tidy up. Without a leftover here, the final comparison
    // would prove nothing about cleaning.
    ASSERT_TRUE(QFileInfo::exists(leftover));
    EXPECT_TRUE(FileSystemOps::isStaleTemporary(QFileInfo(leftover).fileName()));

    FakeFileOperationPrompts prompts;
    FileOperationJob next(FileOperationKind::Copy, { t.path("src/next.txt") }, dst, prompts);
    ASSERT_TRUE(next.run());
    // No ".tree." entry is listed, so the leftover must be gone. Both lists are sorted the same
    // way, because QDir's own order can differ from that of QStringList::sort().
    QStringList expected { ".notes.part", ".x.tw-00000000-00000000-1-1-abcdef.part", QFileInfo(running).fileName(),
        "next.txt" };
    expected.sort();
    QStringList found = hiddenNames(dst);
    found.sort();
    EXPECT_EQ(found, expected);
}

// Where a folder is copied under its own name (fusefat loses a renamed folder's content), a kill
// leaves it marked: the next run removes it at its start (as a look at its folder would), and not
// a folder someone made under a name that a mark names without the mark inside it.
TEST(FileOperationLeftovers, AFolderCopiedUnderItsOwnNameAndKilledGoesLikeAnyWorkInProgress)
{
    FatVolume stick(FatVolume::Kind::Fat);
    if (!stick.mounted())
        GTEST_SKIP() << stick.whyNot().toStdString();
    ASSERT_FALSE(FileSystemOps::folderRenamesKeepContent(stick.root())) << "a driver that keeps them has no need";
    TempTree t;
    for (int i = 0; i < 3000; ++i)
        t.file(QString("src/album/%1.txt").arg(i), QByteArray::number(i));
    const QString dst = stick.root();
    const QStringList before = hiddenNames(dst); // the volume's label is listed as an entry
    const QString record = t.path("record");
    FileSystemOps::setWorkRecordFolder(record);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TW_COPY_SOURCE", t.path("src/album"));
    env.insert("TW_COPY_DESTINATION", dst);
    env.insert("TW_RECORD", record);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForStarted());
    const bool started = QTest::qWaitFor([&] { return QDir(dst + "/album").count() > 50; }, 60000);
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    ASSERT_TRUE(started) << "the child never started its copy";
    ASSERT_LT(QDir(dst + "/album").count(), 3000u) << "the copy ended before the kill";
    const QStringList marks = hiddenNames(dst).filter(".unfinished");
    ASSERT_EQ(marks.size(), 1) << hiddenNames(dst).join(' ').toStdString();

    // Another folder, named by a stale mark of the same writer that is not inside it.
    QString foreign = marks[0];
    foreign.replace(0, QString(".album.").size(), ".mine.");
    foreign.replace(foreign.size() - QString("abcdef.unfinished").size(), 6, "zzzzzz");
    t.file("stick-mine", "mine");
    QFile::copy(t.path("stick-mine"), dst + "/" + foreign);
    QDir().mkpath(dst + "/mine");
    QFile::copy(t.path("stick-mine"), dst + "/mine/own.txt");
    ASSERT_TRUE(FileSystemOps::isStaleTemporary(foreign));

    EXPECT_GE(FileSystemOps::removeLeftoversOfEndedRuns(), 1);
    FileSystemOps::setWorkRecordFolder(QString());
    QStringList expected = before + QStringList { "mine" }, found = hiddenNames(dst);
    expected.sort();
    found.sort();
    EXPECT_EQ(found, expected);
    EXPECT_EQ(hiddenNames(dst + "/mine"), QStringList { "own.txt" });
}

// A copy killed half-way leaves its work in progress wherever it was going; the next run removes
// it at its start, from what the killed run wrote down, and nothing else.
TEST(FileOperationLeftovers, AKilledRunsWorkInProgressGoesAtTheNextRun)
{
    TempTree t;
    t.file("src/tree/a.txt", "a");
    t.file("src/tree/big.bin", QByteArray(512 * 1024 * 1024, 'k'));
    const QString dst = t.folder("dst");
    t.file("dst/.notes.part", "another program's file");
    const QString record = t.path("record");
    FileSystemOps::setWorkRecordFolder(record);
    const QString running = FileSystemOps::temporarySibling(dst, "running"); // this process: alive
    QDir().mkpath(running);

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TW_COPY_SOURCE", t.path("src/tree"));
    env.insert("TW_COPY_DESTINATION", dst);
    env.insert("TW_RECORD", record);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForStarted());
    QString leftover;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString &name : hiddenNames(dst)) {
                if (name.startsWith(".tree.") && name.endsWith(".part"))
                    leftover = dst + "/" + name;
            }
            return !leftover.isEmpty();
        },
        30000))
        << "the child never started its copy";
    ::kill(pid_t(child.processId()), SIGKILL);
    child.waitForFinished();
    ASSERT_TRUE(QFileInfo::exists(leftover));

    EXPECT_EQ(FileSystemOps::removeLeftoversOfEndedRuns(), 1);
    QStringList expected { ".notes.part", QFileInfo(running).fileName() };
    expected.sort();
    QStringList found = hiddenNames(dst);
    found.sort();
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(QFile::exists(t.path("src/tree/big.bin")));
    // The killed run's record went with its work; this run's own stays while it runs.
    EXPECT_EQ(hiddenNames(record).size(), 1);
    EXPECT_EQ(FileSystemOps::removeLeftoversOfEndedRuns(), 0);
    FileSystemOps::releaseTemporary(running);
    FileSystemOps::setWorkRecordFolder(QString());
}

// A writer that was killed and not yet reaped by its parent has ended: its work in progress is stale.
TEST(FileOperationLeftovers, AWriterNotYetReapedHasEnded)
{
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        char c;
        [[maybe_unused]] const ssize_t got = ::read(go[0], &c, 1);
        std::_Exit(0);
    }
    ASSERT_GT(pid, 0);
    auto stat = [pid] {
        QFile file(QString("/proc/%1/stat").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QList<QByteArray> fields = stat().mid(stat().lastIndexOf(')') + 2).split(' ');
    ASSERT_GT(fields.size(), 19);
    // This machine's and boot's tags, from a name of this process, with the child as its writer.
    const QString own = QFileInfo(FileSystemOps::temporarySibling(QDir::tempPath(), "x")).fileName();
    FileSystemOps::releaseTemporary(QDir::tempPath() + "/" + own);
    const QStringList tag = own.mid(own.lastIndexOf(".tw-") + 4).split('-');
    ASSERT_EQ(tag.size(), 5);
    const QString name = QString(".x.tw-%1-%2-%3-%4-abcdef.part").arg(tag[0], tag[1]).arg(pid).arg(QString(fields[19]));
    EXPECT_FALSE(FileSystemOps::isStaleTemporary(name)) << "its writer runs";
    ASSERT_EQ(::write(go[1], "x", 1), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stat().contains(") Z "); }, 10000));
    EXPECT_TRUE(FileSystemOps::isStaleTemporary(name));
    ::waitpid(pid, nullptr, 0);
    ::close(go[0]);
    ::close(go[1]);
}

// A copy cancelled when its work in progress cannot be removed (the volume went read-only
// under it) does not leave it until the program starts again: the next operation of the
// process removes it, once it can, and so does a look at the folder.
TEST(FileOperationLeftovers, WorkInProgressThatCouldNotGoGoesWhenItCan)
{
    TempTree t;
    t.file("src/tree/a.bin", QByteArray(3 * 1024 * 1024, 'a'));
    t.file("src/tree/b.bin", QByteArray(3 * 1024 * 1024, 'b'));
    t.file("src/small.txt", "small");
    for (bool byTheNextOperation : { true, false }) {
        SCOPED_TRACE(byTheNextOperation ? "the next operation" : "a look at the folder");
        ScratchVolume volume(ScratchVolume::Kind::Ext4Image, 16);
        if (!volume.mounted())
            GTEST_SKIP() << "needs root to mount a volume";
        FakeFileOperationPrompts prompts;
        // Read-only before b.bin is opened: no file is open for writing, so the remount is allowed.
        prompts.onProgress = [&](const FileOperationProgress &p) {
            if (p.currentName == "b.bin" && prompts.errors.isEmpty()) {
                ASSERT_TRUE(volume.setReadOnly(true));
            }
        };
        prompts.errorAnswers = { FileOperationPrompts::ErrorChoice::Cancel };
        FileOperationJob job(FileOperationKind::Copy, { t.path("src/tree") }, volume.root(), prompts);
        EXPECT_FALSE(job.run());
        ASSERT_EQ(prompts.errors.size(), 1);
        EXPECT_EQ(hiddenNames(volume.root()).filter(".part").size(), 1) << "a read-only volume keeps it";
        ASSERT_TRUE(volume.setReadOnly(false));

        if (byTheNextOperation) {
            FakeFileOperationPrompts quiet;
            FileOperationJob elsewhere(FileOperationKind::Copy, { t.path("src/small.txt") }, t.folder("other"), quiet);
            ASSERT_TRUE(elsewhere.run());
            QFile::remove(t.path("other/small.txt"));
        } else {
            EXPECT_EQ(FileSystemOps::removeStaleTemporaries(volume.root()), 1);
        }
        EXPECT_EQ(hiddenNames(volume.root()).filter(".part"), QStringList());
        EXPECT_TRUE(QFileInfo::exists(t.path("src/tree/b.bin")));
    }
}

// A move to another volume killed at any moment (while it copies, while it removes the sources)
// loses nothing: every file is whole at its place or at the destination, and a second move
// finishes the work.
TEST(FileOperationLeftovers, AMoveKilledAtAnyMomentLosesNothing)
{
    struct Moment
    {
        const char *what;
        std::function<bool(const QString &source, const QString &destination)> reached;
    };
    const Moment moments[] = {
        { "while it copies",
            [](const QString &, const QString &destination) {
                return !hiddenNames(destination).filter(".part").isEmpty();
            } },
        { "while it removes the sources",
            [](const QString &source, const QString &) { return QDir(source + "/many").count() < 2002; } },
    };
    for (const Moment &m : moments) {
        SCOPED_TRACE(m.what);
        ScratchVolume volume(ScratchVolume::Kind::Tmpfs, 256);
        if (!volume.mounted())
            GTEST_SKIP() << "needs root to mount a volume";
        TempTree t;
        QMap<QString, QByteArray> files;
        for (int i = 0; i < 2000; ++i)
            files.insert(QString("tree/many/%1.txt").arg(i), QByteArray::number(i * 7919));
        files.insert("tree/big.bin", QByteArray(64 * 1024 * 1024, 'b'));
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            t.file("src/" + it.key(), it.value());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TW_COPY_SOURCE", t.path("src/tree"));
        env.insert("TW_COPY_DESTINATION", volume.root());
        env.insert("TW_MOVE", "1");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForStarted());
        const bool reached = QTest::qWaitFor([&] { return m.reached(t.path("src/tree"), volume.root()); }, 60000);
        ::kill(pid_t(child.processId()), SIGKILL);
        child.waitForFinished();
        ASSERT_TRUE(reached) << "the move never got there";
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QFile here(t.path("src/" + it.key())), there(volume.root() + "/" + it.key());
            const bool atSource = here.open(QIODevice::ReadOnly) && here.readAll() == it.value();
            const bool atDestination = there.open(QIODevice::ReadOnly) && there.readAll() == it.value();
            ASSERT_TRUE(atSource || atDestination) << it.key().toStdString() << " is lost";
        }

        FakeFileOperationPrompts prompts;
        prompts.conflictAnswers = { { FileOperationPrompts::ConflictChoice::Replace, true } };
        FileOperationJob again(FileOperationKind::Move, { t.path("src/tree") }, volume.root(), prompts);
        EXPECT_TRUE(again.run()) << prompts.errors.join('\n').toStdString()
                                 << prompts.messages.join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(t.path("src/tree")));
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            QFile there(volume.root() + "/" + it.key());
            ASSERT_TRUE(there.open(QIODevice::ReadOnly) && there.readAll() == it.value()) << it.key().toStdString();
        }
        EXPECT_EQ(hiddenNames(volume.root()).filter(".part"), QStringList());
    }
}

} // namespace
