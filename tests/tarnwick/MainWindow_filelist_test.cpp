#include "MainWindowFixture.h"
#include "tarnwick/MainWindow.h"

#include "FakeClipboardStore.h"
#include "FakePrompts.h"
#include "ListLoad.h"
#include "TempTree.h"
#include "Unprivileged.h"
#include "core/index/IndexRebuildThread.h"
#include "core/settings/AppPaths.h"
#include "widgets/TShellListView.h"
#include "widgets/TStatusBar.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The main window over a folder "shown", on a machine of its own, with its own clipboard and questions.
struct FileListWindow : ::testing::Test, MainWindowFixture
{
    void SetUp() override
    {
        start();
        list = control<TShellListView>(*form, "ShellListView1");
        shown = tree.folder("shown");
        visit(shown);
    }
    void TearDown() override
    {
        form->close();
        form.reset();
    }
    void visit(const QString &path) { ASSERT_TRUE(shownAndLoaded(*list, path)); }
    bool listed(const QString &name) const
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->FolderAt(i)->ParsingName().section('/', -1) == name)
                return true;
        return false;
    }
    QStringList history() const { return form->tabHistory().entries(form->currentTab()); }

    TempTree tree;
    FakePrompts prompts;
    FakeClipboardStore clipboard;
    TShellListView *list = nullptr;
    QString shown;
};

} // namespace

// Once the list had shown a folder that could not be watched, nothing refreshed any more.
TEST_F(FileListWindow, TheWatcherFollowsTheNextFolderAfterOneItCouldNotWatch)
{
    struct Case
    {
        const char *name;
        std::function<void()> before; // shows the folder that cannot be watched
        QString next; // where the list is, or is taken, afterwards
        QString placeholder; // shown in the list's place meanwhile
        QString status; // the notice above the rows afterwards
    };
    const QString locked = makeUnreadable(tree.folder("locked"));
    const QString doomed = tree.folder("shown/doomed");
    const std::vector<Case> cases = {
        { "virtual folder", [&] { visit(QStringLiteral("rfMyComputer")); }, shown, {}, {} },
        { "unreadable folder",
            [&] {
                Unprivileged user(tree.root());
                visit(locked);
            },
            shown, QStringLiteral("无法读取此文件夹：权限不足"), {} },
        { "shown folder deleted",
            [&] {
                visit(doomed);
                QDir(doomed).removeRecursively();
            },
            QString(), {}, QStringLiteral("文件夹“%1”已不存在，已转到“%2”。").arg(doomed, shown) },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.before();
        if (!c.placeholder.isEmpty()) {
            EXPECT_EQ(list->placeholderText(), c.placeholder);
            EXPECT_EQ(list->count(), 0);
        }
        if (c.next.isEmpty()) {
            // The watcher saw the folder go; the list moves to the nearest folder that exists.
            ASSERT_TRUE(QTest::qWaitFor([&] { return list->Root() == shown && !list->isLoading(); }, 10000));
            EXPECT_EQ(list->noticeText(), c.status);
            EXPECT_EQ(history().last(), shown);
        } else {
            visit(c.next);
        }
        EXPECT_TRUE(list->placeholderText().isEmpty());
        // No wait: a file made right after the folder is shown is seen.
        const QString name = QStringLiteral("new%1.txt").arg(n++);
        tree.file("shown/" + name);
        EXPECT_TRUE(QTest::qWaitFor([&] { return listed(name); }, 10000)) << name.toStdString();
        QFile::remove(tree.path("shown/" + name));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !listed(name); }, 10000)) << name.toStdString();
    }
}

// A folder above the shown one renamed by another program left the list on a path that no
// longer existed, until a change inside the folder took it to the nearest parent.
TEST_F(FileListWindow, TheListFollowsTheShownFolderWhenItOrAFolderAboveItIsRenamed)
{
    tree.file("parent/inner/a.txt");
    const QString inner = tree.path("parent/inner");
    visit(inner);
    ASSERT_TRUE(QDir().rename(tree.path("parent"), tree.path("parent moved")));
    const QString now = tree.path("parent moved/inner");
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->Root() == now && !list->isLoading(); }, 10000));
    EXPECT_TRUE(listed("a.txt"));
    EXPECT_EQ(list->noticeText(), QStringLiteral("文件夹“%1”已移到“%2”。").arg(inner, now));
    EXPECT_EQ(history().last(), now);
    // The watcher is on the folder where it is now.
    tree.file("parent moved/inner/b.txt");
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed("b.txt"); }, 10000));
    ASSERT_TRUE(QDir().rename(now, tree.path("parent moved/renamed")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->Root() == tree.path("parent moved/renamed"); }, 10000));
}

// F5, a heading click and a refresh by the watcher showed the same folder again as a new visit.
TEST_F(FileListWindow, TheListsOwnReloadsAddNoHistory)
{
    const QString other = tree.folder("other");
    visit(other);
    visit(shown);
    const QStringList before = history();
    ASSERT_EQ(before.mid(before.size() - 2), (QStringList { other, shown }));

    QTest::keyClick(list->currentView(), Qt::Key_F5);
    ASSERT_TRUE(waitLoaded(*list));
    list->headerClick(0);
    list->headerClick(0);
    ASSERT_TRUE(waitLoaded(*list));
    tree.file("shown/arrived.txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("arrived.txt"); }, 10000));
    EXPECT_EQ(history(), before);

    // Back goes to the folder before, at once.
    QTest::mouseClick(control<QToolButton>(*form, "ToolButton0"), Qt::LeftButton);
    EXPECT_EQ(list->Root(), other);
}
