#include "MainWindowFixture.h"
#include "tarnwick/MainWindow.h"

#include "FakeClipboardStore.h"
#include "FakePrompts.h"
#include "ListLoad.h"
#include "RecordingLauncher.h"
#include "TempTree.h"
#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/PasteThread.h"
#include "core/index/IndexRebuildThread.h"
#include "core/namespace/TShellFolder.h"
#include "core/settings/AppPaths.h"
#include "widgets/DialogFileOperationPrompts.h"
#include "widgets/PropertiesDialog.h"
#include "widgets/TButtonGroup.h"
#include "widgets/TShellListView.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

namespace {

using ClipboardFiles::Transfer;

// The main window on a machine of its own, with its own clipboard, Trash and questions, showing folder "shown".
struct CommandsWindow : ::testing::Test, MainWindowFixture
{
    void SetUp() override
    {
        // The program's own file-operation windows; their questions reach the scripted prompts.
        DialogFileOperationPrompts::install(nullptr);
        start();
        list = control<TShellListView>(*form, "ShellListView1");
        shown = tree.folder("shown");
        other = tree.folder("other");
        visit(shown);
    }
    void TearDown() override
    {
        form->close();
        form.reset();
        FileOperationPrompts::setFactory(nullptr);
    }

    void visit(const QString &path) { ASSERT_TRUE(shownAndLoaded(*list, path)); }
    int rowOf(const QString &name) const { return rowNamed(*list, name); }
    QStringList rowNames() const
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->FolderAt(i)->ParsingName().section('/', -1);
        names.sort();
        return names;
    }
    // N7, and the rows of what the folder holds now: a refresh asked for while the watcher's
    // is reading runs after it.
    void refresh()
    {
        control<QAction>(*form, "N7")->trigger();
        QStringList held = namesIn(list->Root());
        held.sort();
        QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading() && rowNames() == held, 10000);
    }
    void select(const QStringList &names)
    {
        list->clearSelection();
        for (const QString &n : names)
            list->selectRow(rowOf(n), true);
    }
    void key(int key) { QTest::keyClick(list->currentView(), Qt::Key(key), Qt::ControlModifier); }
    QStringList clipboardFiles(Transfer *transfer) const
    {
        ClipboardStore::instance(); // takes a put still being made on a worker
        return ClipboardFiles::filesIn(clipboard.content, transfer);
    }
    static QStringList namesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }

    TempTree tree;
    FakePrompts prompts;
    RecordingLauncher launcher;
    FakeClipboardStore clipboard;
    TShellListView *list = nullptr;
    QString shown, other;
};

TEST_F(CommandsWindow, BackgroundMenuEntries)
{
    const QStringList expected { "N7 刷新", "N6 粘贴", "N8 ", "N9 新建文件夹", "N10 新建  文本", "N11 新建文件夹  打开",
        "N12 新建  文本  打开", "N13 ", "N14 大图标", "N15 小图标", "N16 列  表", "N17 详细信息", "N18 ", "N19 属性",
        // Undo and redo follow the specified entries.
        "UndoSeparator ", "actUndo 撤销", "actRedo 重做",
        // Then what the mouse alone did before: a sort by a column, a button on the quick-launch bar.
        "KeysSeparator ", "actSort 排序方式", "actAddToLaunchBar 添加到快速启动栏" };
    QStringList entries;
    for (QAction *a : control<QMenu>(*form, "PopupMenu1")->actions())
        entries << a->objectName() + " " + (a->isSeparator() ? QString() : a->text());
    EXPECT_EQ(entries, expected);
}

