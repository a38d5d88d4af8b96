/*
 * Drives the side panels with their drive and special folder buttons, and the texts in the two
 * status bars. The window starts inside the constructor of Window, so a test that needs its own
 * volumes or home folders passes a callback that sets them up first. Clicks go through click(),
 * which opens a collapsed panel, and the outcome is read from Root() of the file list and from
 * upper() and lower(), the texts of the two bars. Texts and buttons that arrive later are polled
 * for up to five seconds.
 */
#include "MainWindowFixture.h"
#include "tarnwick/MainWindow.h"

#include "FakePrompts.h"
#include "LoopVolume.h"
#include "TempTree.h"
#include "core/folderinfo/StatusTexts.h"
#include "core/namespace/ClassIds.h"
#include "core/settings/AppPaths.h"
#include "core/system/VolumeList.h"
#include "widgets/CategoryButtons.h"
#include "widgets/TShellListView.h"
#include "widgets/TStatusBar.h"

#include <QFile>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The main window on a machine of its own, with the questions scripted.
struct Window : MainWindowFixture
{
    FakePrompts prompts;

    // Volumes and a home of its own are set before the window starts.
    explicit Window(const std::function<void(Window &)> &before = {})
    {
        // The default argument is an empty std::function, and calling one of those throws
        // std::bad_function_call.
        if (before)
            before(*this);
        start();
        prompts.clear(); // whatever start-up asked is not this test's business
    }
    // The form is a member of the base part and would outlive prompts; it is ended here while
    // prompts still exists.
    ~Window() { form.reset(); }

    QStringList captions(CategoryButtons *panel) const
    {
        QStringList out;
        for (int i = 0; i < panel->count(); ++i)
            out << panel->button(i).caption;
        return out;
    }
    // The buttons of a collapsed panel cannot be hit, so its category header is clicked first to
    // open it. ensurePolished() applies the style before the button's rectangle is read, so that
    // the click lands on the geometry in use.
    void click(CategoryButtons *panel, int index)
    {
        if (panel->isCollapsed())
            QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, panel->categoryRect().center());
        panel->ensurePolished();
        QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, panel->buttonRect(index).center());
    }
    // Gives -1 when no button has the caption and the first match when several do. Check for -1
    // before passing the result to click().
    int indexOf(CategoryButtons *panel, const QString &caption) const { return int(captions(panel).indexOf(caption)); }
    QString upper(int panel) const { return control<TStatusBar>(*form, "StatusBar1")->panelText(panel); }
    QString lower(int panel) const { return control<TStatusBar>(*form, "StatusBar2")->panelText(panel); }
};

// resize() extends the new file to the wanted length without writing that many bytes, so megabytes
// cost next to no time. That is enough for tests that look at sizes and not at content.
QString sparseFile(TempTree &tree, const QString &name, qint64 size)
{
    QString path = tree.file(name);
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.resize(size);
    return path;
}

} // namespace

