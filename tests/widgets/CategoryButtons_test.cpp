/*
 * Checks the collapsible button panel and the code that fills it with drives and special folders.
 * Drive buttons are made from a fixed mount table, turned into volumes by VolumeList and then into
 * captions and targets by PanelButtons; special folders go through a table whose targets the test
 * supplies. Mouse and key events are sent to a shown panel and followed through its signal,
 * current index and collapsed state. The last tests grab the painted viewport and measure pixels,
 * so they depend on the panel's layout as well as its colours.
 */
#include "core/namespace/ClassIds.h"
#include "core/system/VolumeList.h"
#include "widgets/CategoryButtons.h"
#include "widgets/FixedColours.h"
#include "widgets/PanelButtons.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

MountEntry entry(const char *point, const char *type, const char *source)
{
    return MountEntry { QString::fromUtf8(point), QStringLiteral("/"), QString::fromUtf8(type),
        QString::fromUtf8(source), false };
}

// The proc and tmpfs entries are expected to give no button, while the nfs4 share gets one. The
// USB volume stands before /home here but after it in the expected buttons, so a plain copy of the
// table's order would fail.
const std::vector<MountEntry> kMountTable = {
    entry("/", "ext4", "/dev/sda1"),
    entry("/proc", "proc", "proc"),
    entry("/media/me/My USB", "vfat", "/dev/sdb1"),
    entry("/home", "ext4", "/dev/sda2"),
    entry("/run", "tmpfs", "tmpfs"),
    entry("/mnt/share", "nfs4", "server:/export"),
};

std::vector<Volume> fixtureVolumes()
{
    // The probe answers from the entry alone, so no real disk is asked. Entries without a label,
    // such as / and the share, end up with a caption of just the mount point in brackets.
    VolumeList::Probe probe;
    probe.label = [](const MountEntry &m) {
        return m.source == "/dev/sdb1" ? QString::fromUtf8("U盘")
            : m.source == "/dev/sda2"  ? QString("DATA")
                                       : QString();
    };
    probe.removable = [](const MountEntry &m) { return m.mountPoint.startsWith("/media/"); };
    return VolumeList::volumesFromMounts(kMountTable, probe);
}

QStringList captions(const CategoryButtons &panel)
{
    QStringList out;
    for (int i = 0; i < panel.count(); ++i)
        out << panel.button(i).caption;
    return out;
}

void clickAt(CategoryButtons &panel, const QPoint &pos)
{
    // The panel's rectangles are in viewport coordinates, so the mouse goes to the viewport; the
    // key clicks in the tests below go to the panel itself.
    QTest::mouseClick(panel.viewport(), Qt::LeftButton, {}, pos);
}

} // namespace

TEST(CategoryButtons, DriveButtonsFromMountInfoInOrderWithHeight)
{
    CategoryButtons panel;
    PanelButtons::setUpDrivePanel(&panel);
    PanelButtons::fillDriveButtons(&panel, fixtureVolumes());
    EXPECT_EQ(panel.categoryCaption(), QString::fromUtf8("本地驱动器"));
    EXPECT_FALSE(panel.isCollapsed());
    EXPECT_EQ(captions(panel),
        (QStringList { "(/)", "DATA(/home)", QString::fromUtf8("U盘(/media/me/My USB)"), "(/mnt/share)" }));
    EXPECT_EQ(panel.button(2).target, "/media/me/My USB");
    // Filling also sets the height: 24 for each button plus 30, so four buttons give 126 and the
    // three after the rebuild 102.
    EXPECT_EQ(panel.height(), 24 * 4 + 30);
    for (int i = 0; i < panel.count(); ++i)
        EXPECT_FALSE(panel.button(i).icon.isNull()) << i;

    // A rebuild starts from nothing: the removed volume's button is gone.
    std::vector<Volume> fewer = fixtureVolumes();
    // Index 2 is the USB volume, as the captions above show.
    fewer.erase(fewer.begin() + 2);
    PanelButtons::fillDriveButtons(&panel, fewer);
    EXPECT_EQ(captions(panel), (QStringList { "(/)", "DATA(/home)", "(/mnt/share)" }));
    EXPECT_EQ(panel.height(), 102);
}

TEST(CategoryButtons, RootCaptionShowsItsMountPoint)
{
    Volume root;
    root.mountPoint = "/";
    root.label = "系统";
    EXPECT_EQ(PanelButtons::driveCaption(root), QString::fromUtf8("系统(/)"));
    root.label.clear();
    EXPECT_EQ(PanelButtons::driveCaption(root), "(/)");
}