// The menu shows the window's keys beside its entries, and those keys do the entries' commands.
TEST_F(CommandsWindow, TheBackgroundMenuShowsTheKeysThatWork)
{
    const std::pair<const char *, QKeySequence> keys[] = { { "N7", QKeySequence(Qt::Key_F5) },
        { "N6", QKeySequence(Qt::CTRL | Qt::Key_V) }, { "N9", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N) },
        { "actUndo", QKeySequence(Qt::CTRL | Qt::Key_Z) },
        { "actRedo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z) } };
    for (const auto &[name, sequence] : keys)
        EXPECT_EQ(control<QAction>(*form, name)->shortcut(), sequence) << name;

    form->activateWindow();
    list->currentView()->setFocus();
    QTest::keyClick(list->currentView(), Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(namesIn(shown), QStringList { "新建文件夹" });
    QTRY_VERIFY(list->isEditing()); // renamed in place, as from the menu
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // A key does its entry's command once the entry can be chosen, as in the menu: the undo
    // step is there when the new folder's operation has ended, the redo step when the undo has.
    QTRY_VERIFY(control<QAction>(*form, "actUndo")->isEnabled());
    QTest::keyClick(list->currentView(), Qt::Key_Z, Qt::ControlModifier);
    QTRY_COMPARE(namesIn(shown), QStringList());
    QTRY_VERIFY(control<QAction>(*form, "actRedo")->isEnabled());
    QTest::keyClick(list->currentView(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_COMPARE(namesIn(shown), QStringList { "新建文件夹" });
}

// Sorting and a quick-launch button without the mouse: the sort entries do what the headers
// do (the sorted column again turns the order round), Ctrl+D adds what a drop of the
// selection would, or the folder shown when nothing is selected.
TEST_F(CommandsWindow, SortEntriesAndTheLaunchBarKey)
{
    tree.file("shown/a.txt", QByteArray(30, 'a'));
    tree.file("shown/b.txt", QByteArray(2000, 'b'));
    tree.file("shown/c.txt", QByteArray(1, 'c'));
    refresh();
    const auto order = [&] {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->FolderAt(i)->ParsingName().section('/', -1);
        return names.join(' ');
    };
    auto *sortMenu = control<QMenu>(*form, "SortMenu");
    const auto choose = [&](const QString &caption) {
        emit sortMenu->aboutToShow();
        for (QAction *action : sortMenu->actions()) {
            if (action->text().startsWith(caption)) {
                action->trigger();
                return action->text();
            }
        }
        return QString();
    };
    EXPECT_EQ(choose("大小"), "大小");
    QTRY_COMPARE_WITH_TIMEOUT(order(), QString("c.txt a.txt b.txt"), 10000);
    EXPECT_EQ(choose("大小"), "大小（升序）");
    QTRY_COMPARE_WITH_TIMEOUT(order(), QString("b.txt a.txt c.txt"), 10000);
    EXPECT_EQ(choose("名称"), "名称");
    QTRY_COMPARE_WITH_TIMEOUT(order(), QString("a.txt b.txt c.txt"), 10000);
    emit sortMenu->aboutToShow();
    QStringList checked;
    for (QAction *action : sortMenu->actions())
        if (action->isChecked())
            checked << action->text();
    EXPECT_EQ(checked, QStringList { "名称（升序）" });

    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    list->currentView()->setFocus();
    auto *bar = control<TButtonGroup>(*form, "ButtonGroup1");
    const int before = bar->count();
    select({ "b.txt", "c.txt" });
    key(Qt::Key_D);
    ASSERT_EQ(bar->count(), before + 1);
    EXPECT_EQ(bar->caption(before), tree.path("shown/b.txt"));
    EXPECT_EQ(bar->currentIndex(), before);
    list->clearSelection();
    key(Qt::Key_D);
    ASSERT_EQ(bar->count(), before + 2);
    EXPECT_EQ(bar->caption(before + 1), shown);
}

TEST_F(CommandsWindow, CutCopyPasteByKeysAndTheFolderWatcher)
{
    tree.file("shown/a.txt", "a");
    tree.file("shown/b.txt", "b");
    tree.file("shown/c.txt", "c");
    refresh();
    select({ "a.txt", "c.txt" });
    key(Qt::Key_X);
    Transfer transfer;
    EXPECT_EQ(clipboardFiles(&transfer), (QStringList { tree.path("shown/a.txt"), tree.path("shown/c.txt") }));
    EXPECT_EQ(transfer, Transfer::Cut);
    EXPECT_TRUE(list->isCut(tree.path("shown/a.txt")));
    EXPECT_FALSE(list->isCut(tree.path("shown/b.txt")));
    EXPECT_TRUE(list->isCut(tree.path("shown/c.txt")));

    // Copy after cut: no mark is left and the drop effect is copy.
    key(Qt::Key_C);
    clipboardFiles(&transfer);
    EXPECT_EQ(transfer, Transfer::Copy);
    EXPECT_FALSE(list->isCut(tree.path("shown/a.txt")));
    EXPECT_FALSE(list->isCut(tree.path("shown/c.txt")));

    key(Qt::Key_X);
    visit(other);
    // As a user would: the watcher has taken up the new folder before the paste. A file that
    // comes and goes there shows that it has.
    const QString probe = tree.file("other/probe");
    QTRY_VERIFY_WITH_TIMEOUT(rowNames().contains("probe"), 10000);
    QFile::remove(probe);
    QTRY_VERIFY_WITH_TIMEOUT(!rowNames().contains("probe"), 10000);
    key(Qt::Key_V);
    // The paste runs on its worker; the watcher brings the result into the list.
    QTRY_COMPARE_WITH_TIMEOUT(rowNames(), (QStringList { "a.txt", "c.txt" }), 10000);
    EXPECT_EQ(namesIn(shown), QStringList { "b.txt" });
}

// Ctrl+C and Ctrl+X of 100,000 rows held the window for a second while the clipboard's
// formats were written. Many rows are written on a worker now: the cut marks come with
// the clipboard, and a paste right after the copy, before the worker is done, pastes them.
TEST_F(CommandsWindow, ManyRowsGoOnTheClipboardOffTheWindowAndAPasteRightAfterPastesThem)
{
    const int files = 3000;
    for (int i = 0; i < files; ++i)
        tree.file(QStringLiteral("shown/f%1.txt").arg(i));
    refresh();
    ASSERT_EQ(list->count(), files);
    key(Qt::Key_A);
    key(Qt::Key_X);
    QTRY_VERIFY(list->isCut(tree.path("shown/f0.txt")) && list->isCut(tree.path("shown/f2999.txt")));
    Transfer transfer;
    EXPECT_EQ(ClipboardFiles::filesIn(ClipboardStore::instance().snapshot(), &transfer).size(), files);
    EXPECT_EQ(transfer, Transfer::Cut);

    key(Qt::Key_C);
    PasteThread::startFor(other); // the window's paste, with no turn of the event loop between the two
    EXPECT_FALSE(list->isCut(tree.path("shown/f0.txt")));
    QTRY_COMPARE_WITH_TIMEOUT(namesIn(other).size(), files, 30000);
    EXPECT_EQ(namesIn(shown).size(), files); // copied, not moved
}

TEST_F(CommandsWindow, SelectAllButNotWhileRenaming)
{
    // The files are there before the folder is shown: no refresh of the watcher can come
    // while the name is edited.
    tree.file("named/a.txt");
    tree.file("named/b.txt");
    visit(tree.path("named"));
    key(Qt::Key_A);
    EXPECT_EQ(list->selectedRows().size(), 2u);

    form->activateWindow();
    (void)QTest::qWaitForWindowActive(form.get());
    select({ "a.txt" });
    list->StartRename();
    ASSERT_TRUE(list->isEditing());
    const auto selectedWhileEditing = list->selectedRows();
    QWidget *editor = QApplication::focusWidget();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    // The editor got the key (it selects its text); the rows are as they were.
    EXPECT_EQ(list->selectedRows(), selectedWhileEditing);
    EXPECT_LT(list->selectedRows().size(), 2u);
    EXPECT_TRUE(list->isEditing());
}

TEST_F(CommandsWindow, ToolbarCutCopyPasteDelete)
{
    tree.file("shown/a.txt", "a");
    tree.file("shown/b.txt", "b");
    refresh();
    select({ "a.txt" });
    QTest::mouseClick(control<QToolButton>(*form, "ToolButton5"), Qt::LeftButton);
    visit(other);
    QTest::mouseClick(control<QToolButton>(*form, "ToolButton6"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(namesIn(other), QStringList { "a.txt" }, 10000);
    EXPECT_EQ(namesIn(shown), (QStringList { "a.txt", "b.txt" }));

    visit(shown);
    select({ "a.txt", "b.txt" });
    prompts.answerNext(UserPrompts::Answer::No);
    // The delete runs on a worker; the question comes back to this thread.
    QTest::mouseClick(control<QToolButton>(*form, "ToolButton7"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(prompts.texts, QStringList { "确实要把这 2 项移动到回收站吗？" }, 10000);
    EXPECT_EQ(namesIn(shown), (QStringList { "a.txt", "b.txt" }));
    // Declined, it ends (its window goes); a click on the same selection before that is refused.
    QTRY_VERIFY_WITH_TIMEOUT(DialogFileOperationPrompts::openProgressWindows().isEmpty(), 10000);
    prompts.answerNext(UserPrompts::Answer::Yes);
    QTest::mouseClick(control<QToolButton>(*form, "ToolButton7"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(namesIn(shown), QStringList(), 10000);
    EXPECT_EQ(namesIn(machine.path("home/.local/share/Trash/files")), (QStringList { "a.txt", "b.txt" }));

    select({});
    QTest::mouseClick(control<QToolButton>(*form, "ToolButton4"), Qt::LeftButton);
    Transfer transfer;
    EXPECT_EQ(clipboardFiles(&transfer), QStringList());
    EXPECT_EQ(transfer, Transfer::Cut);
}

TEST_F(CommandsWindow, NewFoldersAndTextFilesFromTheMenu)
{
    auto trigger = [&](const char *name) {
        QAction *action = control<QMenu>(*form, "PopupMenu1")->findChild<QAction *>(name);
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    };
    trigger("N9");
    trigger("N9");
    trigger("N10");
    trigger("N10");
    EXPECT_EQ(namesIn(shown), (QStringList { "新建 文本文档.txt", "新建 文本文档1.txt", "新建文件夹", "新建文件夹1" }));

    trigger("N12");
    ASSERT_EQ(launcher.calls.size(), 1u);
    EXPECT_EQ(launcher.calls[0].kind, RecordingLauncher::Kind::OpenFile);
    EXPECT_EQ(launcher.calls[0].path, tree.path("shown/新建 文本文档2.txt"));

    const int entries = form->tabHistory().entries(form->currentTab()).size();
    trigger("N11");
    EXPECT_EQ(list->Root(), tree.path("shown/新建文件夹2"));
    EXPECT_EQ(form->tabHistory().entries(form->currentTab()).size(), entries + 1);
}

TEST_F(CommandsWindow, ViewStylesAndRefreshAddNoHistory)
{
    const QStringList before = form->tabHistory().entries(form->currentTab());
    for (const char *entry : { "N14", "N15", "N16", "N17", "N7" })
        control<QAction>(*form, entry)->trigger();
    EXPECT_EQ(form->tabHistory().entries(form->currentTab()), before);
    EXPECT_EQ(list->viewStyle(), TShellListView::ViewStyle::vsReport);
    control<QAction>(*form, "N14")->trigger();
    EXPECT_EQ(list->viewStyle(), TShellListView::ViewStyle::vsIcon);
}

TEST_F(CommandsWindow, PropertiesAreTheShownFolders)
{
    tree.file("shown/a.txt");
    tree.file("shown/b.txt");
    refresh();
    key(Qt::Key_A);
    control<QAction>(*form, "N19")->trigger();
    PropertiesDialog *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *d = qobject_cast<PropertiesDialog *>(w))
            dialog = d;
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->paths(), QStringList { shown });
    dialog->close();
}

TEST_F(CommandsWindow, DropOntoAFolderAsksMoveOrCopy)
{
    tree.file("shown/a.txt", "a");
    tree.file("shown/file.txt", "f");
    tree.folder("shown/target");
    refresh();
    QAbstractItemView *view = list->currentView();
    auto pointAt = [&](const QString &name) { return view->visualRect(list->model()->index(rowOf(name), 0)).center(); };
    EXPECT_TRUE(MainWindowDrops::acceptsListDrop(*form, view->viewport()));
    EXPECT_FALSE(MainWindowDrops::acceptsListDrop(*form, control<QTabBar>(*form, "TabControl1")));
    // A drag from another program (no source in this one) is taken too, and never answered
    // as a move (MainWindow_outside_test.cpp follows it to its end).
    QMimeData outside;
    outside.setUrls({ QUrl::fromLocalFile(tree.path("shown/a.txt")) });
    QDragEnterEvent enter(pointAt("target"), Qt::CopyAction | Qt::MoveAction, &outside, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);

    select({ "a.txt" });
    PutFilesOnClipboard(QString(), false);
    const auto before = clipboard.content.formats;
    // Onto a file: nothing, not even the question.
    MainWindowDrops::dropOnListRow(*form, view->viewport(), pointAt("file.txt"));
    EXPECT_TRUE(prompts.texts.isEmpty());
    // Cancel: the clipboard stays as it was.
    prompts.answerNext(UserPrompts::Answer::Cancel);
    MainWindowDrops::dropOnListRow(*form, view->viewport(), pointAt("target"));
    EXPECT_EQ(prompts.texts, QStringList { "请选择移动还是复制，移动点击是，复制点击否" });
    EXPECT_EQ(prompts.captions, QStringList { "是要移动（剪切-粘贴）吗？" });
    EXPECT_EQ(clipboard.content.formats, before);

    struct Case
    {
        UserPrompts::Answer answer;
        Transfer transfer;
        bool sourceStays;
    } cases[]
        = { { UserPrompts::Answer::No, Transfer::Copy, true }, { UserPrompts::Answer::Yes, Transfer::Cut, false } };
    for (const Case &c : cases) {
        QFile::remove(tree.path("shown/target/a.txt"));
        refresh();
        select({ "a.txt" });
        prompts.answerNext(c.answer);
        MainWindowDrops::dropOnListRow(*form, view->viewport(), pointAt("target"));
        Transfer transfer;
        EXPECT_EQ(clipboardFiles(&transfer), QStringList { tree.path("shown/a.txt") });
        EXPECT_EQ(transfer, c.transfer);
        QTRY_COMPARE_WITH_TIMEOUT(namesIn(tree.path("shown/target")), QStringList { "a.txt" }, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(QFile::exists(tree.path("shown/a.txt")), c.sourceStays, 10000);
    }
}

TEST_F(CommandsWindow, BurstOfChangesEndsInOneUpToDateList)
{
    for (int i = 0; i < 3000; ++i)
        QFile(tree.path(QString("shown/f%1.txt").arg(i))).open(QIODevice::WriteOnly);
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 3000, 20000);
    // Names going away are seen as well.
    for (int i = 0; i < 1000; ++i)
        QFile::remove(tree.path(QString("shown/f%1.txt").arg(i)));
    QTRY_COMPARE_WITH_TIMEOUT(list->count(), 2000, 20000);
}

} // namespace
