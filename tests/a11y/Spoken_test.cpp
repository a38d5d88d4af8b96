// What a screen reader is told while its user works: the events it hears as the keyboard
// moves and things change, read through AT-SPI as Orca hears them.
#include "AtSpiClient.h"
#include "FakePrompts.h"
#include "ListLoad.h"
#include "MainWindowFixture.h"

#include "MediaFixtures.h"

#include "core/index/IndexFormat.h"
#include "tarnwick/FileListExportWindow.h"
#include "tarnwick/PreviewWindow.h"
#include "viewer/MappedTextView.h"
#include "viewer/PreViewer.h"
#include "vindle/SearchWindow.h"
#include "widgets/CategoryButtons.h"
#include "widgets/TShellListView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Node = AtSpiClient::Node;

const QString kFocused = QStringLiteral("object:state-changed:focused");
const QString kShowing = QStringLiteral("object:state-changed:showing");

// Text as an input method gives it, to the focused widget.
bool type(const QString &text)
{
    for (const QChar c : text) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            return false;
        QTest::sendKeyEvent(QTest::Click, focus, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    return true;
}

// A notification said with this text in it.
std::function<bool(const QJsonObject &)> told(const QString &part)
{
    return [part](const QJsonObject &e) {
        return e.value("type") == kShowing && e.value("role") == "notification" && e.value("detail1").toInt() == 1
            && e.value("name").toString().contains(part);
    };
}

// A key to the focused widget. While a screen reader listens, the application hands each key
// to it first and takes it back when it answers: the key arrives a moment later.
bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return false;
    QTest::keyClick(focus, Qt::Key(key), modifiers);
    return true;
}

// The last object that took the focus, as a screen reader heard of it.
QJsonObject lastFocus(const AtSpiClient::Listener &listener)
{
    QJsonObject last;
    for (const QJsonObject &event : listener.ofType(kFocused))
        if (event.value("detail1").toInt() == 1)
            last = event;
    return last;
}

class Spoken : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QIcon::setThemeName(QStringLiteral("Adwaita"));
        folder = machine.machine.folder("home/docs");
        machine.machine.folder("home/docs/sub");
        machine.machine.file("home/docs/readme.txt", "hello world");
        machine.machine.file("home/docs/blob.bin", QByteArray(3000, '\x01'));
        machine.machine.file("home/docs/报告 😀.txt", "报告");
    }

    MainWindow &start()
    {
        MainWindow &form = machine.start();
        list = control<TShellListView>(form, "ShellListView1");
        EXPECT_TRUE(waitLoaded(*list));
        form.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        return form;
    }

    MainWindowFixture machine;
    FakePrompts prompts;
    TShellListView *list = nullptr;
    AtSpiClient reader;
    QString folder;
};

// Each move in the list tells of the row the keyboard is on, by the name the row shows, from
// the view on screen, and the count the reader gives is the count of rows.
TEST_F(Spoken, TheListTellsOfTheRowTheKeyboardIsOn)
{
    start();
    ASSERT_TRUE(shownAndLoaded(*list, folder));
    for (const auto style :
        { TShellListView::ViewStyle::vsReport, TShellListView::ViewStyle::vsIcon, TShellListView::ViewStyle::vsList }) {
        SCOPED_TRACE(int(style));
        list->setViewStyle(style);
        list->currentView()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->currentView()->hasFocus(); }));
        AtSpiClient::Listener listener({ kFocused, "object:state-changed:selected" });
        ASSERT_TRUE(listener.live()) << listener.failure().toStdString();
        // From the last row to the first, so that the first is a move too.
        ASSERT_TRUE(press(Qt::Key_End));
        ASSERT_TRUE(press(Qt::Key_Home));
        for (int step = 0; step < list->count(); ++step) {
            if (step > 0) {
                // The large icons go in lines across; the other views top to bottom.
                ASSERT_TRUE(press(style == TShellListView::ViewStyle::vsIcon ? Qt::Key_Right : Qt::Key_Down));
            }
            // With a reader listening, keys reach the window once the reader has heard them.
            ASSERT_TRUE(QTest::qWaitFor([&] { return list->currentRow() == step; }));
            const int row = step;
            const QString shown = list->model()->index(row, 0).data().toString();
            ASSERT_TRUE(listener.waitFor([&](const QJsonObject &e) {
                return e.value("type") == kFocused && e.value("detail1").toInt() == 1 && e.value("name") == shown;
            })) << shown.toStdString()
                << "\n"
                << listener.log().toStdString();
            // What came after the row's own event must not take the reader elsewhere.
            QTest::qWait(200);
            const QJsonObject last = lastFocus(listener);
            EXPECT_EQ(last.value("name").toString().toStdString(), shown.toStdString()) << listener.log().toStdString();
            EXPECT_TRUE(last.value("states").toArray().contains(QStringLiteral("showing")));
            if (style == TShellListView::ViewStyle::vsReport) {
                EXPECT_EQ(last.value("role").toString(), "table cell");
                EXPECT_EQ(last.value("parent_role").toString(), "table");
                EXPECT_EQ(last.value("parent_rows").toInt(), list->count());
                EXPECT_EQ(last.value("parent_columns").toInt(), int(list->columns().size()));
            } else {
                EXPECT_EQ(last.value("role").toString(), "list item");
                EXPECT_EQ(last.value("parent_role").toString(), "list");
                EXPECT_EQ(last.value("parent_children").toInt(), list->count());
                EXPECT_EQ(last.value("index").toInt(), row);
            }
            for (const QJsonObject &e : listener.ofType(kFocused))
                EXPECT_TRUE(e.value("detail1").toInt() == 0 || e.value("states").toArray().contains("showing"))
                    << "focus from a view not shown: " << listener.log().toStdString();
            listener.clear();
        }
    }
}

