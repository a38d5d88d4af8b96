/*
 * Drives a shown main window through its own controls, found by object name, and checks after each
 * step that the list's root, the tab's history and index, the path bar and the tab captions agree.
 * Every test builds a `Window`, which opens a MainWindow next to a temporary tree; `visit` shows a
 * folder and waits for it to load, then clicks, keys, menu actions or drops follow. Scripted
 * prompts count beeps and collect message texts, so a test can tell a refused step from a reported
 * error. The clipboard store and the shell menu chooser are shared by the whole process, so a test
 * that replaces one puts it back before it ends.
 */
#include "MainWindowFixture.h"
#include "tarnwick/MainWindow.h"

#include "FakePrompts.h"
#include "GeneratedNames.h"
#include "ListLoad.h"
#include "RecordingLauncher.h"
#include "TempTree.h"
#include "core/fileops/ClipboardStore.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/FileName.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/TShellFolder.h"
#include "core/navigation/TabCaption.h"
#include "core/settings/AppPaths.h"
#include "core/settings/IniFile.h"
#include "core/system/VolumeList.h"
#include "widgets/PathBar.h"
#include "widgets/ShellMenu.h"
#include "widgets/TShellListView.h"
#include "widgets/TTabControl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// The main window on a machine of its own, with the questions scripted.
struct Window : MainWindowFixture
{
    explicit Window(const QByteArray &conf = QByteArray())
    {
        // The settings have to be on disk before the window is constructed, because tests with
        // stored paths or a stored width check what it makes of them at start. With empty bytes no
        // file is written here.
        if (!conf.isEmpty())
            machine.file("settings/conf.ini", conf);
        form = std::make_unique<MainWindow>();
        form->show();
        list = control<TShellListView>(*form, "ShellListView1");
        // Taken before any visit, so it is the folder the window started in. Expected histories
        // begin with it for each tab that had no stored folder that could be opened.
        home = list->Root();
        A = tree.folder("A");
        B = tree.folder("B");
        C = tree.folder("C");
        D = tree.folder("D");
    }
    ~Window()
    {
        // The close sequence stops the window's workers before it goes.
        form->close();
        // Destroyed here in the body, because `form` belongs to the base class and would otherwise
        // outlive `tree` and `prompts`, which are members of this struct and go first.
        form.reset();
    }

    // The assertion returns from this helper only: a folder that fails to load is recorded as a
    // failure, but the calling test runs on.
    void visit(const QString &path) { ASSERT_TRUE(shownAndLoaded(*list, path)); }
    QStringList history(int tab) const { return form->tabHistory().entries(tab); }
    // The path bar's segment with Tag k, "Label<k + 2>".
    QLabel *segment(int tag) const { return control<QLabel>(*form, QStringLiteral("Label%1").arg(tag + 2)); }
    // The window records visits again: the next folder shown is the history's last entry.
    void expectNextVisitRecorded()
    {
        // The counter gives each call a new name, next1 and then next2, so the folder can't be the
        // one already shown and the visit has to add an entry.
        const QString next = tree.folder(QStringLiteral("next%1").arg(++m_nextVisits));
        visit(next);
        EXPECT_EQ(history(form->currentTab()).last(), next);
        // The position must move along with the list: with three entries after the visit the index
        // has to be 2.
        EXPECT_EQ(index(form->currentTab()), history(form->currentTab()).size() - 1);
    }
    int index(int tab) const { return form->tabHistory().index(tab); }
    void click(QAbstractButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    QString caption(int tab) const { return control<QTabBar>(*form, "TabControl1")->tabText(tab); }

    TempTree tree;
    FakePrompts prompts;
    TShellListView *list = nullptr;
    QString home, A, B, C, D;

private:
    int m_nextVisits = 0;
};

// Gives the name an entry is shown under, by building its item and asking that. The item is owned
// and freed here. The result is empty when no item can be made, so a caller has to rule that out
// before comparing with it.
QString displayNameOf(const QString &entry)
{
    QString error;
    std::unique_ptr<TShellFolder> item(MakeRootItem(entry, &error));
    return item ? item->ShownName() : QString();
}

} // namespace

TEST(MainWindowTabs, BackBackThenOpenDropsTheForwardPart)
{
    Window w;
    w.visit(w.A);
    w.visit(w.B);
    w.visit(w.C);
    // ToolButton0 goes back. The history is home, A, B, C at index 3, so two clicks lead to index
    // 1, which is A.
    w.click(control<QToolButton>(*w.form, "ToolButton0"));
    w.click(control<QToolButton>(*w.form, "ToolButton0"));
    EXPECT_EQ(w.list->Root(), w.A);
    EXPECT_EQ(w.index(0), 1);
    // Opening a folder from the middle cuts everything after the index before it appends: B and C
    // go, D lands at index 2.
    w.visit(w.D);
    EXPECT_EQ(w.history(0), QStringList({ w.home, w.A, w.D }));
    EXPECT_EQ(w.index(0), 2);
    EXPECT_EQ(control<PathBar>(*w.form, "PathBar")->shownPath(), w.D);
    EXPECT_TRUE(w.caption(0).endsWith("/D")) << w.caption(0).toStdString();

    // ToolButton1 goes forward, but D is the last entry, so the step is refused with a beep and no
    // message.
    w.click(control<QToolButton>(*w.form, "ToolButton1"));
    EXPECT_EQ(w.prompts.beeps(), 1);
    EXPECT_EQ(w.list->Root(), w.D);
    EXPECT_EQ(w.index(0), 2);
    EXPECT_TRUE(w.prompts.texts.isEmpty());
    // A refused step must not leave the history deaf to later visits, so one more folder is opened
    // and looked for at its end.
    w.expectNextVisitRecorded();
}