TEST(MainWindowPanels, DriveButtonsAreTheVolumeListAndLeadToTheirRoots)
{
    Window w([](Window &w) {
        Volume system;
        system.mountPoint = w.machine.folder("volumes/system");
        system.device = "8:1";
        system.label = QString::fromUtf8("系统");
        Volume usb;
        usb.mountPoint = w.machine.folder("volumes/usb");
        usb.device = "8:17";
        usb.removable = true;
        w.setVolumes({ system, usb });
    });
    CategoryButtons *drives = control<CategoryButtons>(*w.form, "CategoryButtons1");
    // The polling macro calls this again at each try, so the comparison follows the volume list
    // even if it changes during the wait. A label 系统 mounted at /v gives 系统(/v), and an empty
    // label gives (/v).
    auto expected = [] {
        QStringList captions;
        for (const Volume &v : VolumeList::current())
            captions << v.label + "(" + v.mountPoint + ")";
        return captions;
    };
    QTRY_COMPARE_WITH_TIMEOUT(w.captions(drives), expected(), 5000);
    // Checked apart from the comparison, since two empty lists would also be equal.
    ASSERT_EQ(w.captions(drives).size(), 2);
    // Each button takes 24 pixels and the rest of the panel 30, so two buttons make 78.
    EXPECT_EQ(drives->height(), 24 * int(w.captions(drives).size()) + 30);
    EXPECT_FALSE(drives->isCollapsed());
    EXPECT_TRUE(control<CategoryButtons>(*w.form, "CategoryButtons2")->isCollapsed());

    w.click(drives, 0);
    const QString system = w.machine.path("volumes/system");
    EXPECT_EQ(control<TShellListView>(*w.form, "ShellListView1")->Root(), system);
    // A volume root: the drive text, and no size.
    // The home folder's run may have filled both panels already; the root's run clears the size.
    QTRY_COMPARE_WITH_TIMEOUT(w.upper(2), QString(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(w.upper(1).startsWith(system + QString::fromUtf8("(系统)")), 5000);
    EXPECT_TRUE(w.upper(1).contains(QString::fromUtf8("     总空间:")));
    EXPECT_TRUE(w.prompts.texts.isEmpty());
}

TEST(MainWindowPanels, NavigationErrorsOfDriveButtonsAreShownOfSpecialFoldersNot)
{
    Window w;
    // Nothing is made under this name, so opening it must fail while the folder above it exists.
    TempTree gone;
    const QString missing = gone.path("no-medium");
    const QString before = control<TShellListView>(*w.form, "ShellListView1")->Root();

    control<CategoryButtons>(*w.form, "CategoryButtons1")->addButton({ "(" + missing + ")", QIcon(), missing });
    // The new button is the last one, hence count() - 1. The failure gives one message and the
    // list stays on the folder it showed.
    w.click(control<CategoryButtons>(*w.form, "CategoryButtons1"),
        control<CategoryButtons>(*w.form, "CategoryButtons1")->count() - 1);
    EXPECT_EQ(w.prompts.texts.size(), 1);
    EXPECT_EQ(control<TShellListView>(*w.form, "ShellListView1")->Root(), before);

    w.prompts.clear();
    // The same missing target is now put on the other panel. The list stays where it was here too,
    // but this time no message may appear.
    control<CategoryButtons>(*w.form, "CategoryButtons2")
        ->addButton({ QString::fromUtf8("我的音乐"), QIcon(), missing });
    w.click(control<CategoryButtons>(*w.form, "CategoryButtons2"),
        control<CategoryButtons>(*w.form, "CategoryButtons2")->count() - 1);
    EXPECT_TRUE(w.prompts.texts.isEmpty());
    EXPECT_EQ(control<TShellListView>(*w.form, "ShellListView1")->Root(), before);
}

// The buttons are what the home holds: a desktop folder has its button between the virtual ones.
TEST(MainWindowPanels, SpecialFolderButtonsOpenTheirTargets)
{
    const struct
    {
        const char *name;
        bool desktop;
        const char *first;
    } cases[] = {
        { "a home without a desktop folder", false, "回收站 我的电脑" },
        { "a home with one", true, "回收站 桌面 我的电脑" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The inner w is the window under construction, handed over before start(), so the desktop
        // folder exists when the buttons are made. Its absence in the first case is what leaves
        // the desktop button out.
        Window w([&](Window &w) {
            if (c.desktop)
                w.machine.folder("home/Desktop");
        });
        CategoryButtons *special = control<CategoryButtons>(*w.form, "CategoryButtons2");
        const QStringList captions = w.captions(special);
        // With a desktop folder the captions begin 回收站, 桌面, 我的电脑, so the desktop sits at index 1
        // and moves the computer from 1 to 2. At least one more caption has to follow, as 网上邻居 is
        // opened below.
        const QStringList first = QString::fromUtf8(c.first).split(' ');
        // The virtual folders exist on every machine, in table order.
        ASSERT_GE(captions.size(), first.size() + 1);
        EXPECT_EQ(captions.mid(0, first.size()), first);
        QStringList opened { QString::fromUtf8("回收站"), QString::fromUtf8("我的电脑"),
            QString::fromUtf8("网上邻居") };
        if (c.desktop)
            opened << QString::fromUtf8("桌面");
        for (const QString &name : opened) {
            int i = w.indexOf(special, name);
            ASSERT_GE(i, 0) << name.toStdString();
            w.click(special, i);
            EXPECT_EQ(control<TShellListView>(*w.form, "ShellListView1")->Root(), special->button(i).target)
                << name.toStdString();
            // A virtual folder has no size to add up.
            if (name != QString::fromUtf8("桌面")) {
                QTRY_COMPARE_WITH_TIMEOUT(w.upper(2), QString(), 5000);
            }
        }
        if (c.desktop) {
            EXPECT_EQ(
                special->button(w.indexOf(special, QString::fromUtf8("桌面"))).target, w.machine.path("home/Desktop"));
        }
        EXPECT_TRUE(w.prompts.texts.isEmpty());
    }
}

TEST(MainWindowPanels, FolderInformationFollowsTheShownFolder)
{
    Window w;
    TempTree tree;
    // The two sizes cannot be mistaken for each other: 3 MB against 1 MB plus 256 KB, which is
    // 1310720 bytes and is shown as 1.25MB.
    sparseFile(tree, "big/a.bin", 3 * 1024 * 1024);
    sparseFile(tree, "small/b.bin", 1024 * 1024 + 256 * 1024);
    const QString root = VolumeList::volumeRootOf(tree.root(), VolumeList::current());

    QString error;
    // The second folder is set without waiting for the first, whose size may still be being added
    // up. The text must settle on the folder shown last, not on a late result for big.
    ASSERT_TRUE(control<TShellListView>(*w.form, "ShellListView1")->setRoot(tree.path("big"), &error))
        << error.toStdString();
    ASSERT_TRUE(control<TShellListView>(*w.form, "ShellListView1")->setRoot(tree.path("small"), &error))
        << error.toStdString();
    QTRY_COMPARE_WITH_TIMEOUT(w.upper(2), QString::fromUtf8("当前目录大小为:1.25MB"), 5000);
    EXPECT_TRUE(w.upper(1).startsWith(root + "("));
}

TEST(MainWindowPanels, StatusLinesHaveTheirPanelsAndTheTimerFillsTheLowerOne)
{
    Window w;
    struct Case
    {
        TStatusBar *bar;
        std::vector<int> widths;
    } cases[] = { { control<TStatusBar>(*w.form, "StatusBar1"), { 10, 350, 250, 200 } },
        { control<TStatusBar>(*w.form, "StatusBar2"), { 10, 120, 700, 350 } } };
    for (const Case &c : cases) {
        // This must be an ASSERT: the loop below uses the panel number as an index into widths and
        // would read past its end if the bar had more panels.
        ASSERT_EQ(c.bar->panelCount(), int(c.widths.size())) << c.bar->objectName().toStdString();
        for (int i = 0; i < c.bar->panelCount(); ++i)
            EXPECT_EQ(c.bar->panel(i)->width(), c.widths[size_t(i)]) << c.bar->objectName().toStdString() << i;
    }
    EXPECT_EQ(control<QTimer>(*w.form, "Timer2")->interval(), 1000);
    EXPECT_TRUE(control<QTimer>(*w.form, "Timer2")->isActive());

    tick(*w.form, "Timer2");
    tick(*w.form, "Timer2");
    // The pattern allows a minus sign and demands two decimals: 3.50% matches, 3.5% does not.
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8("^CPU占用率:-?\\d+\\.\\d\\d%$")).match(w.lower(1)).hasMatch())
        << w.lower(1).toStdString();
    EXPECT_TRUE(QRegularExpression(
        QString::fromUtf8("^内存占用率:\\d+% \\|\\| 总物理内存:\\d+\\.\\d\\dMB  已用物理内存:"
                          "\\d+\\.\\d\\dMB  交换文件大小:\\d+\\.\\d\\dMB  已用交换文件:\\d+\\.\\d\\dMB$"))
                    .match(w.lower(2))
                    .hasMatch())
        << w.lower(2).toStdString();
    // The ticks fill panels 1 and 2 only. Panel 3 is the one that reports an index file that could
    // not be written, so it must be left alone by this timer.
    EXPECT_TRUE(w.lower(0).isEmpty());
    EXPECT_TRUE(w.lower(3).isEmpty());
}

TEST(MainWindowPanels, TheDriveTextKeepsItsLabelAndFiguresForALongMountPoint)
{
    Window w;
    // The sizes are multiples of 2 to the 30th bytes, so 931ull << 30 is shown as 931 G. The ull
    // is needed, since the value does not fit in a 32-bit int.
    const QString text = StatusTexts::driveText(
        "/media/me/a-removable-disk-with-a-rather-long-name", "照片备份", 931ull << 30, 100ull << 30, QLocale::c());
    control<TStatusBar>(*w.form, "StatusBar1")->setPanelText(1, text);
    QLabel *panel = control<TStatusBar>(*w.form, "StatusBar1")->panel(1);
    // The label's own text may be shortened, and then inside the mount point, so that its start,
    // the volume label and the figures all remain. panelText() and the tool tip still give the
    // text in full.
    const QString shown = panel->text();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8("(照片备份)     总空间:931 G 剩余空间:100 G"))) << shown.toStdString();
    EXPECT_TRUE(shown.startsWith("/media")) << shown.toStdString();
    EXPECT_LE(panel->fontMetrics().horizontalAdvance(shown), panel->contentsRect().width());
    EXPECT_EQ(w.upper(1), text);
    EXPECT_EQ(panel->toolTip(), text);
}

