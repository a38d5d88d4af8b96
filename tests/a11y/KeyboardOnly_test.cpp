// A day's errand with the keyboard alone: every key goes to whatever has the focus, as
// it would for a user without a mouse.
#include "FakePrompts.h"
#include "ListLoad.h"
#include "MainWindowFixture.h"
#include "RecordingLauncher.h"

#include "tarnwick/FileListExportWindow.h"
#include "tarnwick/PreviewWindow.h"
#include "viewer/MappedTextView.h"
#include "viewer/PreViewer.h"
#include "vindle/SearchWindow.h"
#include "widgets/CategoryButtons.h"
#include "widgets/TButtonGroup.h"
#include "widgets/TShellListView.h"

#include "core/index/IndexFormat.h"
#include "core/settings/AppPaths.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A key to the focused widget; false when nothing has the focus.
bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    QTest::keyClick(focus, Qt::Key(key), modifiers);
    return true;
}

// Text as an input method gives it: one key event per character, Chinese ones too.
bool type(const QString &text)
{
    for (const QChar c : text) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            return false;
        if (c.unicode() < 0x80)
            QTest::keyClick(focus, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    return true;
}

QString focusName()
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return QStringLiteral("(none)");
    return focus->objectName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className()) : focus->objectName();
}

// Whether window becomes the one with the keys. Not isActiveWindow(): a tool window says it is
// active whenever the window it belongs to is.
bool becomesActive(QWidget *window)
{
    return QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, 10000);
}

// The row the keyboard is on in the list, by name: Home, then Down until it is there.
bool walkTo(TShellListView &list, const QString &name)
{
    if (!press(Qt::Key_Home))
        return false;
    for (int i = 0; i <= list.count(); ++i) {
        TShellFolder *item = list.SelectedShellItem();
        if (item && item->ParsingName().section('/', -1) == name)
            return true;
        press(Qt::Key_Down);
    }
    return false;
}

// Keys as a keyboard gives them, through the X server to the window with the focus.
bool xKeys(const QString &keys)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), QStringList { QStringLiteral("key") } + keys.split(' '));
    return QTest::qWaitFor([&] { return tool.state() == QProcess::NotRunning; }, 30000) && tool.exitCode() == 0;
}

class KeyboardOnly : public ::testing::Test
{
protected:
    void SetUp() override
    {
        volume = machine.machine.folder("volumes/0");
        source = machine.machine.folder("volumes/0/源 文件夹");
        target = machine.machine.folder("volumes/0/目标");
        machine.machine.file("volumes/0/源 文件夹/年度报告 2024.txt", "第一季度\n第二季度\n");
        machine.machine.file("volumes/0/源 文件夹/别的.txt", "x");
    }

    MainWindowFixture machine;
    FakePrompts prompts;
    RecordingLauncher launcher;
    QString volume, source, target;
};

