#include "tarnwick/MainWindow.h"

#include "FakeClipboardStore.h"
#include "FakePrompts.h"
#include "ListLoad.h"
#include "RecordingLauncher.h"
#include "TempTree.h"
#include "core/settings/AppPaths.h"
#include "core/fileops/ClipboardFiles.h"
#include "core/namespace/TShellFolder.h"
#include "core/index/IndexRebuildThread.h"
#include "widgets/DialogFileOperationPrompts.h"
#include "widgets/PropertiesDialog.h"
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

// The main window on its own settings, clipboard, Trash and questions, showing folder "shown".
struct CommandsWindow : ::testing::Test
{
    void SetUp() override
    {
        AppPaths::setSettingsFolderOverride(settings.root());
        AppPaths::setIndexFolderOverride(settings.folder("index"));
        Volume v;
        v.mountPoint = settings.folder("volume");
        IndexRebuildThread::setDefaultVolumeSource([v] { return std::vector<Volume> { v }; });
        qputenv("XDG_DATA_HOME", QFile::encodeName(settings.folder("data")));
        // The program's own file-operation windows; their questions reach the scripted prompts.
        DialogFileOperationPrompts::install(nullptr);
        form = std::make_unique<MainWindow>();
        form->show();
        list = form->shellList();
        shown = tree.folder("shown");
        other = tree.folder("other");
        visit(shown);
    }
    void TearDown() override
    {
        form->close();
        form.reset();
        FileOperationPrompts::setFactory(nullptr);
        IndexRebuildThread::setDefaultVolumeSource({});
        AppPaths::setSettingsFolderOverride(QString());
        AppPaths::setIndexFolderOverride(QString());
        qunsetenv("XDG_DATA_HOME");
    }

