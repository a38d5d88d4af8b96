/*
 * Runs FolderInfoThread on real temporary trees and checks the texts it hands to its callback,
 * each with a panel number. Panels collects the texts in order of arrival and counts the runs
 * whose objects are gone; a test starts its runs, calls waitForAll with their number and only then
 * compares. Panel 1 gets the drive text or an empty string; panel 2 is emptied and, for a folder
 * that is walked, gets the size at the end. The last tests start runs over one another or abandon
 * them, to see which texts still arrive.
 */
#include "core/folderinfo/FolderInfoThread.h"
#include "core/namespace/ClassIds.h"
#include "core/system/VolumeList.h"

#include "TempTree.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Texts = std::vector<std::pair<int, QString>>;

// Starts runs and records what reaches the panels, in order.
struct Panels
{
    QObject context;
    Texts applied;
    // Counts superseded and abandoned runs too and is not reset, so waitForAll takes the total
    // started on this object.
    int finished = 0;

    void start(const QString &path)
    {
        FolderInfoThread *run = FolderInfoThread::start(
            path, &context, [this](int panel, const QString &text) { applied.emplace_back(panel, text); });
        // The run may end before a connection to finished could be made; its deletion comes
        // later, through this thread's event queue, behind every text the run posted.
        QObject::connect(run, &QObject::destroyed, &context, [this] { ++finished; });
    }
    // A failed ASSERT_TRUE leaves only this function: after ten seconds without success the
    // calling test still goes on to its own checks.
    void waitForAll(int runs)
    {
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished == runs; }, 10000));
        // One more pass over the queue, so that a text too many is recorded before the caller
        // compares.
        QCoreApplication::processEvents();
    }
};

// Sets the length without writing data, so a file of gigabytes takes next to no room where the
// file system supports holes.
QString sparseFile(TempTree &tree, const QString &name, qint64 size)
{
    QString path = tree.file(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_TRUE(f.resize(size));
    return path;
}

} // namespace

TEST(FolderInfoThread, SizeCountsVisibleFilesBelowTheFolderOnly)
{
    constexpr qint64 MB = 1024 * 1024;
    TempTree outside;
    // If one of the two links below were followed, the case without files would read 8.00MB
    // instead of 0.00MB.
    sparseFile(outside, "elsewhere.bin", 8 * MB);

    struct Case
    {
        std::vector<std::pair<QString, qint64>> files;
        // The size is the sum of file lengths in units of 1024 * 1024 bytes: 1 + 0.5 + 0.25 gives
        // 1.75MB. A 32-bit sum would lose 4096MB of the huge file and show 1024.50MB.
        const char *expected;
    } cases[] = {
        { {}, "当前目录大小为:0.00MB" },
        { { { "a.bin", MB }, { "sub/b.bin", MB / 2 }, { "sub/deeper/c.bin", MB / 4 } }, "当前目录大小为:1.75MB" },
        // Names beginning with "." are left out, files and folders alike.
        { { { "a.bin", MB }, { ".hidden.bin", 2 * MB }, { ".cache/c.bin", 4 * MB } }, "当前目录大小为:1.00MB" },
        // Beyond 32 bits.
        { { { "huge.img", 5LL * 1024 * MB + MB / 2 } }, "当前目录大小为:5120.50MB" },
    };
    for (const Case &c : cases) {
        TempTree tree;
        tree.folder("empty");
        for (const auto &[name, size] : c.files)
            sparseFile(tree, name, size);
        // Links are not followed, to folders or files.
        tree.symlink("to-elsewhere", outside.root());
        tree.symlink("file-link.bin", outside.path("elsewhere.bin"));
        Panels panels;
        panels.start(tree.root());
        panels.waitForAll(1);
        ASSERT_FALSE(panels.applied.empty());
        EXPECT_EQ(panels.applied.back(), std::make_pair(2, QString::fromUtf8(c.expected)));
    }
}

