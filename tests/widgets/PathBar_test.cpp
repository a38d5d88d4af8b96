/*
 * Drives a PathBar inside a small host window with synthetic mouse, hover and key events, then
 * reads its labels, drop list, menu and signals. A path given to showPathBar is split into labels,
 * and the bar answers clicks and keys with signals carrying a segment tag or a history position,
 * which the tests catch with QSignalSpy. What a label draws, what its text holds and which path it
 * opens are checked apart, because long or non-UTF-8 names make them differ. Each test makes its
 * own Fixture, so no state passes between tests.
 */
#include "widgets/PathBar.h"

#include "core/namespace/FileName.h"
#include "widgets/FixedColours.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct Fixture
{
    // The host is shown at the end because a child counts as visible only when its parents are
    // too, and many checks below rest on isVisible().
    Fixture()
    {
        host = std::make_unique<QWidget>();
        host->resize(800, 400);
        bar = new PathBar(host.get(), host.get());
        bar->setGeometry(0, 0, 800, 18);
        host->show();
    }
    // A control of the bar by its design name; the drop list is the host's child.
    template <class T> T *control(const QString &name) const
    {
        // The search starts at the host and goes through all descendants, so it reaches both the
        // bar's own controls and the drop list beside it. A missing control is recorded as a
        // failure and the null pointer is still returned.
        T *found = host->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // The segment with Tag k is "Label<k + 2>".
    QLabel *segment(int tag) const { return control<QLabel>(QStringLiteral("Label%1").arg(tag + 2)); }

    // Owns everything: the bar is its Qt child and is deleted with it, so the plain pointer below
    // must not be deleted separately.
    std::unique_ptr<QWidget> host;
    PathBar *bar;
};

// Captions of the visible segments in tag order. Labels left over from a longer path must be
// hidden, or they would turn up here.
QStringList shownCaptions(const Fixture &f)
{
    QStringList out;
    for (int tag = 0; tag < PathBar::SegmentCount; ++tag)
        if (f.segment(tag)->isVisible())
            out.append(f.segment(tag)->text());
    return out;
}

// Sends the event straight to the widget without moving the real pointer, so the result doesn't
// depend on where the pointer is. The three points are the same spot in widget, window and screen
// coordinates.
void enter(QWidget *w)
{
    QEnterEvent e(QPointF(2, 2), w->mapTo(w->window(), QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &e);
}

void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// Matches pure red exactly, which holds on a light palette only; the dark palette test measures
// contrast instead.
bool isRed(QLabel *label)
{
    return label->palette().color(QPalette::WindowText) == QColor(Qt::red);
}

} // namespace

TEST(PathBar, ControlsAreNamedTaggedAndSized)
{
    Fixture f;
    for (int tag = 0; tag < PathBar::SegmentCount; ++tag) {
        QLabel *label = f.bar->findChild<QLabel *>(QStringLiteral("Label%1").arg(tag + 2));
        // Stops the test here, since the next line reads a property through the pointer.
        ASSERT_NE(label, nullptr) << tag;
        EXPECT_EQ(label->property("Tag").toInt(), tag);
    }
    EXPECT_EQ(f.bar->height(), 18);
    auto *button = f.control<QPushButton>("Button1");
    EXPECT_EQ(button->text(), "..");
    EXPECT_EQ(button->size(), QSize(22, 16));
    // The drop list belongs to the host window, hidden at rest.
    auto *drop = f.control<QTreeWidget>("ListView1");
    EXPECT_EQ(drop->parentWidget(), f.host.get());
    EXPECT_FALSE(drop->isVisible());
    EXPECT_EQ(drop->size(), QSize(310, 209));
    EXPECT_EQ(drop->columnCount(), 1);
    EXPECT_EQ(drop->columnWidth(0), 275);
    EXPECT_TRUE(drop->isHeaderHidden());
    auto *copy = f.control<QAction>("N1");
    auto *paste = f.control<QAction>("N2");
    EXPECT_EQ(copy->text(), "复制路径");
    EXPECT_EQ(paste->text(), "粘贴路径");
    // Compares the whole list, so the order, copy before paste, counts as well as the content.
    EXPECT_EQ(f.control<QMenu>("PopupMenu2")->actions(), QList<QAction *>({ copy, paste }));
}

TEST(PathBar, ShowsTheSegmentsSideBySide)
{
    struct Case
    {
        QString path;
        QStringList expected;
    };
    // The first caption has two spaces in front, and every caption but the last ends in a slash
    // when it names a folder on the way. "/usr/share/doc" thus gives four captions, while an empty
    // path gives none.
    const Case cases[] = {
        { "/usr/share/doc", { "  /", "usr/", "share/", "doc" } },
        { "/", { "  /" } },
        { "计算机", { "  计算机" } },
        { "/srv/<i>x/Bob's", { "  /", "srv/", "<i>x/", "Bob's" } },
        { "", {} },
    };
    Fixture f;
    for (const Case &c : cases) {
        f.bar->showPathBar(c.path);
        EXPECT_EQ(shownCaptions(f), c.expected) << c.path.toStdString();
        // Each shown segment starts where the one before it ends.
        for (int tag = 1; tag < c.expected.size(); ++tag)
            EXPECT_EQ(f.segment(tag)->x(), f.segment(tag - 1)->geometry().right() + 1)
                << c.path.toStdString() << " " << tag;
        // The path comes back without the padding spaces that the first caption carries.
        EXPECT_EQ(f.bar->shownPath(), c.path) << c.path.toStdString();
    }
    // Names that look like markup are shown as they are.
    f.bar->showPathBar("/srv/<i>x/y");
    QLabel *markup = f.segment(2);
    // Were the name taken as rich text, "<i>" would vanish and the label would ask for less width
    // than the plain characters need.
    EXPECT_GE(markup->sizeHint().width(), markup->fontMetrics().horizontalAdvance("<i>x/"));
}

TEST(PathBar, HoverReddensTheSegmentAndThoseBeforeIt)
{
    Fixture f;
    f.bar->showPathBar("/usr/share/doc");
    // Tag 2 is "share/", so tags 0 to 2 turn red, while "doc" at tag 3 and the unused labels stay
    // as they are.
    enter(f.segment(2));
    for (int tag = 0; tag < PathBar::SegmentCount; ++tag)
        EXPECT_EQ(isRed(f.segment(tag)), tag <= 2) << tag;
    // The path a segment opens runs from the root up to and including that segment, with its
    // closing slash.
    EXPECT_EQ(f.bar->levelText(2), "/usr/share/");
    leave(f.segment(2));
    for (int tag = 0; tag < PathBar::SegmentCount; ++tag)
        EXPECT_FALSE(isRed(f.segment(tag))) << tag;

    // An empty segment reddens nothing.
    enter(f.segment(7));
    for (int tag = 0; tag < PathBar::SegmentCount; ++tag)
        EXPECT_FALSE(isRed(f.segment(tag))) << tag;
}

TEST(PathBar, ClicksTellWhichSegmentAndTheButton)
{
    Fixture f;
    f.bar->showPathBar("/usr/share/doc");
    QSignalSpy clicked(f.bar, &PathBar::segmentClicked);
    QSignalSpy dropList(f.bar, &PathBar::dropListRequested);
    QTest::mouseClick(f.segment(1), Qt::LeftButton, {}, QPoint(3, 3));
    // A right click must not count as a choice, so the spy below still holds just the click on tag
    // 1.
    QTest::mouseClick(f.segment(3), Qt::RightButton, {}, QPoint(3, 3));
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked[0][0].toInt(), 1);
    EXPECT_EQ(f.bar->levelText(1), "/usr/");
    QTest::mouseClick(f.control<QPushButton>("Button1"), Qt::LeftButton);
    EXPECT_EQ(dropList.size(), 1);
}

