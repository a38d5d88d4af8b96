/*
 * Checks that FolderSizeCounter adds up a selection of paths in the background and reports once
 * through its finished signal. Each count is started, awaited through the event loop and then read
 * from totals(). Restarting, cancelling or deleting the counter must silence the earlier worker,
 * which the second test shows by waiting for the workers to end and then delivering what they
 * posted.
 */
#include "core/folderinfo/FolderSizeCounter.h"

#include "TempTree.h"
#include "core/system/Workers.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

TEST(FolderSizeCounter, totalsOfASelectionArriveOnTheCountersThread)
{
    TempTree tree;
    tree.file(QStringLiteral("dir/a"), QByteArray(10, 'a'));
    tree.file(QStringLiteral("dir/sub/.b"), QByteArray(5, 'b'));
    tree.file(QStringLiteral("loose"), QByteArray(7, 'c'));
    tree.symlink(QStringLiteral("link"), tree.path(QStringLiteral("dir")));

    struct Case
    {
        const char *name;
        QStringList paths;
        // Bytes, files, folders. For "several" that is 10 + 5 + 7 = 22 bytes, four files with the
        // link among them, and the folders dir and dir/sub.
        FolderTotals expected;
    };
    const std::vector<Case> cases = {
        // One folder: its contents only.
        { "one folder", { tree.path(QStringLiteral("dir")) }, { 15, 2, 1 } },
        { "one file", { tree.path(QStringLiteral("loose")) }, { 7, 1, 0 } },
        // Several items: each selected folder counts too; a link is one item, not followed.
        { "several",
            { tree.path(QStringLiteral("dir")), tree.path(QStringLiteral("loose")), tree.path(QStringLiteral("link")) },
            { 22, 4, 2 } },
        { "gone", { tree.path(QStringLiteral("missing")) }, { 0, 0, 0 } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FolderSizeCounter counter;
        QSignalSpy finished(&counter, &FolderSizeCounter::finished);
        counter.start(c.paths);
        // Must hold even if the worker is already done, since the result reaches the counter
        // through the event loop, which has not run yet.
        EXPECT_TRUE(counter.isRunning());
        ASSERT_TRUE(finished.wait(5000));
        EXPECT_FALSE(counter.isRunning());
        EXPECT_EQ(counter.totals(), c.expected);
        EXPECT_EQ(finished.size(), 1);
    }
}

TEST(FolderSizeCounter, restartingOrDestroyingDropsTheOldCount)
{
    TempTree first;
    first.file(QStringLiteral("x"), QByteArray(100, 'x'));
    TempTree second;
    second.file(QStringLiteral("y"), QByteArray(3, 'y'));

    // A baseline instead of zero, so workers that were already running do not upset the waits
    // below.
    const int before = Workers::running();
    FolderSizeCounter counter;
    QSignalSpy finished(&counter, &FolderSizeCounter::finished);
    counter.start({ first.root() });
    counter.start({ second.root() });
    ASSERT_TRUE(finished.wait(5000));
    // Once both workers have ended, whatever the first posted is in the queue.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Workers::running() == before; }, 5000));
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(finished.size(), 1);
    // The 3 bytes of the second tree; the 100 of the first must neither replace them nor be added.
    EXPECT_EQ(counter.totals(), (FolderTotals { 3, 1, 0 }));

    counter.start({ first.root() });
    counter.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Workers::running() == before; }, 5000));
    QCoreApplication::sendPostedEvents();
    // Still the one signal of the restarted count: a cancelled count does not report.
    EXPECT_EQ(finished.size(), 1);
    EXPECT_FALSE(counter.isRunning());

    auto *doomed = new FolderSizeCounter;
    doomed->start({ first.root() });
    delete doomed; // the worker finds no one to report to
    EXPECT_TRUE(QTest::qWaitFor([&] { return Workers::running() == before; }, 5000));
    QCoreApplication::sendPostedEvents();
}
