/*
 * Checks that a notifier raises OnChange for the right changes in a folder, and that its worker
 * threads start and end when they should. Assigning OnChange starts the worker; setting a new root
 * replaces the watch. The worker's changes arrive as posted events, so the tests wait with
 * qWaitFor(), which runs the event loop, before they look at their counters. Worker counts are
 * compared with the count taken at the start of a test. Where nothing may be raised, a rename of
 * the watched folder serves as a marker that ends the wait.
 */
#include "core/namespace/TShellChangeNotifier.h"

#include "TempTree.h"
#include "Unprivileged.h"
#include "WatchEvents.h"

#include <functional>

#include <QDir>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Waits up to five seconds for the number of running workers to become exactly count. The event
// loop runs meanwhile, so callbacks may be called during the wait.
bool waitForWorkers(int count)
{
    return QTest::qWaitFor([&] { return FolderChangeThread::runningCount() == count; }, 5000);
}

// A worker has ended: every change event it posted is waiting in the queue; deliver them.
void deliverWhatTheWorkersPosted()
{
    QCoreApplication::sendPostedEvents();
}

// Returns nothing because ASSERT_TRUE leaves the function with a plain return, which needs a void
// function. The caller goes on after a failure here.
void append(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("more");
}

// The watched folder is a folder of the tree, so that renaming it is seen by the watch of its parent.
struct Watched
{
    // The order of the members matters. The tree comes first because folder is made in it. The
    // notifier comes last, so it is destroyed first, while the counters its callback writes to and
    // the watched folder still exist.
    TempTree tree;
    QString folder = tree.folder(QStringLiteral("watched"));
    int changes = 0;
    QStringList movedTo; // of every change raised
    TShellChangeNotifier notifier;

    // The existing file and the sub-folder are made before the watch begins, so that making them
    // is not counted as a change. OnChange is set last because that starts the worker, by then
    // with its root, filters and depth in place. The callback holds this, so a Watched must stay
    // where it was built.
    Watched(TNotifyFilters filters, bool subTree)
    {
        tree.file(QStringLiteral("watched/existing.txt"), "x");
        tree.folder(QStringLiteral("watched/sub"));
        notifier.setRoot(folder);
        notifier.setNotifyFilters(filters);
        notifier.setWatchSubTree(subTree);
        notifier.setOnChange([this] {
            ++changes;
            movedTo << notifier.movedTo();
        });
    }
    QString path(const char *relative) const { return folder + QLatin1Char('/') + QLatin1String(relative); }

    // Once the worker has read the changes made so far, the watched folder is renamed, which
    // is raised whatever the filters. A worker raises its changes one after the other, so
    // when the rename's has arrived, any raised before it has too: true when it was alone.
    bool onlyTheMarkerWasRaised()
    {
        if (!watchEventsAllRead())
            return false;
        const QString renamed = tree.path(QStringLiteral("renamed"));
        if (!QDir().rename(folder, renamed))
            return false;
        if (!QTest::qWaitFor([&] { return movedTo.contains(renamed); }, 5000))
            return false;
        // A change raised before the marker would have added an entry of its own ahead of it, so
        // the list must hold the new path and nothing else. The check is made twice: once to print
        // the list on failure, once to tell the caller.
        EXPECT_EQ(movedTo, QStringList { renamed });
        return movedTo == QStringList { renamed };
    }
};

} // namespace

TEST(TShellChangeNotifier, noThreadRunsUntilOnChangeIsAssigned)
{
    // Workers of earlier tests may still be counted, so the tests here compare with this number
    // and not with zero.
    const int before = FolderChangeThread::runningCount();
    TempTree tree;
    TShellChangeNotifier notifier;
    notifier.setRoot(tree.root());
    notifier.setWatchSubTree(false);
    EXPECT_FALSE(notifier.hasWorker());
    EXPECT_EQ(FolderChangeThread::runningCount(), before);
    // Nobody has set the filters, so this fixes the default: names of files and folders, but not
    // writes or attributes.
    EXPECT_EQ(notifier.NotifyFilters(), TNotifyFilters(nfFileNameChange | nfDirNameChange));
}