TEST(PathBar, DropListShowsNewestFirstAndTellsThePosition)
{
    Fixture f;
    QSignalSpy chosen(f.bar, &PathBar::historyEntryChosen);
    auto *drop = f.control<QTreeWidget>("ListView1");
    struct Case
    {
        // Row from the top of the list; -1 stands for the blank area under the rows.
        int row;
        // Index in the list handed to showDropList, which runs from oldest to newest. With three
        // entries it is 2 minus the row, so the top row "/C" gives 2. With -1 no signal is
        // expected.
        int position;
    };
    // Rows C, B, A from the top; a click below the last row only hides the list.
    const Case cases[] = { { 2, 0 }, { 0, 2 }, { 1, 1 }, { -1, -1 } };
    for (const Case &c : cases) {
        // One spy serves all rounds, so signals of the round before must be dropped first.
        chosen.clear();
        f.bar->showDropList({ "/A", "/B", "/C" }, QPoint(40, 9));
        ASSERT_TRUE(drop->isVisible());
        EXPECT_EQ(drop->pos(), QPoint(40, 9));
        // The row clicked in the round before must not stay selected when the list opens again.
        EXPECT_TRUE(drop->selectedItems().isEmpty());
        ASSERT_EQ(drop->topLevelItemCount(), 3);
        EXPECT_EQ(drop->topLevelItem(0)->text(0), "/C");
        EXPECT_EQ(drop->topLevelItem(2)->text(0), "/A");

        // Below the three rows but still inside the list, which is 209 pixels high.
        QPoint at(20, 200);
        if (c.row >= 0)
            at = drop->visualItemRect(drop->topLevelItem(c.row)).center();
        // Item views take mouse input through their viewport, and visualItemRect gives its
        // coordinates there too, so the click goes to the viewport and not to the list itself.
        QTest::mouseClick(drop->viewport(), Qt::LeftButton, {}, at);
        EXPECT_FALSE(drop->isVisible()) << c.row;
        if (c.position < 0) {
            EXPECT_TRUE(chosen.isEmpty());
        } else {
            ASSERT_EQ(chosen.size(), 1) << c.row;
            EXPECT_EQ(chosen[0][0].toInt(), c.position);
        }
    }
}