TEST(FolderInfoThread, FolderGetsDriveTextThenEmptyThenSize)
{
    TempTree tree;
    sparseFile(tree, "x/one.bin", 1024 * 1024 + 512 * 1024);
    const QString root = VolumeList::volumeRootOf(tree.root(), VolumeList::current());

    Panels panels;
    panels.start(tree.root());
    panels.waitForAll(1);
    ASSERT_EQ(panels.applied.size(), 3u);
    EXPECT_EQ(panels.applied[0].first, 1);
    // The figures depend on the machine's disk, so only the fixed parts of the drive text are
    // compared.
    EXPECT_TRUE(panels.applied[0].second.startsWith(root + "(")) << panels.applied[0].second.toStdString();
    EXPECT_TRUE(panels.applied[0].second.contains(QString::fromUtf8(")     总空间:")));
    EXPECT_TRUE(panels.applied[0].second.endsWith(" G"));
    EXPECT_EQ(panels.applied[1], std::make_pair(2, QString()));
    EXPECT_EQ(panels.applied[2], std::make_pair(2, QString::fromUtf8("当前目录大小为:1.50MB")));
}

TEST(FolderInfoThread, PathsWithoutAWalk)
{
    struct Case
    {
        QString path;
        bool driveText;
    } cases[] = {
        { ClassIds::Computer, false },
        { ClassIds::RecycleBin + "\\sub", false },
        { QString(), false },
        { "rfRecycleBin", false }, // a name, not a path of the file system
        { "/", true }, // a volume root is not added up
        { "//", true },
    };
    for (const Case &c : cases) {
        Panels panels;
        panels.start(c.path);
        panels.waitForAll(1);
        Texts expected;
        if (c.driveText) {
            ASSERT_FALSE(panels.applied.empty()) << c.path.toStdString();
            EXPECT_TRUE(panels.applied[0].second.startsWith("/(")) << c.path.toStdString();
            // The text is copied from the result because its figures vary; the comparison below
            // still checks its panel, the order and that no size follows.
            expected.emplace_back(1, panels.applied[0].second);
        } else {
            // The drive text of the folder before is taken away.
            expected.emplace_back(1, QString());
        }
        expected.emplace_back(2, QString());
        EXPECT_EQ(panels.applied, expected) << c.path.toStdString();
    }
}

TEST(FolderInfoThread, OnlyTheNewestRunReachesThePanels)
{
    TempTree slow, shown;
    // Twenty folders of ten files, 600MB in total; i = 27 makes "d7/f.bin27". A size from this run
    // could not be mistaken for the 1.00MB of the other tree.
    for (int i = 0; i < 200; ++i)
        sparseFile(slow, QString("d%1/f.bin").arg(i % 20) + QString::number(i), 3 * 1024 * 1024);
    sparseFile(shown, "f.bin", 1024 * 1024);

    Panels panels;
    // The event loop does not run between these starts, so texts the first two runs post are still
    // waiting when the third begins and have to be dropped, not merely outrun.
    panels.start(slow.root());
    panels.start(ClassIds::Computer);
    panels.start(shown.root());
    panels.waitForAll(3);
    ASSERT_EQ(panels.applied.size(), 3u);
    EXPECT_EQ(panels.applied.back(), std::make_pair(2, QString::fromUtf8("当前目录大小为:1.00MB")));

    // Leaving the folder for a virtual one: the older run's size never appears afterwards.
    Panels later;
    later.start(slow.root());
    later.start(ClassIds::Network);
    // Waits for the slow run as well, so its size has had its chance to arrive before the
    // comparison.
    later.waitForAll(2);
    EXPECT_EQ(later.applied, (Texts { { 1, QString() }, { 2, QString() } }));
}

TEST(FolderInfoThread, AbandonedRunsShowNothing)
{
    TempTree tree;
    tree.file("a", "x");
    Panels panels;
    panels.start(tree.root());
    FolderInfoThread::abandonAll();
    // An abandoned run is still destroyed, which is what ends this wait.
    panels.waitForAll(1);
    EXPECT_TRUE(panels.applied.empty());
}