TEST(MainWindowPanels, LoopMountedVolumeComesAndGoesAsAButton)
{
    TempTree tree;
    LoopVolume loop(tree, QString::fromUtf8("测试盘"));
    // A machine may not allow loop mounts; the test is then skipped with the reason instead of
    // failing.
    if (!loop.usable())
        GTEST_SKIP() << loop.whyNot().toStdString();
    // The machine's mount table, as far as it holds what is mounted under the test's folder.
    Window w([&](Window &w) { w.setVolumesMountedUnder(tree.root()); });
    CategoryButtons *drives = control<CategoryButtons>(*w.form, "CategoryButtons1");
    const QString caption = QString::fromUtf8("测试盘(") + loop.mountPoint() + ")";
    // Without the button before the mount, one found afterwards must come from it.
    ASSERT_EQ(w.indexOf(drives, caption), -1);

    ASSERT_TRUE(loop.mount());
    QTRY_VERIFY_WITH_TIMEOUT(w.indexOf(drives, caption) >= 0, 5000);
    // The panel holds what the volume list holds.
    QTRY_COMPARE_WITH_TIMEOUT(drives->count(), int(VolumeList::current().size()), 5000);
    EXPECT_EQ(drives->height(), 24 * drives->count() + 30);
    w.click(drives, w.indexOf(drives, caption));
    EXPECT_EQ(control<TShellListView>(*w.form, "ShellListView1")->Root(), loop.mountPoint());
    QTRY_VERIFY_WITH_TIMEOUT(
        w.upper(1).startsWith(loop.mountPoint() + QString::fromUtf8("(测试盘)     总空间:")), 5000);

    // The list leaves the volume before it goes, as a user would.
    QString error;
    ASSERT_TRUE(control<TShellListView>(*w.form, "ShellListView1")->setRoot(tree.root(), &error))
        << error.toStdString();
    ASSERT_TRUE(loop.unmount());
    QTRY_VERIFY_WITH_TIMEOUT(w.indexOf(drives, caption) == -1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(drives->count(), int(VolumeList::current().size()), 5000);
    // The height shrinks with the list: one button fewer makes the panel 24 pixels lower.
    EXPECT_EQ(drives->height(), 24 * drives->count() + 30);
}