TEST(TShellChangeNotifier, raisesOnChangeForTheKindsInItsFilters)
{
    struct Case
    {
        const char *name;
        TNotifyFilters filters;
        bool subTree;
        std::function<void(Watched &)> change;
        bool raised;
    };
    const TNotifyFilters names = nfFileNameChange | nfDirNameChange;
    // Several cases differ from a neighbour in one setting. The same write is silent under the
    // name filters and raised under nfWriteChange; the same deep.txt is silent without the
    // sub-tree and raised with it.
    const std::vector<Case> cases = {
        { "file created", names, false, [](Watched &t) { t.tree.file(QStringLiteral("watched/new.txt")); }, true },
        { "file deleted", names, false, [](Watched &t) { QFile::remove(t.path("existing.txt")); }, true },
        { "file renamed", names, false, [](Watched &t) { QFile::rename(t.path("existing.txt"), t.path("b.txt")); },
            true },
        { "folder created", names, false, [](Watched &t) { t.tree.folder(QStringLiteral("watched/made")); }, true },
        { "folder only, file created", nfDirNameChange, false,
            [](Watched &t) { t.tree.file(QStringLiteral("watched/new.txt")); }, false },
        { "file written", names, false, [](Watched &t) { append(t.path("existing.txt")); }, false },
        { "file written, write filter", nfWriteChange, false, [](Watched &t) { append(t.path("existing.txt")); },
            true },
        { "attributes", nfAttributeChange, false,
            [](Watched &t) { QFile::setPermissions(t.path("existing.txt"), QFileDevice::ReadOwner); }, true },
        { "in a sub-folder", names, false, [](Watched &t) { t.tree.file(QStringLiteral("watched/sub/deep.txt")); },
            false },
        { "in a sub-folder, sub-tree", names, true,
            [](Watched &t) { t.tree.file(QStringLiteral("watched/sub/deep.txt")); }, true },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that no change or count carries over from the one before.
        Watched w(c.filters, c.subTree); // watching on return
        c.change(w);
        // A change that is expected is simply waited for. That nothing comes cannot be shown by
        // waiting, so the other branch renames the folder and checks that this rename was all that
        // arrived.
        if (c.raised)
            EXPECT_TRUE(QTest::qWaitFor([&] { return w.changes > 0; }, 5000));
        else
            EXPECT_TRUE(w.onlyTheMarkerWasRaised());
    }
}

TEST(TShellChangeNotifier, followsNewSubFoldersOfAWatchedTree)
{
    Watched w(nfFileNameChange | nfDirNameChange, true);
    w.tree.folder(QStringLiteral("watched/later"));
    // The new folder is watched before its creation is raised.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.changes > 0; }, 5000));
    // Cleared so that the next wait is not met by the count left from the folder's creation. It
    // needs a change inside the new folder, which was not there when the watch began.
    w.changes = 0;
    w.tree.file(QStringLiteral("watched/later/inside.txt"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.changes > 0; }, 5000));
}

TEST(TShellChangeNotifier, newRootReplacesTheWatch)
{
    const int before = FolderChangeThread::runningCount();
    Watched w(nfFileNameChange, false);
    TempTree other;
    w.notifier.setRoot(other.root());
    // The old watch's worker ends; only the new one is left.
    ASSERT_TRUE(waitForWorkers(before + 1));
    w.tree.file(QStringLiteral("watched/old-place.txt"));
    other.file(QStringLiteral("new-place.txt"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.changes > 0; }, 5000));
    // Exactly one: the file made in the old folder came first and must add nothing, while the one
    // in the new folder is counted.
    EXPECT_EQ(w.changes, 1);
}

TEST(TShellChangeNotifier, workerEndsAtOnceOnAFolderThatCannotBeWatched)
{
    const int before = FolderChangeThread::runningCount();
    TempTree tree;
    // Three roots that cannot be watched as folders: a class id that is no path, a path that does
    // not exist, and a file.
    for (const QString &root : { QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"),
             tree.path(QStringLiteral("missing")), tree.file(QStringLiteral("a-file")) }) {
        SCOPED_TRACE(root.toStdString());
        int changes = 0;
        TShellChangeNotifier notifier;
        notifier.setRoot(root);
        notifier.setOnChange([&] { ++changes; });
        // A worker is started even for such a root, and finds out by itself that there is nothing
        // to watch. The running count then falls back without the notifier being destroyed, and no
        // change is reported.
        EXPECT_TRUE(notifier.hasWorker());
        EXPECT_TRUE(waitForWorkers(before));
        EXPECT_EQ(changes, 0);
    }
}

TEST(TShellChangeNotifier, destroyingTheNotifierEndsTheWorkerWithoutAFurtherEvent)
{
    const int before = FolderChangeThread::runningCount();
    int changes = 0;
    TempTree tree;
    {
        // The inner block destroys the notifier while the counter lives on, so a late call would
        // show up in changes.
        TShellChangeNotifier notifier;
        notifier.setRoot(tree.root());
        notifier.setOnChange([&] { ++changes; });
        // The count has already risen when setOnChange() returns, so no wait is needed.
        EXPECT_EQ(FolderChangeThread::runningCount(), before + 1);
        tree.file(QStringLiteral("raced.txt")); // its event may be on its way
    }
    // The order matters: first the worker has to be gone, so that it can post nothing more, then
    // what it did post is delivered, and only then is the counter read. Read earlier, it could
    // miss an event still in the queue.
    EXPECT_TRUE(waitForWorkers(before));
    deliverWhatTheWorkersPosted();
    EXPECT_EQ(changes, 0);
}

