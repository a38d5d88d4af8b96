// What reaches the main window from outside: the command line's folders at start, those later
// starts hand over, and files dragged in from other programs (a drag of no widget of this one).
#include "MainWindowFixture.h"
#include "tarnwick/MainWindow.h"

#include "FakeClipboardStore.h"
#include "FakeFileOperationPrompts.h"
#include "FakePrompts.h"
#include "ListLoad.h"
#include "RecordingLauncher.h"
#include "TempTree.h"
#include "TrashFixtures.h"
#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/FileOperationPrompts.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/FileName.h"
#include "core/settings/IniFile.h"
#include "core/system/PostedCall.h"
#include "widgets/TButtonGroup.h"
#include "widgets/TShellListView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Kind = OpenRequest::Target::Kind;

struct OutsideWindow : ::testing::Test, MainWindowFixture
{
    void TearDown() override
    {
        if (form)
            form->close();
        form.reset();
        FileOperationPrompts::setFactory(nullptr);
    }
    void storeTabs(const QStringList &folders)
    {
        IniFile conf(settingsFile("conf.ini"));
        for (int t = 0; t < folders.size(); ++t)
            conf.writeString("path", QString::number(t), folders[t]);
    }
    TShellListView *list() const { return control<TShellListView>(*form, "ShellListView1"); }
    QStringList selectedPaths() const
    {
        QStringList paths;
        for (int row : list()->selectedRows())
            paths << list()->pathAt(row);
        return paths;
    }
    static QStringList namesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Another program's drag of this URI list: enter, move and drop at pos of widget; whether the
    // drop was taken, and with what it answered the other program.
    std::pair<bool, Qt::DropAction> dragIn(QWidget *widget, const QPoint &pos, const QByteArray &uriList)
    {
        QMimeData mime;
        mime.setData("text/uri-list", uriList);
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        QDragEnterEvent enter(pos, offered, &mime, Qt::LeftButton, Qt::NoModifier);
        enter.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(widget, &enter);
        if (!enter.isAccepted())
            return { false, enter.dropAction() };
        EXPECT_NE(enter.dropAction(), Qt::MoveAction) << "the other program would delete its files";
        QDropEvent drop(pos, offered, &mime, Qt::LeftButton, Qt::NoModifier);
        drop.setDropAction(Qt::MoveAction);
        QApplication::sendEvent(widget, &drop);
        return { drop.isAccepted(), drop.dropAction() };
    }

    TempTree tree;
    FakePrompts prompts;
    RecordingLauncher launcher;
    FakeClipboardStore clipboard;
};

TEST_F(OutsideWindow, TheCommandLinesFolderIsAVisitOfTabZeroAndTheStoredTabsStay)
{
    const QString stored0 = tree.folder("stored0"), stored1 = tree.folder("stored1");
    const QString asked = tree.folder("asked 文件夹"), second = tree.folder("second");
    const QString file = tree.file("asked 文件夹/报告.txt", "x");
    tree.file("asked 文件夹/other.txt", "y");
    storeTabs({ stored0, stored1 });
    start({ { asked, file, {} }, { {}, {}, "找不到“/gone”。" }, { second, {}, {} } });
    ASSERT_TRUE(waitLoaded(*list()));
    EXPECT_EQ(list()->Root(), asked);
    EXPECT_EQ(form->tabHistory().entries(0), (QStringList { stored0, asked }));
    EXPECT_EQ(form->tabHistory().index(0), 1);
    EXPECT_EQ(selectedPaths(), QStringList { file });
    // A second folder goes to the next tab, after its stored one; the rest stay as stored.
    EXPECT_EQ(form->tabHistory().entries(1), (QStringList { stored1, second }));
    EXPECT_EQ(form->tabHistory().entries(2), QStringList { QDir::homePath() });
    // What could not be shown is told once the window runs, and the stored folder's message is not.
    QTRY_COMPARE_WITH_TIMEOUT(prompts.texts, QStringList { "找不到“/gone”。" }, 5000);
    form->close();
    const IniFile conf(settingsFile("conf.ini"));
    EXPECT_EQ(conf.readString("path", "0", QString()), asked);
    EXPECT_EQ(conf.readString("path", "1", QString()), second);
}

TEST_F(OutsideWindow, NothingShownOfTheCommandLineLeavesTheNormalStart)
{
    const QString stored0 = tree.folder("stored0");
    storeTabs({ stored0 });
    start({ { {}, {}, "“http://x/”不是本机的文件或文件夹，无法打开。" } });
    ASSERT_TRUE(waitLoaded(*list()));
    EXPECT_EQ(list()->Root(), stored0);
    EXPECT_EQ(form->tabHistory().entries(0), QStringList { stored0 });
    QTRY_COMPARE_WITH_TIMEOUT(prompts.texts, QStringList { "“http://x/”不是本机的文件或文件夹，无法打开。" }, 5000);
}

