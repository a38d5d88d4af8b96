/*
 * Runs the index rebuild thread over temporary folder trees, and in the last test over a really
 * mounted ext4 image, and checks its signals and the exact bytes of the index files it leaves. A
 * test builds a tree, gives the thread a volume source and an index folder, attaches an Outcome
 * through observe(), and only then starts the run. After wait() it compares the collected mount
 * points with the files on disk. Two tests also search the finished index, so writer and searcher
 * are held to the same format and file naming.
 */
#include "core/index/IndexRebuildThread.h"

#include "TempTree.h"
#include "core/index/IndexFormat.h"
#include "core/index/IndexSearch.h"
#include "core/index/IndexWriter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <atomic>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// The length is passed on because a string_view need not end in a null byte.
QString Utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

Volume volumeAt(const QString &mountPoint, bool removable = false)
{
    Volume v;
    v.mountPoint = mountPoint;
    v.device = QStringLiteral("8:1");
    v.removable = removable;
    return v;
}

// Filled on the run's thread; the flags are looked at while it may still run.
struct Outcome
{
    // These lists have no lock, so read them only after wait() has returned true; the atomics
    // below may be read earlier.
    QStringList written;
    QStringList failures;
    std::atomic_bool finished { false };
    std::atomic_bool complete { false };
    std::atomic_bool skipped { false };
};

// Call this before start(), or early signals are lost. The connections are direct because the
// thread object belongs to the test's thread, which sits in wait() without handling events: queued
// slots would not have run by the time the results are checked. The slots hold a reference to the
// outcome, so it must outlive the run.
void observe(IndexRebuildThread &thread, Outcome &outcome)
{
    QObject::connect(
        &thread, &IndexRebuildThread::volumeWritten, &thread, [&](const QString &m) { outcome.written << m; },
        Qt::DirectConnection);
    QObject::connect(
        &thread, &IndexRebuildThread::writeFailed, &thread, [&](const QString &m) { outcome.failures << m; },
        Qt::DirectConnection);
    QObject::connect(
        &thread, &IndexRebuildThread::runFinished, &thread,
        [&](bool complete) {
            outcome.finished = true;
            outcome.complete = complete;
        },
        Qt::DirectConnection);
    QObject::connect(
        &thread, &IndexRebuildThread::runSkipped, &thread, [&] { outcome.skipped = true; }, Qt::DirectConnection);
}

// The tests take an empty result to mean that the volume has no index.
QByteArray indexText(const QString &indexFolder, const QString &mountPoint)
{
    return ReadWholeFile(IndexFilePath(indexFolder, mountPoint));
}

} // namespace

TEST(IndexRebuildThread, WritesOneIndexPerVolumeOfItsScope)
{
    TempTree tree;
    const QString fixed = tree.folder("fixed");
    tree.file("fixed/a.txt");
    const QString usb = tree.folder("usb");
    tree.file("usb/photo.jpg");
    const QString index = tree.folder("index");
    const std::vector<Volume> volumes { volumeAt(fixed), volumeAt(usb, true) };

    struct Case
    {
        IndexRebuildThread::Scope scope;
        QStringList written;
    } cases[] = {
        { IndexRebuildThread::Scope::AllVolumes, { fixed, usb } },
        { IndexRebuildThread::Scope::RemovableVolumes, { usb } },
    };
    for (const Case &c : cases) {
        // Without this, the fixed volume's index from the first case would still be there in the
        // second, where it must be absent.
        DeleteIndexFiles(index);
        IndexRebuildThread thread(c.scope);
        thread.setVolumeSource([&] { return volumes; });
        thread.setIndexFolder(index);
        Outcome outcome;
        observe(thread, outcome);
        thread.start();
        ASSERT_TRUE(thread.wait(10000));
        EXPECT_TRUE(outcome.complete);
        EXPECT_EQ(outcome.written, c.written);
        // A line is the folder's path, two slashes, then each file name followed by a slash. For a
        // volume at /t/usb holding photo.jpg that is "/t/usb//photo.jpg/".
        EXPECT_EQ(indexText(index, usb), QFile::encodeName(usb) + "//photo.jpg/\n");
        // Compares two booleans: the fixed volume's index must be missing exactly when only
        // removable volumes are in scope.
        EXPECT_EQ(indexText(index, fixed).isEmpty(), c.scope == IndexRebuildThread::Scope::RemovableVolumes);
    }
}