TEST(TShellChangeNotifier, theWatchedFolderRemovedEndsTheWorker)
{
    const int before = FolderChangeThread::runningCount();
    TempTree tree;
    QString folder = tree.folder(QStringLiteral("doomed"));
    int changes = 0;
    TShellChangeNotifier notifier;
    notifier.setRoot(folder);
    notifier.setWatchSubTree(false);
    notifier.setOnChange([&] { ++changes; });
    // The notifier stays alive here, so the worker has to end by itself. The removal must still be
    // raised, or the user of the notifier would never learn that the folder is gone.
    QDir(folder).removeRecursively();
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 5000));
    EXPECT_TRUE(waitForWorkers(before));
}

// A folder above the watched one renamed by another program left the watch on a path
// that no longer named the folder, and nothing was told until a change inside it.
TEST(TShellChangeNotifier, aRenameOfTheFolderOrOfOneAboveItSaysWhereItWent)
{
    struct Case
    {
        const char *name;
        const char *from;
        const char *to;
        const char *movedTo; // empty: gone from sight
    };
    // When a folder above is renamed, the part of the path below it is kept: "a/b" becoming
    // "a/parent" puts the watched folder at "a/parent/shown". A move into "elsewhere" is still
    // raised, but the new place is not known and movedTo() is empty.
    const Case cases[] = {
        { "the folder itself", "a/b/shown", "a/b/renamed", "a/b/renamed" },
        { "its parent", "a/b", "a/parent", "a/parent/shown" },
        { "a folder further up", "a", "top", "top/b/shown" },
        { "its parent moved up a level", "a/b", "b2", "b2/shown" },
        { "its parent moved where nothing watches", "a/b", "elsewhere/b", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        tree.folder(QStringLiteral("a/b/shown"));
        tree.folder(QStringLiteral("elsewhere"));
        int changes = 0;
        // A value no path can have, to tell a callback that never ran from one that reported an
        // empty path.
        QString movedTo = QStringLiteral("<none>");
        TShellChangeNotifier notifier;
        notifier.setWatchSubTree(false);
        notifier.setRoot(tree.path(QStringLiteral("a/b/shown")));
        notifier.setOnChange([&] {
            ++changes;
            movedTo = notifier.movedTo();
        });
        // The rename follows setOnChange() with no wait between them, so the folders above must be
        // under watch by the time that call returns.
        ASSERT_TRUE(QDir().rename(tree.path(QString::fromLatin1(c.from)), tree.path(QString::fromLatin1(c.to))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 5000));
        // An empty string in the table stands for an empty QString. Passing it through path()
        // would give a path inside the tree instead.
        EXPECT_EQ(movedTo, *c.movedTo ? tree.path(QString::fromLatin1(c.movedTo)) : QString());
    }
}

TEST(TShellChangeNotifier, aNewOnChangeTakesOverTheRunningWorker)
{
    const int before = FolderChangeThread::runningCount();
    TempTree tree;
    int first = 0;
    int second = 0;
    TShellChangeNotifier notifier;
    notifier.setRoot(tree.root());
    notifier.setOnChange([&] { ++first; });
    notifier.setOnChange([&] { ++second; });
    // Replacing the callback must neither start a second worker nor restart the watch. The running
    // worker's next change goes to the new callback alone, so first stays at 0.
    EXPECT_EQ(FolderChangeThread::runningCount(), before + 1); // still the one worker
    tree.file(QStringLiteral("new.txt"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return second > 0; }, 5000));
    EXPECT_EQ(first, 0);
}

TEST(TShellChangeNotifier, aNewRootWatchesAgainAfterAFolderThatCouldNotBeWatched)
{
    struct Case
    {
        const char *name;
        std::function<QString(TempTree &)> first; // the folder shown before
        // Left empty where nothing has to happen between the two roots. An empty std::function
        // tests as false, and calling it would throw, hence the check before the call.
        std::function<void(const QString &)> meanwhile;
    };
    const std::vector<Case> cases = {
        { "virtual folder", [](TempTree &) { return QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"); }, {} },
        { "unreadable folder", [](TempTree &t) { return makeUnreadable(t.folder(QStringLiteral("locked"))); }, {} },
        { "watched folder deleted", [](TempTree &t) { return t.folder(QStringLiteral("doomed")); },
            [](const QString &f) { QDir(f).removeRecursively(); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        int changes = 0;
        TShellChangeNotifier notifier;
        notifier.setWatchSubTree(false);
        const QString first = c.first(tree);
        {
            // The root and the callback are both set while user is in scope, so that the worker
            // starts under it. The block ends that scope before the folders are changed further.
            Unprivileged user(tree.root());
            notifier.setRoot(first);
            notifier.setOnChange([&] { ++changes; });
        }
        if (c.meanwhile) {
            c.meanwhile(first);
            EXPECT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 5000));
        }
        // The deleted folder has already raised changes, which would satisfy the last wait without
        // the new root being watched at all.
        changes = 0;
        const QString next = tree.folder(QStringLiteral("next"));
        // OnChange is not assigned again: setting the root has to be enough to start a new watch
        // with the callback already there, even though the earlier worker may have ended.
        notifier.setRoot(next);
        // Watching from the moment the root is set: no wait before the change.
        tree.file(QStringLiteral("next/new.txt"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return changes > 0; }, 5000));
    }
}