TEST(MainWindowTabs, BackAtTheFirstEntryBeeps)
{
    Window w;
    // The index is 0 and home is the only entry, so there is nothing to go back to: the list and
    // the history must stay as they are.
    w.click(control<QToolButton>(*w.form, "ToolButton0"));
    EXPECT_EQ(w.prompts.beeps(), 1);
    EXPECT_EQ(w.history(0), QStringList({ w.home }));
    EXPECT_EQ(w.list->Root(), w.home);
    w.expectNextVisitRecorded();
}

TEST(MainWindowTabs, EachTabKeepsItsHistory)
{
    Window w;
    w.visit(w.A);
    w.visit(w.B);
    // Tab 1 has not been used yet and still stands at the start folder, so the list leaves B for
    // home.
    control<QTabBar>(*w.form, "TabControl1")->setCurrentIndex(1);
    EXPECT_EQ(w.list->Root(), w.home);
    w.visit(w.C);
    control<QTabBar>(*w.form, "TabControl1")->setCurrentIndex(0);
    EXPECT_EQ(w.list->Root(), w.B);
    EXPECT_EQ(control<PathBar>(*w.form, "PathBar")->shownPath(), w.B);
    // Back works on the history of the current tab only: tab 0 goes from index 2 to 1, while tab 1
    // keeps its index 1 on C.
    w.click(control<QToolButton>(*w.form, "ToolButton0"));
    EXPECT_EQ(w.list->Root(), w.A);
    EXPECT_EQ(w.history(1), QStringList({ w.home, w.C }));
    EXPECT_EQ(w.index(1), 1);
    // Going back moves the index and removes nothing, so B is still listed after A.
    EXPECT_EQ(w.history(0), QStringList({ w.home, w.A, w.B }));
}

TEST(MainWindowTabs, TabsAtTheSameFolderSwitchWithoutANotification)
{
    Window w;
    // Created after the window has started, so it counts only what the tab switch itself emits.
    QSignalSpy changes(w.list, &TShellListView::Onpathchange);
    const QString bar = control<PathBar>(*w.form, "PathBar")->shownPath();
    // Tabs 0 and 3 both stand at home. The current tab has to change although the list's root does
    // not, and the switch must not add a second home entry to tab 3.
    control<QTabBar>(*w.form, "TabControl1")->setCurrentIndex(3);
    EXPECT_EQ(w.form->currentTab(), 3);
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(control<PathBar>(*w.form, "PathBar")->shownPath(), bar);
    EXPECT_EQ(w.history(3), QStringList({ w.home }));
}