TEST(IndexRebuildThread, VolumeThatGoesAwayEndsCleanly)
{
    TempTree tree;
    const QString stays = tree.folder("stays");
    const QString leaves = tree.folder("leaves");
    tree.file("leaves/old.txt");
    const QString index = tree.folder("index");
    // Seeds an older index with recognisable text, so the test can tell whether the run replaced
    // it.
    ASSERT_TRUE(SaveIndexFile(IndexFilePath(index, leaves), "earlier//\n"));
    int calls = 0;
    IndexRebuildThread thread;
    // The second look, after the first walk, no longer sees the volume.
    thread.setVolumeSource([&] {
        ++calls;
        // The volume that leaves must come first, because the erase below drops the first entry.
        // The last path is never created, yet it is listed on each call.
        std::vector<Volume> v { volumeAt(leaves), volumeAt(stays), volumeAt(tree.path("never-there")) };
        if (calls > 1)
            v.erase(v.begin());
        return v;
    });
    thread.setIndexFolder(index);
    Outcome outcome;
    observe(thread, outcome);
    thread.start();
    ASSERT_TRUE(thread.wait(10000));
    EXPECT_TRUE(outcome.finished);
    // Volumes that vanish or cannot be found do not make the run incomplete.
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(outcome.written, QStringList { stays });
    EXPECT_EQ(indexText(index, leaves), "earlier//\n");
    EXPECT_TRUE(indexText(index, tree.path("never-there")).isEmpty());
}

// Each volume is indexed on its own: one whose index cannot be written is
// reported and skipped, and the volumes after it are written all the same.
TEST(IndexRebuildThread, AVolumeWhoseIndexCannotBeWrittenIsSkipped)
{
    TempTree tree;
    const QString blocked = tree.folder("blocked");
    // A mount point whose plain index file name would be far longer than 255 bytes.
    const QString deep = tree.folder(QString(120, 'd') + "/" + QString(40, QChar(0x5377)) + "/" + QString(60, 'e'));
    tree.file(QString(120, 'd') + "/" + QString(40, QChar(0x5377)) + "/" + QString(60, 'e') + "/found.txt");
    const QString plain = tree.folder("plain");
    tree.file("plain/p.txt");
    const QString index = tree.folder("index");
    // The blocked volume's index file name is taken by a folder that is not empty.
    tree.file("index/" + IndexFileName(blocked) + "/in-the-way");

    IndexRebuildThread thread;
    thread.setVolumeSource([&] { return std::vector<Volume> { volumeAt(blocked), volumeAt(deep), volumeAt(plain) }; });
    thread.setIndexFolder(index);
    Outcome outcome;
    QStringList failed;
    observe(thread, outcome);
    QObject::connect(
        &thread, &IndexRebuildThread::volumeFailed, &thread,
        [&](const QString &mountPoint, const QString &reason) {
            failed << mountPoint;
            EXPECT_FALSE(reason.isEmpty());
        },
        Qt::DirectConnection);
    thread.start();
    ASSERT_TRUE(thread.wait(10000));
    // A failure of one volume is reported through volumeFailed, and the run still counts as
    // complete.
    EXPECT_TRUE(outcome.complete);
    EXPECT_EQ(failed, QStringList { blocked });
    // The outer parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(outcome.written, (QStringList { deep, plain }));
    EXPECT_EQ(indexText(index, plain), QFile::encodeName(plain) + "//p.txt/\n");
    // vindle finds the long volume's file by the same rule.
    QStringList found;
    SearchIndexes(NameQuery { "found", true, { deep }, index }, [&](std::string_view location, std::string_view name) {
        // The location already ends in a slash, so the two parts join into a full path.
        found << Utf8(location) + Utf8(name);
        return true;
    });
    EXPECT_EQ(found, QStringList { deep + "/found.txt" });
}

TEST(IndexRebuildThread, RunsNeverOverlapAndASecondWaiterIsSkipped)
{
    TempTree tree;
    const QString volume = tree.folder("v");
    const QString index = tree.folder("index");
    QSemaphore entered;
    QSemaphore release;
    IndexRebuildThread first;
    // Touched only by the first run's thread. It makes just the first call block; another would
    // wait for a second permit that is never given.
    bool blocked = false;
    first.setVolumeSource([&] {
        if (!blocked) {
            blocked = true;
            entered.release();
            release.acquire();
        }
        return std::vector<Volume> { volumeAt(volume) };
    });
    IndexRebuildThread second;
    IndexRebuildThread third;
    for (IndexRebuildThread *t : { &first, &second, &third }) {
        t->setIndexFolder(index);
        if (t != &first)
            t->setVolumeSource([&] { return std::vector<Volume> { volumeAt(volume) }; });
    }
    Outcome a, b, c;
    observe(first, a);
    observe(second, b);
    observe(third, c);
    first.start();
    // Returns once the first run is inside its volume source, which guarantees that it is under
    // way before the second starts.
    entered.acquire();
    second.start();
    // The third must not start until the second is counted as waiting, or it could take the
    // waiting place itself.
    ASSERT_TRUE(QTest::qWaitFor([] { return IndexRebuildThread::waitingRuns() != 0; }, 5000));
    ASSERT_EQ(IndexRebuildThread::waitingRuns(), 1);
    third.start();
    // The first run is still held here, so the third can only end by giving up, not by waiting its
    // turn.
    ASSERT_TRUE(third.wait(10000));
    EXPECT_TRUE(c.skipped);
    EXPECT_FALSE(b.finished);
    release.release();
    ASSERT_TRUE(first.wait(10000));
    ASSERT_TRUE(second.wait(10000));
    EXPECT_TRUE(a.complete);
    EXPECT_TRUE(b.complete);
    EXPECT_EQ(IndexRebuildThread::waitingRuns(), 0);
}