TEST(PathBar, DropListRefillsAndHidesWhenThePointerLeaves)
{
    Fixture f;
    f.bar->showDropList({ "/A", "/B" }, QPoint(0, 0));
    // The list is still open here. A second call must replace the rows; adding to them would leave
    // three.
    f.bar->showDropList({ "/X" }, QPoint(0, 0));
    auto *drop = f.control<QTreeWidget>("ListView1");
    ASSERT_EQ(drop->topLevelItemCount(), 1);
    EXPECT_EQ(drop->topLevelItem(0)->text(0), "/X");
    leave(drop);
    EXPECT_FALSE(drop->isVisible());
}

TEST(PathBar, MenuAsksToCopyOrPaste)
{
    Fixture f;
    QSignalSpy copy(f.bar, &PathBar::copyPathRequested);
    QSignalSpy paste(f.bar, &PathBar::pastePathRequested);
    // Triggering the action directly tests the signal without opening the menu, which would wait
    // for input.
    f.control<QAction>("N1")->trigger();
    EXPECT_EQ(copy.size(), 1);
    EXPECT_EQ(paste.size(), 0);
    f.control<QAction>("N2")->trigger();
    EXPECT_EQ(paste.size(), 1);
    // With this policy the panel emits a signal on a right click, giving the bar the chance to
    // open its own menu.
    EXPECT_EQ(f.control<QWidget>("Panel10")->contextMenuPolicy(), Qt::CustomContextMenu);
}

TEST(PathBar, ALongPathShrinksTheWidestSegmentsAndNeverAsksForRoom)
{
    Fixture f;
    // Builds 15 segments: the root at tag 0, "usr/" at 1, the twelve long names at 2 to 13 and
    // "end" at 14.
    QString path = "/usr";
    for (int level = 0; level < 12; ++level)
        path += QStringLiteral("/第%1层_a_rather_long_folder_name").arg(level);
    path += "/end";
    const int room = 1200;
    f.bar->setGeometry(0, 0, room, 18);
    f.bar->showPathBar(path);
    // The hint must stay small whatever the path, because a layout would otherwise widen the
    // window to fit the bar.
    EXPECT_LT(f.bar->minimumSizeHint().width(), 60);

    int right = 0;
    for (int tag = 0; tag < PathBar::SegmentCount; ++tag) {
        QLabel *label = f.segment(tag);
        if (!label->isVisible())
            continue;
        // QRect::right() is the last pixel inside, so one is added to get the edge where the next
        // label could start.
        right = std::max(right, label->geometry().right() + 1);
        // shownText is what is drawn after shortening, while the label's text() keeps the whole
        // caption. The drawn one must fit the label's inner width.
        const QString shown = f.bar->shownText(tag);
        EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->contentsRect().width()) << tag;
        // Short segments stay whole; long ones keep both ends of their name.
        if (label->text().size() <= 4) {
            // Four characters take in the root caption (3), "usr/" (4) and "end" (3).
            EXPECT_EQ(shown, label->text()) << tag;
        } else {
            // U+2026 is the ellipsis. The long names are cut in the middle, so they still begin
            // with "第" and end with "e/".
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
            EXPECT_TRUE(shown.startsWith(QStringLiteral("第")) && shown.endsWith("e/")) << shown.toStdString();
        }
    }
    EXPECT_LE(right, f.control<QWidget>("Panel10")->width());
    // The text of each segment is whole, so the levels they open are too.
    EXPECT_EQ(f.bar->shownPath(), path);

    // The folder shown keeps its whole name while it takes no more than a third of the bar.
    f.bar->showPathBar(path + "/the_folder_shown_now");
    // The added folder comes after "end/", which was the last one at tag 14.
    const int last = 15;
    EXPECT_EQ(f.bar->shownText(last), "the_folder_shown_now");
    EXPECT_LE(f.segment(last)->geometry().right(), f.control<QWidget>("Panel10")->width());

    // Given room again, every segment shows its whole name.
    f.bar->setGeometry(0, 0, 4000, 18);
    for (int tag = 0; tag < 14; ++tag)
        EXPECT_EQ(f.bar->shownText(tag), f.segment(tag)->text()) << tag;
}