TEST(MainWindowTabs, UpFromTheRootVolumeReachesTheComputer)
{
    Window w;
    w.visit("/");
    // Despite its name, btnBack goes up one level: from "/" it leads to the computer, which is a
    // class id and not a directory.
    w.click(control<QToolButton>(*w.form, "btnBack"));
    EXPECT_EQ(w.list->Root(), ClassIds::Computer);
    EXPECT_EQ(w.history(0).last(), ClassIds::Computer);
    const QString name = displayNameOf(ClassIds::Computer);
    ASSERT_FALSE(name.isEmpty());
    // The raw entry begins with "::{", so this proves that the bar, the first segment and the
    // caption are compared with a readable name and not with the id.
    EXPECT_FALSE(name.startsWith("::{"));
    EXPECT_EQ(control<PathBar>(*w.form, "PathBar")->shownPath(), name);
    EXPECT_EQ(w.segment(0)->text(), "  " + name);
    EXPECT_EQ(w.caption(0), name);

    // The hint shows the raw entry.
    QMouseEvent move(QEvent::MouseMove, control<QTabBar>(*w.form, "TabControl1")->tabRect(0).center(), QCursor::pos(),
        Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // Sent straight to the tab bar with a position inside tab 0, so the hint does not depend on
    // where the real pointer is.
    QApplication::sendEvent(control<QTabBar>(*w.form, "TabControl1"), &move);
    EXPECT_EQ(control<QTabBar>(*w.form, "TabControl1")->toolTip(), ClassIds::Computer);
    // "Copy path" copies what the bar shows.
    control<QAction>(*w.form, "N1")->trigger();
    EXPECT_EQ(ClipboardStore::instance().snapshot().text, name);

    // At the top of the namespace "up" does nothing.
    const QStringList before = w.history(0);
    w.click(control<QToolButton>(*w.form, "btnBack"));
    w.click(control<QToolButton>(*w.form, "btnBack"));
    // Two clicks may add one entry between them but not one each, so repeated clicks at the top
    // can't fill the history.
    EXPECT_TRUE(w.history(0).size() <= before.size() + 1);
}

TEST(MainWindowTabs, DropListJumpKeepsEveryEntry)
{
    Window w;
    w.visit(w.A);
    w.visit(w.B);
    // Button1 opens the drop list, which is a child of the window itself. That is why the
    // positions of the panel and of the splitter handle are mapped to window coordinates before
    // the offsets of 9 and 12 pixels are added.
    w.click(control<QPushButton>(*w.form, "Button1"));
    QTreeWidget *drop = control<QTreeWidget>(*w.form, "ListView1");
    ASSERT_TRUE(drop->isVisible());
    EXPECT_EQ(drop->parentWidget(), w.form.get());
    EXPECT_EQ(drop->y(), control<QWidget>(*w.form, "Panel7")->mapTo(w.form.get(), QPoint(0, 0)).y() + 9);
    EXPECT_EQ(
        drop->x(), control<QSplitter>(*w.form, "Splitter1")->handle(1)->mapTo(w.form.get(), QPoint(0, 0)).x() + 12);
    ASSERT_EQ(drop->topLevelItemCount(), 3);
    // The newest entry comes first: with three entries, row 0 is index 2 (B), row 1 is index 1 (A)
    // and row 2 is index 0 (home).
    EXPECT_EQ(drop->topLevelItem(0)->text(0), w.B);
    EXPECT_EQ(drop->topLevelItem(2)->text(0), w.home);

    // Row 1 stands for index 1. The jump only moves the index there, so B is kept and the forward
    // button can still reach it without a beep.
    QTest::mouseClick(drop->viewport(), Qt::LeftButton, {}, drop->visualItemRect(drop->topLevelItem(1)).center());
    EXPECT_FALSE(drop->isVisible());
    EXPECT_EQ(w.list->Root(), w.A);
    EXPECT_EQ(w.index(0), 1);
    EXPECT_EQ(w.history(0), QStringList({ w.home, w.A, w.B }));
    EXPECT_EQ(control<PathBar>(*w.form, "PathBar")->shownPath(), w.A);
    w.click(control<QToolButton>(*w.form, "ToolButton1"));
    EXPECT_EQ(w.list->Root(), w.B);
    EXPECT_EQ(w.prompts.beeps(), 0);
}

// The tab hint, the drop list of the history and a restored tab's caption applied a
// right-to-left override in a folder's name and showed bytes that are not text as
// stand-in characters: they show the name as the list and the bar do.
TEST(MainWindowTabs, TabHintsCaptionsAndTheDropListShowNamesReadably)
{
    // A tree of its own, because the settings passed to the window name a folder in it and
    // `w.tree` does not exist until the window is being built.
    TempTree odd;
    const QString rtl = odd.folder(QStringLiteral("dir\u202Eslx.exe"));
    // These four bytes are not valid UTF-8 but do read as GBK text, and the check further down
    // expects them shown as 你好 with the encoding named. The byte FE in the next name can't occur
    // in UTF-8 and is expected as the escape \xFE.
    const QString gbk = FileName::decode(QFile::encodeName(odd.root()) + "/\xc4\xe3\xba\xc3");
    const QString raw = FileName::decode(QFile::encodeName(odd.root()) + "/x\xfe");
    // Made with mkdir on the encoded bytes, so the names on disk are exactly those bytes.
    for (const QString &folder : { gbk, raw })
        ASSERT_EQ(::mkdir(FileName::encode(folder).constData(), 0755), 0);
    // Key 1 under [path] is the folder of tab 1. Tab 0 has no key here and starts at home.
    Window w("[path]\n1=" + rtl.toUtf8() + "\n");
    const QString rtlShown = NameDisplay::shown(rtl);
    ASSERT_TRUE(rtlShown.endsWith(QStringLiteral("dir\\u202Eslx.exe")));
    // Captions may be shortened to their tab; the escape shows, the control does not act.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.caption(1).startsWith(QStringLiteral("dir\\u")); }, 5000))
        << w.caption(1).toStdString();
    EXPECT_FALSE(w.caption(1).contains(QChar(0x202E)));

    // The visits go to tab 0, so its history becomes home, rtl, gbk, raw, while tab 1 keeps the
    // stored folder for the hint check.
    for (const QString &folder : { rtl, gbk, raw })
        w.visit(folder);
    EXPECT_EQ(w.caption(0), QStringLiteral("/.../x\\xFE"));
    QMouseEvent move(QEvent::MouseMove, control<QTabBar>(*w.form, "TabControl1")->tabRect(1).center(), QCursor::pos(),
        Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(control<QTabBar>(*w.form, "TabControl1"), &move);
    EXPECT_EQ(control<QTabBar>(*w.form, "TabControl1")->toolTip(), rtlShown);

    w.click(control<QPushButton>(*w.form, "Button1"));
    QTreeWidget *drop = control<QTreeWidget>(*w.form, "ListView1");
    ASSERT_EQ(drop->topLevelItemCount(), 4);
    // Newest first again: row 0 is `raw`, visited last, and row 3 is the start folder.
    const QStringList expected { NameDisplay::shown(raw), NameDisplay::shown(gbk), rtlShown, w.home };
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(drop->topLevelItem(row)->text(0), expected[row]) << row;
    EXPECT_TRUE(expected[1].endsWith(QStringLiteral("/你好（GBK）")));
    EXPECT_TRUE(expected[0].endsWith(QStringLiteral("/x\\xFE")));
    // Chosen from the list, an entry still names its own folder.
    QTest::mouseClick(drop->viewport(), Qt::LeftButton, {}, drop->visualItemRect(drop->topLevelItem(1)).center());
    EXPECT_EQ(w.list->Root(), gbk);
}

// 粘贴路径 takes the text as the field would, pasted and entered: a line break a terminal copies,
// a file link, "~/" open the folder; anything else is said under the field. It did nothing, and
// said nothing, for all but a shown path on a line of its own.
TEST(MainWindowTabs, PastePathOpensOnlyFoldersAndSaysWhyNot)
{
    struct Case
    {
        QString text;
        QString opens; // empty: the message, which begins so
        QString message = {};
    };
    Window w;
    const QString file = w.tree.file("notes.txt", "x");
    // "~/" is expected to lead to the folder that HOME names, so the target of the last case is
    // made there and not in the temporary tree.
    const QString homeFolder = QDir(QString::fromLocal8Bit(qgetenv("HOME"))).filePath("粘贴");
    ASSERT_TRUE(QDir().mkpath(homeFolder));
    // The cases run in order on one window. Those that open a folder name one that is not shown at
    // that moment (C, D, A, B, then the one in HOME), so the wait below can't succeed before the
    // paste has worked.
    const Case cases[] = {
        { file, {}, "“" + file + "”是文件" },
        { w.A + "\n" + w.B, {}, "找不到文件夹" },
        { w.tree.path("gone"), {}, "找不到文件夹“" + w.tree.path("gone") },
        { "not a path", {}, "找不到文件夹" },
        { "", {}, "剪贴板中没有路径" },
        { "\n", {}, "剪贴板中没有路径" },
        { w.C + "/", w.C },
        { w.D + "\n", w.D },
        { "  " + w.A + "  ", w.A },
        { "file://" + w.B, w.B },
        { "~/粘贴", homeFolder },
    };
    w.visit(w.B);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // The state before the paste, because a refused text has to leave the list, the history
        // and the bar's path untouched.
        const QStringList before = w.history(0);
        const QString root = w.list->Root();
        ClipboardStore::instance().setContents({}, c.text);
        auto *bar = control<PathBar>(*w.form, "PathBar");
        control<QAction>(*w.form, "N2")->trigger();
        if (!c.opens.isEmpty()) {
            // Waited for and not checked at once, since the paste need not be finished when the
            // trigger returns.
            ASSERT_TRUE(QTest::qWaitFor([&] { return w.list->Root() == c.opens; }, 10000));
            EXPECT_EQ(w.history(0).last(), c.opens);
            EXPECT_EQ(bar->shownPath(), c.opens);
            EXPECT_FALSE(bar->isEditing());
        } else {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->editMessage().isEmpty(); }, 10000));
            EXPECT_TRUE(bar->editMessage().startsWith(c.message)) << bar->editMessage().toStdString();
            EXPECT_EQ(w.list->Root(), root);
            EXPECT_EQ(w.history(0), before);
            EXPECT_EQ(bar->shownPath(), root);
            // Ends the edit that the refused text left open, so the next case starts with the bar
            // showing a path again.
            bar->stopEditing();
        }
    }
    // A clipboard without text.
    struct NoText final : ClipboardStore
    {
        ClipboardSnapshot snapshot() override { return {}; }
        void setContents(const QMap<QString, QByteArray> &, const QString &) override { }
    } empty;
    ClipboardStore::setInstance(&empty);
    control<QAction>(*w.form, "N2")->trigger();
    // The replacement is taken out again right after the trigger, because `empty` is a local
    // object and the store would be left pointing at it when the test returns.
    ClipboardStore::setInstance(nullptr);
    // The last case opened the folder in HOME, so that is where the list must still be.
    EXPECT_EQ(w.list->Root(), homeFolder);
    EXPECT_TRUE(control<PathBar>(*w.form, "PathBar")->editMessage().startsWith("剪贴板中没有路径"));
    EXPECT_TRUE(w.prompts.texts.isEmpty());
}