// Tab into a panel: the reader hears the item the keyboard is on, not the panel alone.
TEST_F(Spoken, ThePanelTheKeyboardEntersSaysItsItem)
{
    MainWindow &form = start();
    auto *drives = control<CategoryButtons>(form, "CategoryButtons1");
    list->currentView()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->currentView()->hasFocus(); }));
    AtSpiClient::Listener listener({ kFocused });
    ASSERT_TRUE(listener.live()) << listener.failure().toStdString();
    drives->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(listener.waitFor([](const QJsonObject &e) {
        return e.value("detail1").toInt() == 1 && e.value("role") == "push button" && e.value("name") == "本地驱动器";
    })) << listener.log().toStdString();
    QTest::qWait(200);
    const QJsonObject last = lastFocus(listener);
    EXPECT_EQ(last.value("role").toString().toStdString(), "push button") << listener.log().toStdString();
    EXPECT_EQ(last.value("name").toString().toStdString(), "本地驱动器");
}

// What changes away from the focus is said: a typed path that names no folder, the folder a
// key or a panel opens, the tab switched to, a caption row opening, rows that appear, the
// count of a search. The status lines are status bars, which a reader's status command reads.
TEST_F(Spoken, ChangesAwayFromTheFocusAreTold)
{
    MainWindow &form = start();
    ASSERT_TRUE(shownAndLoaded(*list, folder));
    const Node tree = reader.tree("Tarnwick");
    for (const char *status : { "文件夹信息", "系统负载" })
        EXPECT_TRUE(AtSpiClient::find(tree, "status bar", QString::fromUtf8(status))) << status;

    AtSpiClient::Listener listener({ kShowing, "object:state-changed:expanded", "object:children-changed:add" });
    ASSERT_TRUE(listener.live()) << listener.failure().toStdString();

    // A typed path that names no folder: the message is said, not only shown as a tip.
    list->currentView()->setFocus();
    ASSERT_TRUE(press(Qt::Key_L, Qt::ControlModifier));
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return QApplication::focusWidget() && QApplication::focusWidget()->objectName() == "PathEdit"; }));
    ASSERT_TRUE(type("/nonexistent/brkz"));
    ASSERT_TRUE(press(Qt::Key_Return));
    EXPECT_TRUE(listener.waitFor(told("找不到文件夹“/nonexistent/brkz”"))) << listener.log().toStdString();
    ASSERT_TRUE(press(Qt::Key_Escape));
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget()->objectName() != "PathEdit"; }));

    // A folder opened by a key: its name and what it holds.
    list->currentView()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->currentView()->hasFocus(); }));
    ASSERT_TRUE(press(Qt::Key_Up, Qt::AltModifier));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->Root() == machine.home && !list->isLoading(); }));
    EXPECT_TRUE(listener.waitFor(told(QStringLiteral("home，%1 项").arg(list->count()))))
        << listener.log().toStdString();

    // Another tab: which, and its folder.
    auto *tabs = control<QTabBar>(form, "TabControl1");
    tabs->setCurrentIndex(2);
    EXPECT_TRUE(listener.waitFor(told("标签 3，"))) << listener.log().toStdString();
    tabs->setCurrentIndex(0);
    ASSERT_TRUE(waitLoaded(*list));

    // A caption row that opens says so.
    auto *special = control<CategoryButtons>(form, "CategoryButtons2");
    special->setCollapsed(!special->isCollapsed());
    EXPECT_TRUE(listener.waitFor([&](const QJsonObject &e) {
        return e.value("type") == "object:state-changed:expanded" && e.value("name") == "特殊文件夹"
            && e.value("detail1").toInt() == (special->isCollapsed() ? 0 : 1);
    })) << listener.log().toStdString();

    // A file that appears in the folder shown is a new row of the list, said to a user in the list.
    ASSERT_TRUE(shownAndLoaded(*list, folder));
    list->currentView()->setFocus();
    listener.clear();
    machine.machine.file("home/docs/newfile_brk.txt", "new");
    EXPECT_TRUE(listener.waitFor([](const QJsonObject &e) {
        return e.value("type") == "object:children-changed:add" && e.value("data") == "newfile_brk.txt";
    })) << listener.log().toStdString();
    EXPECT_TRUE(listener.waitFor(told("新出现：newfile_brk.txt"))) << listener.log().toStdString();

    // vindle's count once its search ends.
    ASSERT_TRUE(SaveIndexFile(IndexFilePath(machine.indexFolder, MainWindowFixture::volumes().front().mountPoint),
        QFile::encodeName(MainWindowFixture::volumes().front().mountPoint + "//readme.txt/\n")));
    SearchWindow vindle([] { return MainWindowFixture::volumes(); });
    vindle.show();
    vindle.findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("readme"));
    vindle.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    EXPECT_TRUE(listener.waitFor(told("共有1个文件"))) << listener.log().toStdString();
}