// A folder whose reading outlasts the start: the file is selected when the reading ends.
TEST_F(OutsideWindow, TheCommandLinesFileIsSelectedInAFolderStillBeingRead)
{
    const QString asked = tree.folder("large");
    for (int i = 0; i < 20000; ++i)
        tree.file(QStringLiteral("large/f%1").arg(i));
    const QString file = tree.file("large/报告.txt", "x");
    start({ { asked, file, {} } });
    ASSERT_TRUE(waitLoaded(*list()));
    ASSERT_EQ(list()->Root(), asked);
    QTRY_COMPARE_WITH_TIMEOUT(selectedPaths(), QStringList { file }, 5000);
}

TEST_F(OutsideWindow, ALaterStartsFolderGoesToTheCurrentTabAndItsFileIsSelected)
{
    const QString a = tree.folder("a"), b = tree.folder("b");
    const QString file = tree.file("b/chosen.txt", "x");
    tree.file("b/not this.txt", "y");
    start();
    control<QTabBar>(*form, "TabControl1")->setCurrentIndex(2);
    ASSERT_TRUE(shownAndLoaded(*list(), a));
    const int before = form->tabHistory().entries(2).size();
    form->showRequested({ { Kind::Path, file }, { Kind::NotLocal, "smb://server/x" } });
    QTRY_COMPARE_WITH_TIMEOUT(list()->Root(), b, 10000);
    ASSERT_TRUE(waitLoaded(*list()));
    QTRY_COMPARE_WITH_TIMEOUT(selectedPaths(), QStringList { file }, 5000);
    EXPECT_EQ(form->tabHistory().entries(2).size(), before + 1);
    EXPECT_EQ(form->tabHistory().current(2), b);
    EXPECT_EQ(prompts.texts, QStringList { "“smb://server/x”不是本机的文件或文件夹，无法打开。" });
    // The folder shown already: no visit, the file is selected in place.
    list()->clearSelection();
    form->showRequested({ { Kind::Path, file } });
    QTRY_COMPARE_WITH_TIMEOUT(selectedPaths(), QStringList { file }, 5000);
    EXPECT_EQ(form->tabHistory().entries(2).size(), before + 1);
}

// Names that only their bytes tell apart, and one that is no UTF-8 at all.
struct DroppedFiles
{
    explicit DroppedFiles(TempTree &tree)
    {
        const QByteArray raw = "caf\xe9 \"q\" 100%.bin";
        names = { "报告 一.txt", FileName::decode(raw) };
        for (int i = 0; i < names.size(); ++i) {
            const QString path = tree.path("outside/" + names[i]);
            contents << QByteArray(1000 + i, char('a' + i)) + QByteArray("\0\xff\n", 3) + FileName::encode(names[i]);
            paths << TrashFixtures::writeFile(path, contents.last());
        }
        for (const QString &p : paths)
            uriList += ClipboardFiles::uriOf(p) + "\r\n";
    }
    // Whether every file is there in folder, byte for byte.
    bool arrivedIn(const QString &folder) const
    {
        for (int i = 0; i < names.size(); ++i)
            if (TrashFixtures::readFile(folder + "/" + names[i]) != contents[i])
                return false;
        return true;
    }
    bool sourcesStay() const
    {
        for (const QString &p : paths)
            if (!TrashFixtures::exists(p))
                return false;
        return true;
    }

    QStringList names, paths;
    QList<QByteArray> contents;
    QByteArray uriList;
};