// 复制路径 puts the folder on the clipboard as the bar shows it, on one line, and 粘贴路径 of
// that text comes back to the very folder, whatever its name's bytes.
TEST(MainWindowTabs, ACopiedPathPastesBackToItsOwnFolder)
{
    Window w;
    // A fixed seed gives the same names in each run, so a failing name can be reproduced.
    QRandomGenerator random(24);
    QStringList folders;
    while (folders.size() < 40) {
        const QByteArray name = GeneratedNames::random(random, 6);
        // "." and ".." name existing directories and not new ones. Names over 200 bytes are left
        // out as well, and the loop simply draws again.
        if (name == "." || name == ".." || name.size() > 200)
            continue;
        const QByteArray native = FileName::encode(w.tree.root()) + "/" + name;
        // A name that can't be created, for example one drawn twice, is not added, so the loop
        // ends with exactly 40 folders that exist.
        if (::mkdir(native.constData(), 0700) == 0)
            folders << FileName::decode(native);
    }
    for (const QString &folder : folders) {
        SCOPED_TRACE(FileName::encode(folder).toHex().toStdString());
        w.visit(folder);
        control<QAction>(*w.form, "N1")->trigger();
        const QString text = ClipboardStore::instance().snapshot().text;
        EXPECT_EQ(text.toStdString(), NameDisplay::shown(folder).toStdString());
        EXPECT_FALSE(text.contains('\n'));
        // Leaves the folder first. Otherwise the list would already be at the expected root and
        // the paste would prove nothing.
        w.visit(w.A);
        control<QAction>(*w.form, "N2")->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.list->Root() == folder; }, 10000));
        // Compared as hex of the native bytes, so a difference in a name that is not readable text
        // can be seen in the failure output.
        EXPECT_EQ(FileName::encode(w.list->Root()).toHex(), FileName::encode(folder).toHex());
        EXPECT_EQ(control<PathBar>(*w.form, "PathBar")->shownPath(), folder);
    }
    EXPECT_TRUE(w.prompts.texts.isEmpty());
}

TEST(MainWindowTabs, LostFolders)
{
    Window w;
    w.visit(w.A);
    w.visit(w.B);
    control<QTabBar>(*w.form, "TabControl1")->setCurrentIndex(1);
    w.visit(w.C);
    control<QTabBar>(*w.form, "TabControl1")->setCurrentIndex(0);
    // The folders are removed only after both histories hold them: A is entry 1 of tab 0, C is
    // entry 1 of tab 1.
    ASSERT_TRUE(QDir(w.A).removeRecursively());
    ASSERT_TRUE(QDir(w.C).removeRecursively());

    // Back to a lost folder: an error box, the position on the failed entry, the list where it was.
    w.click(control<QToolButton>(*w.form, "ToolButton0"));
    EXPECT_EQ(w.prompts.texts.size(), 1);
    EXPECT_EQ(w.index(0), 1);
    EXPECT_EQ(w.list->Root(), w.B);

    // A tab whose folder is lost is selected silently, and records the next visit.
    w.prompts.clear();
    control<QTabBar>(*w.form, "TabControl1")->setCurrentIndex(1);
    EXPECT_TRUE(w.prompts.texts.isEmpty());
    EXPECT_EQ(w.list->Root(), w.B);
    w.visit(w.D);
    // The lost folder C stays in the history and the index stays on it, so D is appended behind it
    // and not in its place.
    EXPECT_EQ(w.history(1), QStringList({ w.home, w.C, w.D }));
    EXPECT_EQ(w.history(0), QStringList({ w.home, w.A, w.B }));
}