TEST(PathBar, NamesThatAreNotUtf8ShowReadablyAndStillNameTheirFolders)
{
    Fixture f;
    // A GBK folder from a Windows archive, a raw byte, and a direction override.
    const QString path
        = FileName::decode(QByteArray("/data/\xd0\xc2\xbd\xa8\xce\xc4\xbc\xfe\xbc\xd0/bad\xff/rtl\xe2\x80\xaetxt"));
    // The first odd name is valid GBK but not UTF-8, so it is shown decoded with a "（GBK）" mark.
    // The lone byte 0xFF becomes the text "\xFF". U+202E is valid UTF-8 but would reverse the text
    // after it, so it is escaped as well.
    f.bar->showPathBar(path);
    EXPECT_EQ(shownCaptions(f),
        (QStringList { QStringLiteral("  /"), QStringLiteral("data/"), QStringLiteral("新建文件夹（GBK）/"),
            QStringLiteral("bad\\xFF/"), QStringLiteral("rtl\\u202Etxt") }));
    // The level is compared with the decoded original bytes, not with the captions, so a click on
    // "bad\xFF/" opens the real folder and not one named by the escape.
    EXPECT_EQ(
        f.bar->levelText(3), FileName::decode(QByteArray("/data/\xd0\xc2\xbd\xa8\xce\xc4\xbc\xfe\xbc\xd0/bad\xff/")));
    EXPECT_EQ(f.bar->shownPath(), path);
}

// The field showed a name that is not text with its escapes and handed on what was typed
// as it stood: a path edited after such a name named a folder that does not exist.
TEST(PathBar, AnEditedPathKeepsTheBytesOfTheNamesItShows)
{
    struct Case
    {
        QByteArray shown; // the path the bar shows
        const char *typed; // appended in the field
        QByteArray entered;
    };
    // The bytes of the shown part must survive while the typed part is read by the display rules.
    // A typed "\xFE" becomes one byte, yet a folder that really has a backslash in its name keeps
    // it. Typing 你好（GBK） gives GBK bytes, and 你好 alone gives UTF-8. The last case keeps the space
    // before the slash.
    const Case cases[] = {
        { "/data/bad\xff", "/sub", "/data/bad\xff/sub" },
        { "/data/lit\\xFF", "/sub", "/data/lit\\xFF/sub" },
        { "/data/\xc4\xe3\xba\xc3", "/x\\xFE", "/data/\xc4\xe3\xba\xc3/x\xfe" },
        { "/data/\xc4\xe3\xba\xc3", "/../\xe4\xbd\xa0\xe5\xa5\xbd（GBK）",
            "/data/\xc4\xe3\xba\xc3/../\xc4\xe3\xba\xc3" },
        { "/data/\xc4\xe3\xba\xc3", "/../\xe4\xbd\xa0\xe5\xa5\xbd",
            "/data/\xc4\xe3\xba\xc3/../\xe4\xbd\xa0\xe5\xa5\xbd" },
        { "/data/ends ", "/", "/data/ends /" },
    };
    for (const Case &c : cases) {
        Fixture f;
        QSignalSpy entered(f.bar, &PathBar::pathEntered);
        f.bar->showPathBar(FileName::decode(c.shown));
        f.bar->startEditing();
        auto *field = f.control<QLineEdit>("PathEdit");
        // Adds to whatever the field already displays, as a user typing at its end would, so
        // escapes and marks in that display go back through the parser too.
        field->setText(field->text() + QString::fromUtf8(c.typed));
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_EQ(entered.size(), 1) << c.shown.constData();
        // Compares bytes, since two different names can look alike as text.
        EXPECT_EQ(FileName::encode(entered[0][0].toString()), c.entered) << c.shown.constData();
    }
}