// The preview's text, raw and hex views read as text: the lines around the caret, which the
// arrow keys move and which the reader follows. Its window is a window, its slider named.
TEST_F(Spoken, ThePreviewReadsAsTextAndFollowsItsCaret)
{
    const QString notes = machine.machine.file("home/docs/notes.txt", "第一行 hello\nsecond line\nthird line\n");
    PreviewWindow preview;
    preview.show();
    preview.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&preview));
    auto *viewer = preview.findChild<PreViewer *>(QStringLiteral("PreViewer"));
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(viewer->open(notes));
    MappedTextView *text = viewer->textView();
    text->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->hasFocus(); }));

    Node tree = reader.tree("  预  览");
    ASSERT_EQ(tree.children().size(), 1u) << reader.error().toStdString();
    const Node window = tree.children().front();
    EXPECT_EQ(window.role(), "frame");
    auto shown = AtSpiClient::find(window, "text", "预览内容");
    ASSERT_TRUE(shown) << "no text named 预览内容";
    EXPECT_EQ(shown->description(), "notes.txt");
    EXPECT_TRUE(shown->text().startsWith("第一行 hello\nsecond line\nthird line")) << shown->text().toStdString();
    EXPECT_EQ(reader.text(*shown).value("caret").toInt(), 0);

    // Down, Down, End, Left: each move is told, and the caret is where the keys put it.
    AtSpiClient::Listener listener({ "object:text-caret-moved" });
    ASSERT_TRUE(listener.live()) << listener.failure().toStdString();
    const int second = int(QStringLiteral("第一行 hello\n").size());
    const int third = second + int(QStringLiteral("second line\n").size());
    const struct
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        int caret;
    } moves[] = { { Qt::Key_Down, Qt::NoModifier, second }, { Qt::Key_Down, Qt::NoModifier, third },
        { Qt::Key_End, Qt::NoModifier, third + 10 }, { Qt::Key_Left, Qt::NoModifier, third + 9 },
        { Qt::Key_Home, Qt::ControlModifier, 0 } };
    for (const auto &move : moves) {
        ASSERT_TRUE(press(move.key, move.modifiers));
        EXPECT_TRUE(listener.waitFor([&](const QJsonObject &e) {
            return e.value("type") == "object:text-caret-moved" && e.value("detail1").toInt() == move.caret;
        })) << move.caret
            << "\n"
            << listener.log().toStdString();
        const QJsonObject read = reader.text(*shown);
        EXPECT_EQ(read.value("caret").toInt(), move.caret);
        // The line is read whole: a reader cuts it at the ends of the attribute run it lies in.
        const int start = read.value("line_start").toInt(), end = read.value("line_end").toInt();
        EXPECT_LE(read.value("run_start").toInt(), start) << move.caret;
        EXPECT_GE(read.value("run_end").toInt(), end - 1) << move.caret;
        EXPECT_TRUE(read.value("line").toString().startsWith(move.caret >= third ? "third line"
                : move.caret >= second                                           ? "second line"
                                                                                 : "第一行 hello"))
            << read.value("line").toString().toStdString();
    }

    // The hex dump reads as its rows.
    viewer->setMode(ViewerMode::vmodeHex);
    tree = reader.tree("  预  览");
    shown = AtSpiClient::find(tree, "text", "十六进制视图");
    ASSERT_TRUE(shown) << "no text named 十六进制视图";
    EXPECT_TRUE(shown->text().startsWith("00000000: ")) << shown->text().toStdString();

    // A film's position slider says what it is.
    viewer->open(machine.machine.file("home/docs/tone.wav", MediaFixtures::taggedWav(2000)));
    auto *slider = preview.findChild<QSlider *>();
    ASSERT_TRUE(slider);
    ASSERT_TRUE(QTest::qWaitFor([&] { return slider->isVisible(); }, 10000));
    tree = reader.tree("  预  览");
    EXPECT_TRUE(AtSpiClient::find(tree, "slider", "播放位置"));

    // The file list window is a window too.
    FileListExportWindow lists;
    lists.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&lists));
    tree = reader.tree("文件列表");
    const std::vector<Node> windows = tree.children();
    const auto listsWindow
        = std::find_if(windows.begin(), windows.end(), [](const Node &n) { return n.name() == "文件列表"; });
    ASSERT_NE(listsWindow, windows.end());
    EXPECT_EQ(listsWindow->role(), "frame");
}

} // namespace