TEST_F(KeyboardOnly, GoCopyPastePreviewAndSearch)
{
    MainWindow &form = machine.start();
    PreviewWindow preview;
    form.setPreviewWindow(&preview);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    auto *list = control<TShellListView>(form, "ShellListView1");
    ASSERT_TRUE(waitLoaded(*list));
    // The search button shows once the first index is written.
    QToolButton *search = control<QToolButton>(form, "ToolButton10");
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->isVisible(); }, 20000));

    // Go to a folder: the path as text, then Return.
    ASSERT_TRUE(press(Qt::Key_L, Qt::ControlModifier));
    ASSERT_EQ(focusName(), "PathEdit");
    ASSERT_TRUE(type(source));
    ASSERT_TRUE(press(Qt::Key_Return));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->Root() == source; }, 10000)) << list->Root().toStdString();
    ASSERT_TRUE(waitLoaded(*list));
    // Back in the list, on the file, copied.
    EXPECT_EQ(QApplication::focusWidget(), list->currentView());
    ASSERT_TRUE(walkTo(*list, "年度报告 2024.txt"));
    ASSERT_TRUE(press(Qt::Key_C, Qt::ControlModifier));

    // Elsewhere, pasted: the path bar's segments by keys, then the list.
    ASSERT_TRUE(press(Qt::Key_L, Qt::ControlModifier));
    ASSERT_TRUE(type(target));
    ASSERT_TRUE(press(Qt::Key_Return));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->Root() == target; }, 10000));
    ASSERT_TRUE(waitLoaded(*list));
    ASSERT_TRUE(press(Qt::Key_V, Qt::ControlModifier));
    const QString copy = target + "/年度报告 2024.txt";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFile::exists(copy) && rowNamed(*list, "年度报告 2024.txt") >= 0; }, 20000));
    EXPECT_EQ(prompts.texts.join('|').toStdString(), "");

    // Previewed: F3 shows the file the keyboard is on.
    ASSERT_TRUE(walkTo(*list, "年度报告 2024.txt"));
    ASSERT_TRUE(press(Qt::Key_F3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.isVisible(); }));
    auto *viewer = preview.findChild<PreViewer *>(QStringLiteral("PreViewer"));
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->fileName(), copy);

    // Searched for in vindle: Ctrl+F starts it (here: this process's own search window).
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    launcher.calls.clear();
    ASSERT_TRUE(press(Qt::Key_F, Qt::ControlModifier));
    ASSERT_EQ(launcher.calls.size(), 1u);
    EXPECT_EQ(launcher.calls.front().kind, RecordingLauncher::Kind::StartProgram);
    EXPECT_TRUE(launcher.calls.front().path.endsWith("/vindle"));
    // The run Ctrl+F started writes the pasted copy into the index.
    const QString index
        = machine.indexFolder + '/' + QString(volume).replace('%', "%25").replace('/', "%2F") + ".fileslist";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            QFile file(index);
            return file.open(QIODevice::ReadOnly) && file.readAll().contains(QFile::encodeName(target + "//"));
        },
        20000));
    SearchWindow vindle([] { return MainWindowFixture::volumes(); });
    vindle.show();
    vindle.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&vindle));
    ASSERT_EQ(focusName(), "Edit1");
    QSignalSpy ended(&vindle, &SearchWindow::searchEnded);
    ASSERT_TRUE(type("年度报告"));
    ASSERT_TRUE(press(Qt::Key_Return));
    ASSERT_TRUE(ended.wait(20000));
    const QAbstractItemModel *results = vindle.findChild<QTableView *>(QStringLiteral("ListView1"))->model();
    QStringList found;
    for (int row = 0; row < results->rowCount(); ++row)
        found << results->index(row, 1).data().toString() + results->index(row, 0).data().toString();
    found.sort();
    EXPECT_EQ(found.join('|').toStdString(),
        QStringList({ source + "/年度报告 2024.txt", target + "/年度报告 2024.txt" }).join('|').toStdString());
}

// Tab and Shift+Tab go through the main window as it is seen, each stop showing where it is.
TEST_F(KeyboardOnly, TabGoesThroughTheWindowInTheOrderItIsSeen)
{
    MainWindow &form = machine.start();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    control<TButtonGroup>(form, "ButtonGroup1")->addPath(source);
    auto *list = control<TShellListView>(form, "ShellListView1");
    ASSERT_TRUE(shownAndLoaded(*list, source));
    QToolButton *search = control<QToolButton>(form, "ToolButton10");
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->isVisible(); }, 20000));
    control<CategoryButtons>(form, "CategoryButtons1")->setFocus(Qt::TabFocusReason);

    // Round the window once each way.
    QStringList forward { focusName() };
    for (int i = 0; i < 40; ++i) {
        press(Qt::Key_Tab);
        if (focusName() == forward.front())
            break;
        forward << focusName();
    }
    QStringList backward;
    for (int i = 0; i < 40; ++i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        backward.prepend(focusName());
        if (focusName() == forward.front())
            break;
    }
    // The hidden path field is passed over; of the path bar's segments only the folder shown takes Tab.
    const QString last = QStringLiteral("Label%1").arg(2 + source.count('/'));
    EXPECT_EQ(forward.join(' ').toStdString(),
        QStringList({ "CategoryButtons1", "CategoryButtons2", "ToolButton0", "ToolButton1", "btnBack", "btnLargeIcons",
                        "btnSmallIcons", "btnList", "btnReport", "ToolButton4", "ToolButton5", "ToolButton6",
                        "ToolButton7", "ToolButton9", "ToolButton10", "ToolButton11", "Button1", last, "TabControl1",
                        "QTableView", "ButtonGroup1" })
            .join(' ')
            .toStdString());
    EXPECT_EQ(backward.join(' ').toStdString(), forward.join(' ').toStdString());
}