TEST(MainWindowTabs, SegmentsHoverAndOpenTheirLevel)
{
    Window w;
    const QString deep = w.tree.folder("A/sub/deep");
    w.visit(deep);
    // The tag of "sub/" depends on how deep the temporary tree lies, so it is searched for by
    // text. Segments before the last end in a slash.
    int tag = -1;
    for (int k = 0; k < PathBar::SegmentCount; ++k)
        if (w.segment(k)->text() == "sub/")
            tag = k;
    // At least one segment has to come before it, otherwise the hover check could not show that
    // the colour spreads to the left.
    ASSERT_GT(tag, 0);

    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(w.segment(tag), &enter);
    // Hovering a segment colours it and all those before it, which together spell the path that a
    // click opens. Those after it must keep their colour.
    for (int k = 0; k < PathBar::SegmentCount; ++k)
        EXPECT_EQ(w.segment(k)->palette().color(QPalette::WindowText) == QColor(Qt::red), k <= tag) << k;

    QTest::mouseClick(w.segment(tag), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(w.list->Root(), w.tree.path("A/sub"));
    EXPECT_EQ(w.history(0).last(), w.tree.path("A/sub"));
    // Home, the deep folder and A/sub: opening a level through the bar counts as a visit.
    EXPECT_EQ(w.history(0).size(), 3);

    // A level that no longer opens: an error box and nothing else changes.
    w.visit(deep);
    ASSERT_TRUE(QDir(w.tree.path("A/sub")).removeRecursively());
    const QStringList before = w.history(0);
    QTest::mouseClick(w.segment(tag), Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(w.prompts.texts.size(), 1);
    EXPECT_EQ(w.history(0), before);
    EXPECT_EQ(w.list->Root(), deep);
}

TEST(MainWindowTabs, KeysReachTheSameCommands)
{
    Window w;
    w.visit(w.A);
    w.visit(w.B);
    // The window has to be active and the view has to hold the focus before any key is sent, or
    // shortcuts might not be delivered.
    QApplication::setActiveWindow(w.form.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.form.get()));
    QWidget *focus = w.list->currentView();
    focus->setFocus();

    struct Case
    {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int tab;
        QString root;
    };
    // Each case starts where the one before it ended. Ctrl+Shift+Tab on tab 0 wraps round to tab 5
    // and Ctrl+Tab on tab 5 wraps back to 0. Both Tab and Backtab are tried with Shift, since
    // either code can arrive for that key. Digits count from one, so Ctrl+3 selects tab 2.
    const Case cases[] = {
        { Qt::Key_Left, Qt::AltModifier, 0, w.A },
        { Qt::Key_Right, Qt::AltModifier, 0, w.B },
        { Qt::Key_Up, Qt::AltModifier, 0, w.tree.root() },
        { Qt::Key_Tab, Qt::ControlModifier, 1, w.home },
        { Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier, 0, w.tree.root() },
        { Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 5, w.home },
        { Qt::Key_Tab, Qt::ControlModifier, 0, w.tree.root() },
        { Qt::Key_3, Qt::ControlModifier, 2, w.home },
        { Qt::Key_1, Qt::ControlModifier, 0, w.tree.root() },
        { Qt::Key_6, Qt::ControlModifier, 5, w.home },
    };
    for (const Case &c : cases) {
        QTest::keyClick(focus, c.key, c.mods);
        EXPECT_EQ(w.form->currentTab(), c.tab) << QKeySequence(c.key | c.mods).toString().toStdString();
        EXPECT_EQ(w.list->Root(), c.root) << QKeySequence(c.key | c.mods).toString().toStdString();
    }
    // Alt+Left and Alt+Right only moved the index from 2 to 1 and back. Alt+Up then opened the
    // parent at the end of the history, so nothing was cut.
    EXPECT_EQ(w.history(0), QStringList({ w.home, w.A, w.B, w.tree.root() }));
}

TEST(MainWindowTabs, DropOnATabAsksMoveOrCopyForItsFolder)
{
    Window w;
    control<QTabBar>(*w.form, "TabControl1")->setCurrentIndex(1);
    w.visit(w.A);
    control<QTabBar>(*w.form, "TabControl1")->setCurrentIndex(2);
    w.visit("/");
    w.click(control<QToolButton>(*w.form, "btnBack")); // the computer: not a directory
    control<QTabBar>(*w.form, "TabControl1")->setCurrentIndex(3);
    w.visit(w.C);
    control<QTabBar>(*w.form, "TabControl1")->setCurrentIndex(0);
    w.visit(w.B);
    // Tab 3 is already at C when C is removed, which makes it a tab whose folder no longer exists.
    ASSERT_TRUE(QDir(w.C).removeRecursively());

    QTabBar *tabs = control<QTabBar>(*w.form, "TabControl1");
    struct Case
    {
        QPoint at;
        bool asked;
    };
    // Tab 1 is at an existing folder, tab 2 at the computer, tab 3 at the removed folder, and the
    // last point lies 20 pixels to the right of the last tab. Only the first can receive files, so
    // only there is the question asked.
    const Case cases[] = {
        { tabs->tabRect(1).center(), true },
        { tabs->tabRect(2).center(), false },
        { tabs->tabRect(3).center(), false },
        { QPoint(tabs->tabRect(5).right() + 20, tabs->height() / 2), false },
    };
    for (const Case &c : cases) {
        w.prompts.clear();
        MainWindowDrops::dropOnTab(*w.form, c.at);
        EXPECT_EQ(!w.prompts.texts.isEmpty(), c.asked) << c.at.x();
        if (c.asked) {
            EXPECT_EQ(w.prompts.texts.first(), "请选择移动还是复制，移动点击是，复制点击否");
            EXPECT_EQ(w.prompts.captions.first(), "是要移动（剪切-粘贴）吗？");
        }
        // A drop uses the folder of the tab under the pointer without selecting that tab, so the
        // list stays at B.
        EXPECT_EQ(w.form->currentTab(), 0);
        EXPECT_EQ(w.list->Root(), w.B);
    }

    // Only drags from the file list are taken.
    EXPECT_TRUE(MainWindowDrops::acceptsTabDrop(*w.form, w.list->currentView()));
    EXPECT_TRUE(MainWindowDrops::acceptsTabDrop(*w.form, w.list));
    EXPECT_FALSE(MainWindowDrops::acceptsTabDrop(*w.form, tabs));
    // Qt reports no source widget for a drag that comes from another program, so null stands for
    // that case.
    EXPECT_FALSE(MainWindowDrops::acceptsTabDrop(*w.form, nullptr));
}

TEST(MainWindowTabs, DropOnATabMovesOrCopiesTheSelectionIntoItsFolder)
{
    struct Case
    {
        UserPrompts::Answer answer;
        bool arrives;
        bool stays;
    };
    // Yes moves, so the item arrives and its source goes. No copies, so both exist afterwards.
    // Cancel does neither.
    const Case cases[] = {
        { UserPrompts::Answer::Yes, true, false },
        { UserPrompts::Answer::No, true, true },
        { UserPrompts::Answer::Cancel, false, true },
    };
    for (const Case &c : cases) {
        // A new window and tree for each answer, so an item moved or copied in one case can't
        // satisfy the checks of the next.
        Window w;
        control<QTabBar>(*w.form, "TabControl1")->setCurrentIndex(1);
        w.visit(w.A);
        control<QTabBar>(*w.form, "TabControl1")->setCurrentIndex(0);
        w.visit(w.B);
        const QString item = w.tree.file("B/item.txt", "dropped");
        const QString marker = w.tree.file("B/marker.txt", "after");
        // The files were made after B had been listed, so the list is read again before rows are
        // looked up in it.
        w.list->Reload();
        ASSERT_TRUE(waitLoaded(*w.list));
        for (int row = 0; row < w.list->count(); ++row)
            w.list->selectRow(row, w.list->FolderAt(row)->ParsingName() == item);
        ASSERT_EQ(w.list->selectedRows().size(), 1u);

        // The answer has to be queued before the drop, because the question is asked during that
        // call.
        w.prompts.answerNext(c.answer);
        MainWindowDrops::dropOnTab(*w.form, control<QTabBar>(*w.form, "TabControl1")->tabRect(1).center());
        ASSERT_EQ(w.prompts.texts.size(), 1);
        if (c.arrives) {
            // The transfer may finish after the drop returns, so the target is waited for first
            // and then the state of the source.
            QTRY_VERIFY(QFileInfo::exists(w.A + "/item.txt"));
            QTRY_COMPARE(QFileInfo::exists(item), c.stays);
            // The items went through the clipboard.
            EXPECT_TRUE(ClipboardStore::instance().snapshot().text.contains("item.txt"));
        } else {
            // A copy dropped after the cancelled one arrives: had the first started anything,
            // it would have been before.
            for (int row = 0; row < w.list->count(); ++row)
                w.list->selectRow(row, w.list->FolderAt(row)->ParsingName() == marker);
            w.prompts.answerNext(UserPrompts::Answer::No);
            MainWindowDrops::dropOnTab(*w.form, control<QTabBar>(*w.form, "TabControl1")->tabRect(1).center());
            QTRY_VERIFY(QFileInfo::exists(w.A + "/marker.txt"));
            EXPECT_FALSE(QFileInfo::exists(w.A + "/item.txt"));
            EXPECT_TRUE(QFileInfo::exists(item));
        }
        EXPECT_EQ(w.form->currentTab(), 0);
        EXPECT_EQ(w.list->Root(), w.B);
    }
}

TEST(MainWindowTabs, DeepFoldersStillFillTheBarAndTheCaption)
{
    Window w;
    QString relative = "x";
    // Gives x/level0 up to level29, which is 31 folders below the temporary root.
    for (int i = 0; i < 30; ++i)
        relative += QStringLiteral("/level%1").arg(i);
    const QString deep = w.tree.folder(relative);
    w.visit(deep);
    EXPECT_EQ(control<PathBar>(*w.form, "PathBar")->shownPath(), deep);
    // When the levels don't all fit, the deepest folder still has to be in the last segment. It
    // carries no slash, as it is the end of the path.
    EXPECT_EQ(w.segment(PathBar::SegmentCount - 1)->text(), "level29");
    EXPECT_TRUE(w.caption(0).endsWith("level29")) << w.caption(0).toStdString();
    EXPECT_TRUE(w.caption(0).contains("...")) << w.caption(0).toStdString();
    EXPECT_EQ(w.history(0).last(), deep);
    w.expectNextVisitRecorded();
}

TEST(MainWindowTabs, TabWidthFollowsTheListAndCaptionsKeepTheirText)
{
    Window w;
    const QString deep = w.tree.folder("one/two/three/four/five/six/seven");
    w.visit(deep);
    // TabWidth and captionRoom belong to TTabControl and not to QTabBar, so the control is cast
    // and checked before use.
    auto *tabs = qobject_cast<TTabControl *>(control<QTabBar>(*w.form, "TabControl1"));
    ASSERT_NE(tabs, nullptr);
    // The tabs take their width from the list, which settles only once the layout has run, so the
    // value is waited for.
    QTRY_COMPARE(tabs->TabWidth(), TabWidthForListWidth(w.list->width()));
    for (int t = 0; t < TabHistory::TabCount; ++t)
        EXPECT_EQ(tabs->tabRect(t).width(), tabs->TabWidth()) << t;
    const QString before = w.caption(0);
    EXPECT_TRUE(before.endsWith("/seven")) << before.toStdString();
    // The caption has to fit the room inside the tab, which is less than the tab's full width.
    EXPECT_LE(tabs->fontMetrics().horizontalAdvance(before), tabs->captionRoom()) << before.toStdString();
    EXPECT_LT(tabs->captionRoom(), tabs->TabWidth());

    const int oldWidth = tabs->TabWidth();
    w.form->resize(w.form->width() + 300, w.form->height());
    QTRY_COMPARE(tabs->TabWidth(), TabWidthForListWidth(w.list->width()));
    EXPECT_GT(tabs->TabWidth(), oldWidth);
    EXPECT_EQ(tabs->tabRect(5).width(), tabs->TabWidth());
    // Widening the window gives the tabs more room, but a caption already set keeps its shortened
    // text.
    EXPECT_EQ(w.caption(0), before);
}

TEST(MainWindowTabs, StartCaptionsFitTheWindowOnceItIsShown)
{
    // Declared before the window for the same reason as the settings text: the stored path must
    // exist when the window reads it at start.
    TempTree stored;
    const QString deep = stored.folder("甲/乙/丙/丁/戊/己/庚/辛/最后一层");
    Window w("[path]\n0=" + stored.path("gone").toUtf8() + "\n1=" + deep.toUtf8() + "\n");
    // Only the lost folder of tab 0 is reported, once. That tab falls back to the start folder and
    // the lost path is not kept in its history.
    ASSERT_EQ(w.prompts.texts, QStringList({ "上次保存的目录不存在！" }));
    auto *tabs = qobject_cast<TTabControl *>(control<QTabBar>(*w.form, "TabControl1"));
    QTRY_COMPARE(tabs->TabWidth(), TabWidthForListWidth(w.list->width()));

    const QFontMetrics metrics(tabs->font());
    // Works out the caption from the tab's final room and font. A caption shortened for an earlier
    // width would differ, so this shows that it was made again after the window got its size.
    const QString expected = MinimizeName(deep, VolumeList::volumeRootOf(deep, VolumeList::current()),
        tabs->captionRoom(), [&](const QString &text) { return metrics.horizontalAdvance(text); });
    QTRY_COMPARE(w.caption(1), expected);
    EXPECT_TRUE(expected.endsWith("/最后一层")) << expected.toStdString();
    // The fallback folder of tab 0 keeps its caption in full.
    EXPECT_EQ(w.caption(0), w.home);
    EXPECT_EQ(w.history(0), QStringList({ w.home }));
    EXPECT_EQ(w.history(1), QStringList({ deep }));
}

namespace {

// Looks for one clearly red pixel: (200, 60, 60) counts, while a pale edge pixel such as (255,
// 128, 128) does not. It stops at the first hit, and an empty area gives false.
bool hasRedInk(const QImage &image, const QRect &area)
{
    // The bottom and right of a QRect belong to the area, so both loops include them.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90)
                return true;
        }
    return false;
}

} // namespace