TEST_F(OutsideWindow, FilesDroppedFromAnotherProgramAreMovedOrCopiedAfterTheQuestion)
{
    const QString shown = tree.folder("shown");
    const QString target = tree.folder("shown/target");
    tree.file("shown/a file.txt");
    DroppedFiles dropped(tree);
    FileOperationPrompts::setFactory([](FileOperationKind) { return std::make_unique<FakeFileOperationPrompts>(); });
    start();
    ASSERT_TRUE(shownAndLoaded(*list(), shown));
    QAbstractItemView *view = list()->currentView();
    auto pointAt = [&](const QString &name) {
        return view->visualRect(list()->model()->index(rowNamed(*list(), name), 0)).center();
    };
    const QPoint below(view->viewport()->width() / 2, view->viewport()->height() - 5);
    const auto before = clipboard.content.formats;

    // Cancel: nothing moves.
    prompts.answerNext(UserPrompts::Answer::Cancel);
    EXPECT_TRUE(dragIn(view->viewport(), pointAt("target"), dropped.uriList).first);
    QTRY_COMPARE_WITH_TIMEOUT(prompts.texts, QStringList { "请选择移动还是复制，移动点击是，复制点击否" }, 5000);
    EXPECT_EQ(prompts.captions, QStringList { "是要移动（剪切-粘贴）吗？" });
    QTest::qWait(100);
    EXPECT_TRUE(namesIn(target).isEmpty());

    // No: copied onto the folder row; the other program keeps its files; the clipboard its content.
    prompts.answerNext(UserPrompts::Answer::No);
    dragIn(view->viewport(), pointAt("target"), dropped.uriList);
    QTRY_VERIFY_WITH_TIMEOUT(dropped.arrivedIn(target), 10000);
    EXPECT_TRUE(dropped.sourcesStay());
    EXPECT_EQ(clipboard.content.formats, before);

    // Yes, beside the rows: moved into the folder shown.
    prompts.answerNext(UserPrompts::Answer::Yes);
    dragIn(view->viewport(), below, dropped.uriList);
    QTRY_VERIFY_WITH_TIMEOUT(dropped.arrivedIn(shown), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(
        !TrashFixtures::exists(dropped.paths[0]) && !TrashFixtures::exists(dropped.paths[1]), 10000);
}

TEST_F(OutsideWindow, DroppedUrisAreCheckedAsAPastesAreAndTheRefusedNamed)
{
    const QString shown = tree.folder("shown");
    const QString kept = tree.file("outside/kept.txt", "k");
    auto messages = std::make_shared<QStringList>();
    FileOperationPrompts::setFactory([messages](FileOperationKind) {
        auto prompts = std::make_unique<FakeFileOperationPrompts>();
        // Told on the engine's thread, kept on this one.
        prompts->onMessage
            = [messages](const QString &text) { postCall(qApp, [messages, text] { *messages << text; }); };
        return prompts;
    });
    start();
    ASSERT_TRUE(shownAndLoaded(*list(), shown));
    QWidget *viewport = list()->currentView()->viewport();
    const QPoint at(viewport->width() / 2, viewport->height() - 5);

    // Nothing local: the refused are named, and nothing is asked.
    dragIn(viewport, at, "https://example.org/a.txt\r\nfile://otherhost/etc/passwd\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(prompts.texts.size(), 1, 5000);
    EXPECT_EQ(prompts.texts[0],
        "拖放来的以下 2 项不是本机文件的完整路径，已被忽略：\nhttps://example.org/a.txt\nfile://otherhost/etc/passwd");
    // Some local: asked, copied, and the others named by the paste.
    prompts.clear();
    prompts.answerNext(UserPrompts::Answer::No);
    dragIn(viewport, at, "file:relative\r\n" + ClipboardFiles::uriOf(kept) + "\r\n");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(shown + "/kept.txt"), 10000);
    EXPECT_EQ(prompts.texts, QStringList { "请选择移动还是复制，移动点击是，复制点击否" });
    QTRY_COMPARE_WITH_TIMEOUT(
        *messages, QStringList { "拖放来的以下 1 项不是本机文件的完整路径，已被忽略：\nfile:relative" }, 5000);

    // A virtual folder takes no files; a drag that offers no URI list is none of these.
    ASSERT_TRUE(shownAndLoaded(*list(), ClassIds::RecycleBin));
    EXPECT_FALSE(dragIn(list()->currentView()->viewport(), at, ClipboardFiles::uriOf(kept)).first);
    QMimeData text;
    text.setText(kept);
    QDragEnterEvent enter(at, Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(control<QTabBar>(*form, "TabControl1"), &enter);
    EXPECT_FALSE(enter.isAccepted());
}

TEST_F(OutsideWindow, DroppedOnATabIntoItsFolderAndOnTheQuickLaunchBarAsAButton)
{
    const QString tabFolder = tree.folder("tab one");
    DroppedFiles dropped(tree);
    FileOperationPrompts::setFactory([](FileOperationKind) { return std::make_unique<FakeFileOperationPrompts>(); });
    start();
    auto *tabs = control<QTabBar>(*form, "TabControl1");
    tabs->setCurrentIndex(1);
    ASSERT_TRUE(shownAndLoaded(*list(), tabFolder));
    tabs->setCurrentIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(!list()->isLoading() && list()->Root() != tabFolder, 10000);
    prompts.answerNext(UserPrompts::Answer::No);
    EXPECT_TRUE(dragIn(tabs, tabs->tabRect(1).center(), dropped.uriList).first);
    QTRY_VERIFY_WITH_TIMEOUT(dropped.arrivedIn(tabFolder), 10000);
    EXPECT_EQ(tabs->currentIndex(), 0) << "the drop leaves the tab as it was";
    // Right of the last tab: no tab, no drop.
    EXPECT_FALSE(dragIn(tabs, QPoint(tabs->width() - 2, tabs->height() / 2), dropped.uriList).first);

    auto *bar = control<TButtonGroup>(*form, "ButtonGroup1");
    prompts.clear();
    EXPECT_TRUE(dragIn(bar->viewport(), QPoint(5, 5), "http://x/\r\n" + dropped.uriList).first);
    QTRY_COMPARE_WITH_TIMEOUT(bar->count(), 1, 5000);
    // One button, for the first local item, by its bytes.
    EXPECT_EQ(FileName::encode(bar->caption(0)), FileName::encode(dropped.paths[0]));
    EXPECT_EQ(prompts.texts, QStringList { "拖放来的以下 1 项不是本机文件的完整路径，已被忽略：\nhttp://x/" });
}

} // namespace