// Keys typed faster than a screen reader speaks them, then Enter: with a reader that holds
// each key until it has spoken it, Enter must not overtake the letters before it.
TEST_F(KeyboardOnly, EnterAfterFastTypingSearchesTheWholeText)
{
    ASSERT_TRUE(SaveIndexFile(IndexFilePath(machine.indexFolder, volume),
        QFile::encodeName(volume + "//rea.bin/readme.txt/read.me/\n" + source + "//reader/\n")));
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"),
        { QStringLiteral(TARNWICK_A11Y_DIR "/atspi_client.py"), QStringLiteral("keys"), QStringLiteral("0.05") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.canReadLine() || reader.state() == QProcess::NotRunning; }, 30000));
    ASSERT_EQ(reader.readLine().trimmed().toStdString(), "ready");

    SearchWindow vindle([] { return MainWindowFixture::volumes(); });
    vindle.show();
    vindle.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&vindle));
    auto *field = vindle.findChild<QLineEdit *>(QStringLiteral("Edit1"));
    ASSERT_TRUE(field);
    ASSERT_TRUE(field->hasFocus());
    QSignalSpy ended(&vindle, &SearchWindow::searchEnded);
    // Real key presses through the X server, 12 ms apart, as a paste-typing tool sends them.
    QProcess keys;
    keys.start(QStringLiteral("sh"),
        { QStringLiteral("-c"), QStringLiteral("xdotool type --delay 12 readme.txt && xdotool key Return") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return keys.state() == QProcess::NotRunning; }, 30000));
    ASSERT_EQ(keys.exitCode(), 0) << keys.readAllStandardError().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->text() == "readme.txt" && !ended.isEmpty(); }, 20000))
        << field->text().toStdString();
    // The one search ran over the whole text, and found only what it names.
    QTest::qWait(500);
    EXPECT_EQ(field->text().toStdString(), "readme.txt");
    const QAbstractItemModel *results = vindle.findChild<QTableView *>(QStringLiteral("ListView1"))->model();
    QStringList found;
    for (int row = 0; row < results->rowCount(); ++row)
        found << results->index(row, 0).data().toString();
    EXPECT_EQ(found.join('|').toStdString(), "readme.txt");
    reader.closeWriteChannel();
    if (!reader.waitForFinished(10000))
        reader.kill();
}

// A window a key opens takes the keys, and gives them back to the one it came from as it
// closes; a dialog of 文件列表 gives them back to 文件列表, whichever window the desktop
// focused as it closed. F3 with the preview open shows the file the keyboard went to.
TEST_F(KeyboardOnly, WindowsOpenedByKeysTakeTheKeysAndGiveThemBack)
{
    MainWindow &form = machine.start();
    PreviewWindow preview;
    form.setPreviewWindow(&preview);
    form.activateWindow();
    ASSERT_TRUE(becomesActive(&form));
    auto *list = control<TShellListView>(form, "ShellListView1");
    ASSERT_TRUE(shownAndLoaded(*list, source));
    list->currentView()->setFocus();

    // 文件列表 by Ctrl+E, its chooser and save dialog, Escape.
    ASSERT_TRUE(press(Qt::Key_E, Qt::ControlModifier));
    auto *lists = form.findChild<FileListExportWindow *>();
    ASSERT_TRUE(lists);
    ASSERT_TRUE(becomesActive(lists));
    // What a desktop does as a dialog closes: it may give the focus to the main window.
    const auto closesToMain = [&](QWidget *) {
        form.activateWindow();
        EXPECT_TRUE(becomesActive(&form));
        return QString();
    };
    lists->setFolderChooser(closesToMain);
    lists->setSaveFileChooser(closesToMain);
    for (const char *name : { "Button1", "Button3" }) {
        auto *button = lists->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_TRUE(button);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(press(Qt::Key_Space));
        EXPECT_TRUE(becomesActive(lists)) << name;
        EXPECT_EQ(QApplication::focusWidget(), button) << name << " " << focusName().toStdString();
    }
    ASSERT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(lists->isVisible());
    EXPECT_TRUE(becomesActive(&form));

    // The preview by F3: it shows the file and takes the keys; F3 there comes back; Down and F3
    // again show the next file in the open preview; Escape closes it.
    list->currentView()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->currentView()->hasFocus(); })) << focusName().toStdString();
    ASSERT_TRUE(walkTo(*list, "别的.txt"));
    ASSERT_TRUE(press(Qt::Key_F3));
    ASSERT_TRUE(becomesActive(&preview));
    auto *viewer = preview.findChild<PreViewer *>(QStringLiteral("PreViewer"));
    EXPECT_EQ(viewer->fileName(), source + "/别的.txt");
    // The keys read the file at once.
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget *>(viewer->textView())) << focusName().toStdString();
    ASSERT_TRUE(press(Qt::Key_F3));
    ASSERT_TRUE(becomesActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), list->currentView());
    ASSERT_TRUE(walkTo(*list, "年度报告 2024.txt"));
    ASSERT_TRUE(press(Qt::Key_F3));
    EXPECT_TRUE(preview.isVisible());
    EXPECT_TRUE(becomesActive(&preview));
    EXPECT_EQ(viewer->fileName(), source + "/年度报告 2024.txt");
    ASSERT_TRUE(press(Qt::Key_Escape));
    EXPECT_FALSE(preview.isVisible());
    EXPECT_TRUE(becomesActive(&form));
}