// Paints the hovered path bar and the shortened captions; with TARNWICK_SHOTS
// set to a folder the pictures are kept there for a person to look at.
TEST(MainWindowTabs, HoverPaintsRedUpToTheSegment)
{
    Window w;
    w.form->resize(1024, 800);
    const QString deep = w.tree.folder("工作/项目/二零二六/报告/最终版");
    w.visit(deep);
    // Gives tab 1 a shortened caption too, so the picture of the window shows more than one, then
    // returns to tab 0, whose path is to be hovered.
    control<QTabBar>(*w.form, "TabControl1")->setCurrentIndex(1);
    w.visit(w.tree.folder("照片/2026/夏天/海边"));
    control<QTabBar>(*w.form, "TabControl1")->setCurrentIndex(0);
    PathBar *bar = control<PathBar>(*w.form, "PathBar");
    int tag = -1;
    for (int k = 0; k < PathBar::SegmentCount; ++k)
        if (w.segment(k)->text() == "二零二六/")
            tag = k;
    ASSERT_GT(tag, 0);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(w.segment(tag), &enter);

    // The segments are measured and painted below, so the layout has to have settled after the
    // resize.
    QTRY_COMPARE(control<QTabBar>(*w.form, "TabControl1")->tabRect(5).width(), TabWidthForListWidth(w.list->width()));
    const QImage image = bar->grab().toImage();
    // Segments are placed relative to Panel10, while the picture is of the whole bar, so the
    // panel's position is added.
    auto areaOf
        = [&](int k) { return w.segment(k)->geometry().translated(control<QWidget>(*w.form, "Panel10")->pos()); };
    // Goes one segment past the hovered one, which must show no red. That segment exists because
    // two more folders follow in the path.
    for (int k = 0; k <= tag + 1; ++k)
        EXPECT_EQ(hasRedInk(image, areaOf(k)), k <= tag) << k;

    const QString shots = qEnvironmentVariable("TARNWICK_SHOTS");
    if (!shots.isEmpty()) {
        image.save(shots + "/pathbar_hover.png");
        w.form->grab().save(shots + "/window_tabs.png");
    }
}