    void visit(const QString &path)
    {
        QString error;
        ASSERT_TRUE(list->setRoot(path, &error)) << error.toStdString();
        ASSERT_TRUE(waitLoaded(*list));
    }
    int rowOf(const QString &name) const
    {
        for (int i = 0; i < list->count(); ++i) {
            if (list->FolderAt(i)->ParsingName().section('/', -1) == name)
                return i;
        }
        return -1;
    }
    QStringList rowNames() const
    {
        QStringList names;
        for (int i = 0; i < list->count(); ++i)
            names << list->FolderAt(i)->ParsingName().section('/', -1);
        names.sort();
        return names;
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

    TempTree settings;
    TempTree tree;
    FakePrompts prompts;
    RecordingLauncher launcher;
    FakeClipboardStore clipboard;
    std::unique_ptr<MainWindow> form;
    TShellListView *list = nullptr;
    QString shown, other;
};

TEST_F(CommandsWindow, BackgroundMenuEntries)
{
    const QStringList expected { "N7 刷新", "N6 粘贴", "N8 ", "N9 新建文件夹", "N10 新建  文本", "N11 新建文件夹  打开",
        "N12 新建  文本  打开", "N13 ", "N14 大图标", "N15 小图标", "N16 列  表", "N17 详细信息", "N18 ", "N19 属性",
        // Undo and redo follow the specified entries.
        "UndoSeparator ", "actUndo 撤销", "actRedo 重做" };
    QStringList entries;
    for (QAction *a : form->PopupMenu1->actions())
        entries << a->objectName() + " " + (a->isSeparator() ? QString() : a->text());
    EXPECT_EQ(entries, expected);
}

TEST_F(CommandsWindow, CutCopyPasteByKeysAndTheFolderWatcher)
{
    tree.file("shown/a.txt", "a");
    tree.file("shown/b.txt", "b");
    tree.file("shown/c.txt", "c");
    form->N7Click();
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
    // As a user would: the watcher has taken up the new folder before the paste.
    QTest::qWait(300);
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
    form->N7Click();
    ASSERT_TRUE(waitLoaded(*list));
    ASSERT_EQ(list->count(), files);
    key(Qt::Key_A);
    key(Qt::Key_X);
    QTRY_VERIFY(list->isCut(tree.path("shown/f0.txt")) && list->isCut(tree.path("shown/f2999.txt")));
    Transfer transfer;
    EXPECT_EQ(ClipboardFiles::filesIn(ClipboardStore::instance().snapshot(), &transfer).size(), files);
    EXPECT_EQ(transfer, Transfer::Cut);

    key(Qt::Key_C);
    form->PasteInto(other); // no turn of the event loop between the two
    EXPECT_FALSE(list->isCut(tree.path("shown/f0.txt")));
    QTRY_COMPARE_WITH_TIMEOUT(namesIn(other).size(), files, 30000);
    EXPECT_EQ(namesIn(shown).size(), files); // copied, not moved
}

TEST_F(CommandsWindow, SelectAllButNotWhileRenaming)
{
    tree.file("shown/a.txt");
    tree.file("shown/b.txt");
    form->N7Click();
    key(Qt::Key_A);
    EXPECT_EQ(list->selectedRows().size(), 2u);

    form->activateWindow();
    (void)QTest::qWaitForWindowActive(form.get());
    QTest::qWait(300); // the watcher's refresh for the two new files is over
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
    form->N7Click();
    select({ "a.txt" });
    QTest::mouseClick(form->ToolButton5, Qt::LeftButton);
    visit(other);
    QTest::mouseClick(form->ToolButton6, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(namesIn(other), QStringList { "a.txt" }, 10000);
    EXPECT_EQ(namesIn(shown), (QStringList { "a.txt", "b.txt" }));

    visit(shown);
    select({ "a.txt", "b.txt" });
    prompts.answerNext(UserPrompts::Answer::No);
    // The delete runs on a worker; the question comes back to this thread.
    QTest::mouseClick(form->ToolButton7, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(prompts.texts, QStringList { "确实要把这 2 项移动到回收站吗？" }, 10000);
    EXPECT_EQ(namesIn(shown), (QStringList { "a.txt", "b.txt" }));
    prompts.answerNext(UserPrompts::Answer::Yes);
    QTest::mouseClick(form->ToolButton7, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(namesIn(shown), QStringList(), 10000);
    EXPECT_EQ(namesIn(settings.path("data/Trash/files")), (QStringList { "a.txt", "b.txt" }));

    select({});
    QTest::mouseClick(form->ToolButton4, Qt::LeftButton);
    Transfer transfer;
    EXPECT_EQ(clipboardFiles(&transfer), QStringList());
    EXPECT_EQ(transfer, Transfer::Cut);
}

TEST_F(CommandsWindow, NewFoldersAndTextFilesFromTheMenu)
{
    auto trigger = [&](const char *name) {
        QAction *action = form->PopupMenu1->findChild<QAction *>(name);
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
    for (auto handler :
        { &MainWindow::N14Click, &MainWindow::N15Click, &MainWindow::N16Click, &MainWindow::N17Click, &MainWindow::N7Click })
        (form.get()->*handler)();
    EXPECT_EQ(form->tabHistory().entries(form->currentTab()), before);
    EXPECT_EQ(list->viewStyle(), TShellListView::ViewStyle::vsReport);
    form->N14Click();
    EXPECT_EQ(list->viewStyle(), TShellListView::ViewStyle::vsIcon);
}

TEST_F(CommandsWindow, PropertiesAreTheShownFolders)
{
    tree.file("shown/a.txt");
    tree.file("shown/b.txt");
    form->N7Click();
    key(Qt::Key_A);
    form->N19Click();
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
    form->N7Click();
    QAbstractItemView *view = list->currentView();
    auto pointAt = [&](const QString &name) { return view->visualRect(list->model()->index(rowOf(name), 0)).center(); };
    EXPECT_TRUE(form->ShellListView1DragOver(view->viewport()));
    EXPECT_FALSE(form->ShellListView1DragOver(form->TabControl1));
    // A drag from another program (no source in this one) is not taken.
    QMimeData outside;
    outside.setUrls({ QUrl::fromLocalFile(tree.path("shown/a.txt")) });
    QDragEnterEvent enter(pointAt("target"), Qt::CopyAction | Qt::MoveAction, &outside, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    EXPECT_FALSE(enter.isAccepted());

    select({ "a.txt" });
    PutFilesOnClipboard(QString(), false);
    const auto before = clipboard.content.formats;
    // Onto a file: nothing, not even the question.
    form->ShellListView1DragDrop(view->viewport(), pointAt("file.txt"));
    EXPECT_TRUE(prompts.texts.isEmpty());
    // Cancel: the clipboard stays as it was.
    prompts.answerNext(UserPrompts::Answer::Cancel);
    form->ShellListView1DragDrop(view->viewport(), pointAt("target"));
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
        form->N7Click();
        select({ "a.txt" });
        prompts.answerNext(c.answer);
        form->ShellListView1DragDrop(view->viewport(), pointAt("target"));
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