TEST(CategoryButtons, ALongMountPointGivesWayAndTheLabelStays)
{
    CategoryButtons panel;
    PanelButtons::setUpDrivePanel(&panel);
    // The width is fixed at 150 so that the two long mount points cannot fit, while the root's
    // caption can.
    panel.resize(150, 200);
    std::vector<Volume> volumes(3);
    volumes[0].mountPoint = "/";
    volumes[1].mountPoint = "/media/me/a-removable-disk-with-a-long-name";
    volumes[1].label = QString::fromUtf8("照片备份");
    volumes[2].mountPoint = "/run/media/me/0123-4567-89AB-CDEF-and-so-on";
    PanelButtons::fillDriveButtons(&panel, volumes);
    panel.show();
    EXPECT_EQ(panel.shownCaption(0), "(/)");
    // The head is what must survive the shortening: the whole label and the start of the mount
    // point, or just the start of the mount point where there is no label. The ellipsis (0x2026)
    // has to fall inside the brackets, since the closing one is checked too.
    const struct
    {
        int index;
        QString head;
    } cases[] = { { 1, QString::fromUtf8("照片备份(/me") }, { 2, "(/run" } };
    const QFontMetrics metrics(panel.font());
    for (const auto &c : cases) {
        const QString shown = panel.shownCaption(c.index);
        EXPECT_TRUE(shown.startsWith(c.head)) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(")")) << shown.toStdString();
        EXPECT_LT(metrics.horizontalAdvance(shown), panel.viewport()->width()) << shown.toStdString();
    }
}

TEST(CategoryButtons, ClicksReportTheButtonAndTheCaptionRowCollapses)
{
    CategoryButtons panel;
    PanelButtons::setUpDrivePanel(&panel);
    PanelButtons::fillDriveButtons(&panel, fixtureVolumes());
    panel.resize(150, panel.height());
    panel.show();
    QSignalSpy clicked(&panel, &CategoryButtons::buttonClicked);

    // The buttons are taken out of order, so a selection that just moves on by one would fail.
    // takeFirst empties the spy, which is why the count is 1 in each round.
    for (int i : { 2, 0, 3 }) {
        clickAt(panel, panel.buttonRect(i).center());
        ASSERT_EQ(clicked.count(), 1) << i;
        EXPECT_EQ(clicked.takeFirst().first().toInt(), i);
        EXPECT_EQ(panel.selectedIndex(), i);
    }
    clickAt(panel, QPoint(75, panel.buttonRect(3).bottom() + 3)); // below the last button
    EXPECT_EQ(clicked.count(), 0);

    clickAt(panel, panel.categoryRect().center());
    EXPECT_TRUE(panel.isCollapsed());
    // 12 is half of a button's 24 pixels, so the point would hit the middle of the first button if
    // the panel were open.
    clickAt(panel, QPoint(75, 26 + 12)); // where the first button was
    EXPECT_EQ(clicked.count(), 0);
    clickAt(panel, panel.categoryRect().center());
    EXPECT_FALSE(panel.isCollapsed());

    // The keyboard reaches the buttons too.
    panel.setFocus();
    // The last mouse click on a button was on 3, and closing and reopening the category must not
    // lose that place: one Up leads to 2, and Return presses it.
    QTest::keyClick(&panel, Qt::Key_Up);
    QTest::keyClick(&panel, Qt::Key_Return);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.takeFirst().first().toInt(), 2);
}

TEST(CategoryButtons, SpecialFoldersLeaveNoGapsAndKeepTheirTargets)
{
    using namespace SpecialFolders;
    // A machine without music, printers, control panel and the rest; two network entries apart.
    auto targetOf = [](Code code) -> QString {
        // Codes that fall to the default get an empty target, and resolve leaves them out, so the
        // buttons close up without gaps.
        switch (code) {
        case BitBucket:
            return ClassIds::RecycleBin;
        case Drives:
            return ClassIds::Computer;
        case Network:
            return ClassIds::Network;
        case Personal:
            return "/home/me/文档";
        case NetHood:
            return "/run/user/1000/gvfs";
        case InternetCache:
            return "/home/me/.cache";
        default:
            return QString();
        }
    };
    CategoryButtons panel;
    PanelButtons::setUpSpecialFolderPanel(&panel);
    PanelButtons::fillSpecialFolderButtons(&panel, resolve(targetOf));
    EXPECT_EQ(panel.categoryCaption(), QString::fromUtf8("特殊文件夹"));
    EXPECT_TRUE(panel.isCollapsed());
    EXPECT_TRUE(panel.buttonOptions().testFlag(CategoryButtons::BoldCaptions));
    // The same caption appears twice, once for Network and once for NetHood. Captions alone cannot
    // tell the two apart, so the targets are compared as well.
    EXPECT_EQ(captions(panel), QString::fromUtf8("回收站 我的电脑 网上邻居 我的文档 网上邻居 INTERNET缓存").split(' '));
    QStringList targets;
    for (int i = 0; i < panel.count(); ++i)
        targets << panel.button(i).target;
    EXPECT_EQ(targets,
        (QStringList { ClassIds::RecycleBin, ClassIds::Computer, ClassIds::Network, "/home/me/文档",
            "/run/user/1000/gvfs", "/home/me/.cache" }));
}