TEST(MainWindowTabs, ALongPathNeitherWidensTheWindowNorKeepsItWide)
{
    Window w("[mainform]\nwidth=900\nHeight=700\n");
    QString relative = "x";
    for (int level = 0; level < 14; ++level)
        relative += QStringLiteral("/第%1层_a_rather_long_folder_name").arg(level);
    w.visit(w.tree.folder(relative));
    // Lets pending layout requests run, so that a bar wanting more room would have widened the
    // window by now.
    QCoreApplication::processEvents();
    EXPECT_EQ(w.form->frameGeometry().width(), 900);
    // The minimum has to stay under 700, or the resize to that width below could not take effect.
    EXPECT_LT(w.form->minimumSizeHint().width(), 700);
    const QLabel *last = w.segment(PathBar::SegmentCount - 1);
    EXPECT_LE(last->geometry().right(), control<QWidget>(*w.form, "Panel10")->width());

    // The window can still be made narrower, and the tabs follow.
    w.form->resize(w.form->width() - 200, w.form->height());
    QTRY_COMPARE(w.form->frameGeometry().width(), 700);
    auto *tabs = qobject_cast<TTabControl *>(control<QTabBar>(*w.form, "TabControl1"));
    QTRY_COMPARE(tabs->TabWidth(), TabWidthForListWidth(w.list->width()));
    // Closing writes the size to the settings, so the file is read only after this.
    w.form->close();
    EXPECT_EQ(IniFile(w.settingsFile("conf.ini")).readInteger("mainform", "width", 0), 700);
}