// A real volume: an ext4 image on a loop device, mounted inside the tree.
class LoopVolume : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting needs root";
        m_image = m_tree.path("volume.img");
        m_mountPoint = m_tree.folder("mnt/vol");
        QFile image(m_image);
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        image.resize(8 * 1024 * 1024);
        image.close();
        // Without hashed folders an ext4 folder lists its entries in the order they were made.
        if (QProcess::execute("mkfs.ext4", { "-q", "-F", "-O", "^dir_index", m_image }) != 0
            || QProcess::execute("mount", { "-o", "loop", m_image, m_mountPoint }) != 0)
            GTEST_SKIP() << "no loop mount here";
        // Set only after both commands succeed, since TearDown also runs when SetUp skips.
        m_mounted = true;
    }

    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the volume is unmounted while m_tree
        // still exists.
        if (m_mounted)
            QProcess::execute("umount", { m_mountPoint });
    }

    TempTree m_tree;
    QString m_image;
    QString m_mountPoint;
    bool m_mounted = false;
};

TEST_F(LoopVolume, ExactLinesOfAMountedVolume)
{
    // Makes one level only, so a folder must be made before what goes in it. The order of the
    // calls matters too: the expected lines below follow it.
    auto make = [&](const QString &relative, bool folder) {
        const QString path = m_mountPoint + "/" + relative;
        if (folder)
            QDir().mkdir(path);
        else
            QFile(path).open(QIODevice::WriteOnly);
    };
    make("a.txt", false);
    make(QStringLiteral("中文.doc"), false);
    make(".hidden", false);
    make("x", true);
    make("docs", true);
    make("docs/readme.txt", false);
    make(".config", true);
    make(".config/secret", false);
    QFile::link(m_mountPoint + "/docs", m_mountPoint + "/docs-link");

    std::vector<Volume> volumes;
    for (const Volume &v : VolumeList::current())
        if (v.mountPoint == m_mountPoint)
            volumes.push_back(v);
    ASSERT_EQ(volumes.size(), 1u) << "the loop volume is a volume";

    const QString index = m_tree.folder("index");
    IndexRebuildThread thread;
    thread.setVolumeSource([&] { return volumes; });
    thread.setIndexFolder(index);
    Outcome outcome;
    observe(thread, outcome);
    thread.start();
    ASSERT_TRUE(thread.wait(10000));
    ASSERT_TRUE(outcome.complete);

    const QByteArray mp = QFile::encodeName(m_mountPoint);
    // lost+found comes from mkfs, hence before x and docs. Subfolders get lines of their own
    // instead of appearing among the root's names, and an empty one ends in two slashes. The dot
    // entries, what .config holds, and the link to docs are all absent.
    EXPECT_EQ(indexText(index, m_mountPoint),
        mp + "//a.txt/中文.doc/\n" + mp + "/lost+found//\n" + mp + "/x//\n" + mp + "/docs//readme.txt/\n");

    // The folder that holds the mount point stays on its own file system.
    QByteArray outer;
    // The only entry in mnt is the mount point, so one line without names shows that the walk
    // neither lists nor enters it.
    WriteFolderIndex(m_tree.path("mnt"), outer);
    EXPECT_EQ(outer, QFile::encodeName(m_tree.path("mnt")) + "//\n");

    // vindle finds a file and a folder there by name.
    std::vector<std::pair<QString, QString>> found;
    SearchIndexes(NameQuery { QStringLiteral("中文"), false, { m_mountPoint }, index },
        [&](std::string_view location, std::string_view filename) {
            found.emplace_back(Utf8(location), Utf8(filename));
            return true;
        });
    // Capitals still find the lower-case folder. A folder hit is split like a file hit: for docs
    // the location is the mount point with a slash, and the name is "docs". The readme.txt inside
    // is no hit, as only its path contains the text.
    SearchIndexes(NameQuery { QStringLiteral("DOCS"), false, { m_mountPoint }, index },
        [&](std::string_view location, std::string_view filename) {
            found.emplace_back(Utf8(location), Utf8(filename));
            return true;
        });
    const std::vector<std::pair<QString, QString>> expected { { m_mountPoint + "/", QStringLiteral("中文.doc") },
        { m_mountPoint + "/", "docs" } };
    EXPECT_EQ(found, expected);
}