TEST(CategoryButtons, TableOrderAndNames)
{
    QStringList names;
    for (const SpecialFolders::Entry &e : SpecialFolders::table())
        names << e.name;
    // The two literals join into one string before the split, so the space at the end of the first
    // is needed; without it two names would merge. A name must not contain a space itself.
    EXPECT_EQ(names,
        QString::fromUtf8("回收站 控制面板 桌面 我的电脑 网上邻居 我的文档 程序组 最近打开文档 打印机 "
                          "我的最爱 启动项 开始菜单 我的图片 我的音乐 网上邻居 INTERNET缓存 COOKIES")
            .split(' '));
    // Entries without a counterpart here get no button.
    for (SpecialFolders::Code code : { SpecialFolders::Controls, SpecialFolders::Printers, SpecialFolders::Cookies })
        EXPECT_TRUE(SpecialFolders::targetOf(code).isEmpty()) << code;
    EXPECT_EQ(SpecialFolders::targetOf(SpecialFolders::BitBucket), ClassIds::RecycleBin);
}

TEST(CategoryButtons, ColoursAreWrittenBlueGreenRed)
{
    // The lowest byte is red: 0x00EAFFFF splits into blue EA, green FF and red FF, which QColor
    // takes in the order red, green, blue.
    EXPECT_EQ(CategoryButtons::colorFromBgr(0x00EAFFFF), QColor(0xFF, 0xFF, 0xEA));
    EXPECT_EQ(CategoryButtons::colorFromBgr(0x00CBE2E5), QColor(0xE5, 0xE2, 0xCB));
}

TEST(CategoryButtons, TheKeyboardOpensTheCategoryAndPressesItsButtons)
{
    CategoryButtons panel;
    PanelButtons::setUpSpecialFolderPanel(&panel);
    for (const char *name : { "回收站", "桌面", "我的文档" })
        panel.addButton({ QString::fromUtf8(name), QIcon(), QStringLiteral("/x"), -1, 0 });
    panel.resize(150, 200);
    panel.show();
    panel.setFocus();
    QSignalSpy clicked(&panel, &CategoryButtons::buttonClicked);
    ASSERT_TRUE(panel.isCollapsed());
    ASSERT_EQ(panel.currentIndex(), -1); // the caption row first

    // Collapsed, the caption row is all there is: Down stays there, Return opens it.
    QTest::keyClick(&panel, Qt::Key_Down);
    EXPECT_EQ(panel.currentIndex(), -1);
    QTest::keyClick(&panel, Qt::Key_Return);
    EXPECT_FALSE(panel.isCollapsed());
    // Opening leaves the caption row current at -1, so the first Down reaches button 0 and the
    // second button 1, which Space then presses.
    QTest::keyClick(&panel, Qt::Key_Down);
    QTest::keyClick(&panel, Qt::Key_Down);
    EXPECT_EQ(panel.currentIndex(), 1);
    QTest::keyClick(&panel, Qt::Key_Space);
    ASSERT_EQ(clicked.count(), 1);
    EXPECT_EQ(clicked.takeFirst().first().toInt(), 1);
    QTest::keyClick(&panel, Qt::Key_End);
    EXPECT_EQ(panel.currentIndex(), 2);
    // Left closes from anywhere and goes to the caption row; Right opens.
    QTest::keyClick(&panel, Qt::Key_Left);
    EXPECT_TRUE(panel.isCollapsed());
    EXPECT_EQ(panel.currentIndex(), -1);
    QTest::keyClick(&panel, Qt::Key_Right);
    EXPECT_FALSE(panel.isCollapsed());
    // From the caption row, Home and then Up must end on the caption row again. The count below
    // shows that End, Left, Right, Home and Up move without pressing a button.
    QTest::keyClick(&panel, Qt::Key_Home);
    QTest::keyClick(&panel, Qt::Key_Up);
    EXPECT_EQ(panel.currentIndex(), -1);
    EXPECT_EQ(clicked.count(), 0);
}