TEST(MainWindowTabs, CaptionsTooWideForTheirTabAreElidedNotCut)
{
    Window w;
    auto *tabs = qobject_cast<TTabControl *>(control<QTabBar>(*w.form, "TabControl1"));
    QTRY_VERIFY(tabs->TabWidth() > 0);
    // Each is one folder name that is wider than a tab by itself, so leaving out folders in the
    // middle of the path is not enough and the name has to be shortened too.
    const QString names[] = {
        QStringLiteral("一个名字非常非常长的文件夹，长得放不进标签页里，无论标签页多宽都放不下"),
        QStringLiteral("a_single_folder_name_that_is_far_too_long_for_any_tab_of_this_window_1234567890"),
    };
    for (const QString &name : names) {
        w.visit(w.tree.folder(name));
        const QString caption = w.caption(0);
        EXPECT_LE(tabs->fontMetrics().horizontalAdvance(caption), tabs->captionRoom()) << caption.toStdString();
        // U+2026 is the single ellipsis character. With the last two characters of the name still
        // present, the cut lies before the end and not at the tab's edge.
        EXPECT_TRUE(caption.contains(QChar(0x2026))) << caption.toStdString();
        EXPECT_TRUE(caption.endsWith(name.right(2))) << caption.toStdString();
    }
}

TEST(MainWindowTabs, OpenFromTheMenuOfAFolderShowsItInTheCurrentTab)
{
    Window w;
    RecordingLauncher launcher;
    control<QTabBar>(*w.form, "TabControl1")->setCurrentIndex(3);
    w.visit(w.tree.root());
    // Made after the root was listed, so the list is read again to have a row for it.
    const QString file = w.tree.file("read me.txt", "x");
    w.list->Reload();
    ASSERT_TRUE(waitLoaded(*w.list));
    // Stands in for a person at the menu: it picks the action whose data is "open" and returns
    // null when the menu has none.
    setShellMenuChooser([](QMenu &menu, const QPoint &) -> QAction * {
        for (QAction *action : menu.actions())
            if (action->data().toString() == QLatin1String("open"))
                return action;
        return nullptr;
    });
    // Selects exactly the rows of the given paths and asks for the context menu over the first of
    // them. At least one path must be in the list, since the position comes from that row.
    auto openFromMenu = [&](const QStringList &paths) {
        int first = -1;
        for (int row = 0; row < w.list->count(); ++row) {
            const bool chosen = paths.contains(w.list->FolderAt(row)->ParsingName());
            w.list->selectRow(row, chosen);
            if (chosen && first < 0)
                first = row;
        }
        QWidget *viewport = w.list->currentView()->viewport();
        const QPoint at = w.list->currentView()->visualRect(w.list->model()->index(first, 0)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        // The event is delivered before the call returns, so the results are checked straight
        // after it without waiting.
        QApplication::sendEvent(viewport, &event);
    };
    openFromMenu({ w.C });
    EXPECT_EQ(w.list->Root(), w.C);
    // The folder is opened in tab 3, which is current, and recorded there, and no program is
    // started for it.
    EXPECT_EQ(w.form->tabHistory().current(3), w.C);
    EXPECT_TRUE(launcher.calls.empty());

    // With a file among them the file opens in its program and the folder here.
    w.visit(w.tree.root());
    // A mixed selection is split: the launcher gets one call, for the file, and D is shown in the
    // list.
    openFromMenu({ file, w.D });
    EXPECT_EQ(w.list->Root(), w.D);
    EXPECT_EQ(
        launcher.calls, (std::vector<RecordingLauncher::Call> { { RecordingLauncher::Kind::OpenFile, file, {} } }));
    // The chooser is shared by the process, so it is cleared here and menus in later tests don't
    // pick "open" by themselves.
    setShellMenuChooser({});
}