// F2 and Ctrl+Shift+N open an editor on the rows: the reader hears of it, its place among the
// list's children is asked, and the walk over the list's children copes with it and with rows
// that went away meanwhile.
TEST_F(Spoken, TheRenameEditorIsAChildOfTheList)
{
    start();
    ASSERT_TRUE(shownAndLoaded(*list, folder));
    list->currentView()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->currentView()->hasFocus(); }));
    ASSERT_TRUE(press(Qt::Key_Home));
    for (int i = 0; i < list->count() && list->currentRow() >= 0; ++i) {
        if (list->model()->index(list->currentRow(), 0).data().toString() == "readme.txt")
            break;
        ASSERT_TRUE(press(Qt::Key_Down));
        QTest::qWait(50);
    }
    ASSERT_EQ(list->model()->index(list->currentRow(), 0).data().toString(), "readme.txt");
    // A row the reader has seen, then taken away.
    ASSERT_FALSE(reader.tree("Tarnwick").data.isEmpty()) << reader.error().toStdString();
    ASSERT_TRUE(QFile::remove(folder + "/blob.bin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 3; }, 10000));

    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *typed;
        const char *made;
    } cases[] = {
        { Qt::Key_F2, Qt::NoModifier, "改名.txt", "改名.txt" },
        { Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, "新的", "新的" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.made);
        AtSpiClient::Listener listener({ kFocused });
        ASSERT_TRUE(listener.live()) << listener.failure().toStdString();
        ASSERT_TRUE(press(c.key, c.modifiers));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->isEditing(); }, 10000));
        ASSERT_TRUE(listener.waitFor([](const QJsonObject &e) {
            return e.value("detail1").toInt() == 1 && e.value("role") == "text";
        })) << listener.log().toStdString();
        const QJsonObject editor = lastFocus(listener);
        EXPECT_EQ(editor.value("parent_name").toString().toStdString(), "文件列表") << listener.log().toStdString();
        EXPECT_GE(editor.value("index").toInt(), 0) << listener.log().toStdString();
        const Node tree = reader.tree("Tarnwick");
        ASSERT_FALSE(tree.data.isEmpty()) << reader.error().toStdString();
        EXPECT_FALSE(
            AtSpiClient::findAll(tree, [](const Node &n) { return n.role() == "text" && n.has("focused"); }).empty());
        QApplication::focusWidget()->setProperty("text", QString::fromUtf8(c.typed));
        ASSERT_TRUE(press(Qt::Key_Return));
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(folder + "/" + c.made); }, 10000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->isEditing(); }, 10000));
    }
    EXPECT_FALSE(QFile::exists(folder + "/readme.txt"));
}

// Coming back to the list, the reader hears the list and then the row the keyboard is on, so
// that the row is what it says last.
TEST_F(Spoken, ReturningToTheListSaysTheRowAfterTheList)
{
    MainWindow &form = start();
    ASSERT_TRUE(shownAndLoaded(*list, folder));
    for (const auto style : { TShellListView::ViewStyle::vsReport, TShellListView::ViewStyle::vsList }) {
        SCOPED_TRACE(int(style));
        list->setViewStyle(style);
        list->currentView()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->currentView()->hasFocus(); }));
        ASSERT_TRUE(press(Qt::Key_Home));
        ASSERT_TRUE(press(Qt::Key_Down));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->currentRow() == 1; }));
        const QString shown = list->model()->index(1, 0).data().toString();
        control<CategoryButtons>(form, "CategoryButtons1")->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !list->currentView()->hasFocus(); }));
        AtSpiClient::Listener listener({ kFocused });
        ASSERT_TRUE(listener.live()) << listener.failure().toStdString();
        list->currentView()->setFocus(Qt::BacktabFocusReason);
        ASSERT_TRUE(listener.waitFor([&](const QJsonObject &e) {
            return e.value("detail1").toInt() == 1 && e.value("name") == shown;
        })) << listener.log().toStdString();
        QTest::qWait(300);
        EXPECT_EQ(lastFocus(listener).value("name").toString().toStdString(), shown.toStdString())
            << listener.log().toStdString();
    }
}