TEST(PathBar, TheKeyboardReachesEverySegmentAndTheDropList)
{
    Fixture f;
    f.bar->showPathBar("/usr/share/doc");
    // One segment takes Tab, the folder shown; the arrows go on to the others.
    for (int tag = 0; tag < 4; ++tag)
        EXPECT_EQ(f.segment(tag)->focusPolicy(), tag == 3 ? Qt::TabFocus : Qt::NoFocus) << tag;
    QSignalSpy clicked(f.bar, &PathBar::segmentClicked);
    f.segment(3)->setFocus();
    // Focus arrives only once the window is active, which may take some turns of the event loop.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.segment(3)->hasFocus(); }));
    // Each key goes to the widget that has the focus at that moment, because the arrows, Home and
    // End move it from label to label.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_TRUE(f.segment(2)->hasFocus());
    // The keyboard's segment is red up to it, as the pointer's is.
    EXPECT_TRUE(isRed(f.segment(0)) && isRed(f.segment(2)));
    EXPECT_FALSE(isRed(f.segment(3)));
    // Return opens tag 2, Home moves to tag 0, Space opens it, and End moves to tag 3 without
    // opening anything. That makes two clicks, tags 2 and 0 in that order.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_TRUE(f.segment(0)->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_TRUE(f.segment(3)->hasFocus());
    ASSERT_EQ(clicked.count(), 2);
    EXPECT_EQ(clicked.at(0).first().toInt(), 2);
    EXPECT_EQ(clicked.at(1).first().toInt(), 0);
    EXPECT_EQ(f.bar->levelText(2), "/usr/share/");

    // "..": Return asks for the list, which opens with the focus in it.
    auto *button = f.control<QPushButton>("Button1");
    auto *list = f.control<QTreeWidget>("ListView1");
    QSignalSpy requested(f.bar, &PathBar::dropListRequested);
    // The bar only asks for the list; its user supplies the entries. The connection is direct, so
    // the list is already filled and open when the key click returns.
    QObject::connect(f.bar, &PathBar::dropListRequested, f.bar, [&] {
        f.bar->showDropList({ "/a", "/b", "/c" }, QPoint(10, 20));
    });
    QSignalSpy chosen(f.bar, &PathBar::historyEntryChosen);
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Return);
    ASSERT_EQ(requested.count(), 1);
    ASSERT_TRUE(list->isVisible());
    EXPECT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_Down); // the newest, "/c"
    // Nothing is selected at first, so the second Down lands on "/b", position 1 in the list as it
    // was passed.
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().first().toInt(), 1); // "/b"
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(button->hasFocus());
    // Escape closes it and chooses nothing.
    QTest::keyClick(button, Qt::Key_Space);
    ASSERT_TRUE(list->isVisible());
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible());
    // Still the one choice made with Return before.
    EXPECT_EQ(chosen.count(), 1);
}

// Black and red as the design has them on a light palette; on a dark one, colours that read.
TEST(PathBar, FixedColoursStayOnALightPaletteAndReadOnADarkOne)
{
    Fixture f;
    f.bar->showPathBar("/usr/share/doc");
    enter(f.segment(1));
    EXPECT_EQ(f.segment(1)->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(f.segment(3)->palette().color(QPalette::WindowText), QColor(Qt::black));

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xe6, 0xe6, 0xe6));
    // The palette changes while a segment is already hovered, so the bar has to work out its
    // colours again without a new hover event.
    f.host->setPalette(dark);
    const QColor hot = f.segment(1)->palette().color(QPalette::WindowText);
    const QColor rest = f.segment(3)->palette().color(QPalette::WindowText);
    EXPECT_EQ(rest, dark.color(QPalette::WindowText));
    // The hot colour is judged by its contrast with the dark window, not by an exact value, which
    // leaves its shade free.
    EXPECT_GE(FixedColours::contrast(hot, dark.color(QPalette::Window)), 4.5);
    EXPECT_GT(hot.red(), 2 * hot.green()) << "still red";
    // The segment must fall back to the dark palette's text colour, not to the black it had at the
    // start.
    leave(f.segment(1));
    EXPECT_EQ(f.segment(1)->palette().color(QPalette::WindowText), rest);
}
