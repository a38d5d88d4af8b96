// What a screen reader is told while its user works: the events it hears as the keyboard
// moves and things change, read through AT-SPI as Orca hears them.
#include "AtSpiClient.h"
#include "FakePrompts.h"
#include "ListLoad.h"
#include "MainWindowFixture.h"

#include "widgets/TShellListView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Node = AtSpiClient::Node;

const QString kFocused = QStringLiteral("object:state-changed:focused");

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
    for (const auto style : { TShellListView::ViewStyle::vsReport, TShellListView::ViewStyle::vsIcon,
             TShellListView::ViewStyle::vsList }) {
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

} // namespace