// The panel's fixed colours stay on a light palette; on a dark one its faces turn dark, so
// the palette's light text reads on them.
TEST(CategoryButtons, FixedColoursGiveWayToADarkPalette)
{
    CategoryButtons panel;
    PanelButtons::setUpDrivePanel(&panel);
    panel.addButton({ QStringLiteral("DATA(/data)"), QIcon(), QStringLiteral("/data"), 4, 1 });
    panel.resize(150, 80);
    panel.show();
    // Both points lie four pixels in from a top right corner and must hit plain fill: the light
    // colours are compared exactly, so a border or a letter under the point would fail the test.
    const QPoint face = panel.buttonRect(0).topRight() + QPoint(-4, 4);
    const QPoint caption = panel.categoryRect().topRight() + QPoint(-4, 4);
    const QImage light = panel.viewport()->grab().toImage();
    EXPECT_EQ(light.pixelColor(face), CategoryButtons::colorFromBgr(0x00EEF6F7));
    EXPECT_EQ(light.pixelColor(caption), CategoryButtons::colorFromBgr(0x00EAFFFF));

    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Base, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    panel.setPalette(dark);
    const QImage shown = panel.viewport()->grab().toImage();
    for (const QPoint &at : { face, caption }) {
        // Lightness runs from 0 to 255, so below 90 is clearly dark. The second check measures the
        // same fill against the palette's text colour.
        EXPECT_LT(shown.pixelColor(at).lightness(), 90) << at.x() << "," << at.y();
        EXPECT_GE(FixedColours::contrast(shown.pixelColor(at), dark.color(QPalette::Text)), 7.0);
    }
    // The caption row and the buttons still differ.
    EXPECT_NE(shown.pixelColor(face), shown.pixelColor(caption));
}

// The keyboard's mark stands out at 3:1 or more from the fill it is drawn on and from the
// panel beside it, on a light and a dark palette, and the selected button without the
// keyboard shows none.
TEST(CategoryButtons, TheKeyboardsMarkStandsOutAndIsNotTheSelection)
{
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    dark.setColor(QPalette::Base, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    for (const bool onDark : { false, true }) {
        CategoryButtons panel;
        PanelButtons::setUpSpecialFolderPanel(&panel);
        if (onDark)
            panel.setPalette(dark);
        for (const char *name : { "回收站", "桌面" })
            panel.addButton({ QString::fromUtf8(name), QIcon(), QStringLiteral("/x"), -1, 0 });
        panel.resize(150, 200);
        panel.show();
        // A widget gets the keyboard focus only in an active window, so the window is activated
        // first and the focus is then waited for.
        QApplication::setActiveWindow(&panel);
        panel.setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.hasFocus(); }));
        // Returns the weaker of two contrasts, so both must reach the limit. The mark is read one
        // pixel inside the left edge at half height, the fill near the top right corner. The
        // caption row has no pixel to its left when it starts at 0, so the second comparison is
        // left out there.
        const auto markOn = [&](const QRect &face) {
            const QImage image = panel.viewport()->grab().toImage();
            const QColor mark = image.pixelColor(face.left() + 1, face.center().y());
            const QColor fill = image.pixelColor(face.right() - 4, face.top() + 4);
            qreal least = FixedColours::contrast(mark, fill);
            if (face.left() > 0) // the gap between the buttons
                least = std::min(least, FixedColours::contrast(mark, image.pixelColor(face.left() - 1, face.top())));
            return least;
        };
        // The caption row, then a button, as the keyboard reaches them.
        EXPECT_GE(markOn(panel.categoryRect()), 3.0) << onDark;
        QTest::keyClick(&panel, Qt::Key_Return);
        QTest::keyClick(&panel, Qt::Key_Down);
        ASSERT_EQ(panel.currentIndex(), 0);
        // Shrinking the rectangle by one pixel on each side gives the painted face and leaves the
        // gap beside it to be sampled at left - 1.
        const QRect face = panel.buttonRect(0).adjusted(1, 1, -1, -1);
        EXPECT_GE(markOn(face), 3.0) << onDark;
        panel.clearFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel.hasFocus(); }));
        // Without the focus the mark's pixel should be nearly the same as the fill, a contrast
        // close to 1, though the button was current a moment ago.
        EXPECT_LT(markOn(face), 1.5) << onDark;
    }
}