// The keys for the next and the previous tab, as an X keyboard sends them: Shift makes its
// Tab a Backtab, which a second binding made two matches of (and so none).
TEST_F(KeyboardOnly, TabKeysFromTheKeyboardGoToTheNextAndPreviousTab)
{
    MainWindow &form = machine.start();
    form.activateWindow();
    ASSERT_TRUE(becomesActive(&form));
    auto *list = control<TShellListView>(form, "ShellListView1");
    ASSERT_TRUE(waitLoaded(*list));
    list->currentView()->setFocus();
    auto *tabs = control<QTabBar>(form, "TabControl1");
    const struct
    {
        const char *keys;
        int tab;
    } cases[] = {
        { "ctrl+Tab", 1 },
        { "ctrl+shift+Tab", 0 },
        { "ctrl+shift+Tab", 5 },
        { "ctrl+Page_Up", 4 },
        { "ctrl+Page_Down", 5 },
        { "ctrl+Page_Down", 0 },
        { "ctrl+Tab", 1 },
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(xKeys(QString::fromLatin1(c.keys))) << c.keys;
        EXPECT_TRUE(QTest::qWaitFor([&] { return tabs->currentIndex() == c.tab; }, 5000))
            << c.keys << " gave tab " << tabs->currentIndex();
    }
}

} // namespace

// The main window's keys belong to it: typed in 文件列表 or the preview they must not change
// its tab, make a folder in it or add its folder to the quick-launch bar behind the user's back.
TEST_F(KeyboardOnly, TheMainWindowsKeysDoNothingInItsOtherWindows)
{
    MainWindow &form = machine.start();
    PreviewWindow preview;
    form.setPreviewWindow(&preview);
    form.activateWindow();
    ASSERT_TRUE(becomesActive(&form));
    auto *list = control<TShellListView>(form, "ShellListView1");
    ASSERT_TRUE(shownAndLoaded(*list, source));
    auto *tabs = control<QTabBar>(form, "TabControl1");
    int fired = 0;
    QStringList keys;
    for (QShortcut *shortcut : form.findChildren<QShortcut *>(QString(), Qt::FindDirectChildrenOnly)) {
        keys << shortcut->key().toString();
        QObject::connect(shortcut, &QShortcut::activated, &form, [&fired] { ++fired; });
    }
    ASSERT_TRUE(keys.contains("Ctrl+Tab") && keys.contains("Ctrl+Shift+N")) << keys.join(' ').toStdString();

    list->currentView()->setFocus();
    ASSERT_TRUE(walkTo(*list, "别的.txt"));
    const int rows = list->count();
    ASSERT_TRUE(press(Qt::Key_E, Qt::ControlModifier));
    auto *lists = form.findChild<FileListExportWindow *>();
    ASSERT_TRUE(lists);
    ASSERT_TRUE(becomesActive(lists));
    for (QWidget *window : { static_cast<QWidget *>(lists), static_cast<QWidget *>(&preview) }) {
        if (window == &preview) {
            lists->close();
            form.activateWindow();
            ASSERT_TRUE(becomesActive(&form));
            list->currentView()->setFocus();
            ASSERT_TRUE(press(Qt::Key_F3));
            ASSERT_TRUE(becomesActive(&preview));
        }
        fired = 0; // Ctrl+E and F3 themselves
        for (const QString &key : keys) {
            // The preview's own F3 goes back to the list.
            if (window == &preview && key == "F3")
                continue;
            const QKeySequence sequence(key);
            ASSERT_TRUE(becomesActive(window)) << key.toStdString();
            ASSERT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->window() == window)
                << key.toStdString() << " " << focusName().toStdString();
            ASSERT_TRUE(press(sequence[0].key(), sequence[0].keyboardModifiers())) << key.toStdString();
            QTest::qWait(20);
            ASSERT_EQ(fired, 0) << key.toStdString() << " in " << window->objectName().toStdString();
        }
        // Delete is the list's own key: it stays in the list.
        ASSERT_TRUE(press(Qt::Key_Delete));
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_EQ(list->count(), rows);
        EXPECT_FALSE(QFile::exists(source + "/新建文件夹"));
        EXPECT_TRUE(QFile::exists(source + "/别的.txt"));
    }
}
