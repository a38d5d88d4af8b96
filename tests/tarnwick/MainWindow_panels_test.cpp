#include "tarnwick/MainWindow.h"

#include "FakePrompts.h"
#include "LoopVolume.h"
#include "TempTree.h"
#include "core/settings/AppPaths.h"
#include "core/namespace/ClassIds.h"
#include "core/folderinfo/StatusTexts.h"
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

// The main window on a settings folder of its own, with the questions scripted.
struct Window
{
    TempTree settings;
    FakePrompts prompts;
    std::unique_ptr<MainWindow> form;

    Window()
    {
        AppPaths::setSettingsFolderOverride(settings.root());
        form = std::make_unique<MainWindow>();
        form->show();
        prompts.clear(); // whatever start-up asked is not this test's business
    }
    ~Window()
    {
        form.reset();
        AppPaths::setSettingsFolderOverride(QString());
    }

    QStringList captions(CategoryButtons *panel) const
    {
        QStringList out;
        for (int i = 0; i < panel->count(); ++i)
            out << panel->button(i).caption;
        return out;
    }
    void click(CategoryButtons *panel, int index)
    {
        if (panel->isCollapsed())
            QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, panel->categoryRect().center());
        panel->ensurePolished();
        QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, panel->buttonRect(index).center());
    }
    int indexOf(CategoryButtons *panel, const QString &caption) const { return int(captions(panel).indexOf(caption)); }
    QString upper(int panel) const { return form->StatusBar1->panelText(panel); }
    QString lower(int panel) const { return form->StatusBar2->panelText(panel); }
};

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
    Window w;
    CategoryButtons *drives = w.form->CategoryButtons1;
    // Other programs may mount while this runs: the buttons follow the mount table.
    auto expected = [] {
        QStringList captions;
        for (const Volume &v : VolumeList::current())
            captions << v.label + "(" + v.mountPoint + ")";
        return captions;
    };
    QTRY_COMPARE_WITH_TIMEOUT(w.captions(drives), expected(), 5000);
    EXPECT_EQ(drives->height(), 24 * int(w.captions(drives).size()) + 30);
    EXPECT_FALSE(drives->isCollapsed());
    EXPECT_TRUE(w.form->CategoryButtons2->isCollapsed());

    w.click(drives, 0);
    EXPECT_EQ(w.form->shellList()->Root(), "/");
    // A volume root: the drive text, and no size.
    // The home folder's run may have filled both panels already; the root's run clears the size.
    QTRY_COMPARE_WITH_TIMEOUT(w.upper(2), QString(), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(w.upper(1).startsWith(QString::fromUtf8("/(")), 5000);
    EXPECT_TRUE(w.upper(1).contains(QString::fromUtf8("     总空间:")));
    EXPECT_TRUE(w.prompts.texts.isEmpty());
}

TEST(MainWindowPanels, NavigationErrorsOfDriveButtonsAreShownOfSpecialFoldersNot)
{
    Window w;
    TempTree gone;
    const QString missing = gone.path("no-medium");
    const QString before = w.form->shellList()->Root();

    w.form->CategoryButtons1->addButton({ "(" + missing + ")", QIcon(), missing });
    w.click(w.form->CategoryButtons1, w.form->CategoryButtons1->count() - 1);
    EXPECT_EQ(w.prompts.texts.size(), 1);
    EXPECT_EQ(w.form->shellList()->Root(), before);

    w.prompts.clear();
    w.form->CategoryButtons2->addButton({ QString::fromUtf8("我的音乐"), QIcon(), missing });
    w.click(w.form->CategoryButtons2, w.form->CategoryButtons2->count() - 1);
    EXPECT_TRUE(w.prompts.texts.isEmpty());
    EXPECT_EQ(w.form->shellList()->Root(), before);
}

TEST(MainWindowPanels, SpecialFolderButtonsOpenTheirTargets)
{
    Window w;
    CategoryButtons *special = w.form->CategoryButtons2;
    const QStringList captions = w.captions(special);
    // The virtual folders exist on every machine, in table order.
    ASSERT_GE(captions.size(), 3);
    EXPECT_EQ(captions.mid(0, 2), QString::fromUtf8("回收站 我的电脑").split(' '));
    for (const char *name : { "回收站", "我的电脑", "网上邻居" }) {
        int i = w.indexOf(special, QString::fromUtf8(name));
        ASSERT_GE(i, 0) << name;
        w.click(special, i);
        EXPECT_EQ(w.form->shellList()->Root(), special->button(i).target) << name;
        // A virtual folder has no size to add up.
        QTRY_COMPARE_WITH_TIMEOUT(w.upper(2), QString(), 5000);
    }
    EXPECT_TRUE(w.prompts.texts.isEmpty());
}

TEST(MainWindowPanels, FolderInformationFollowsTheShownFolder)
{
    Window w;
    TempTree tree;
    sparseFile(tree, "big/a.bin", 3 * 1024 * 1024);
    sparseFile(tree, "small/b.bin", 1024 * 1024 + 256 * 1024);
    const QString root = VolumeList::volumeRootOf(tree.root(), VolumeList::current());

    QString error;
    ASSERT_TRUE(w.form->shellList()->setRoot(tree.path("big"), &error)) << error.toStdString();
    ASSERT_TRUE(w.form->shellList()->setRoot(tree.path("small"), &error)) << error.toStdString();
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
    } cases[] = { { w.form->StatusBar1, { 10, 350, 250, 200 } }, { w.form->StatusBar2, { 10, 120, 700, 350 } } };
    for (const Case &c : cases) {
        ASSERT_EQ(c.bar->panelCount(), int(c.widths.size())) << c.bar->objectName().toStdString();
        for (int i = 0; i < c.bar->panelCount(); ++i)
            EXPECT_EQ(c.bar->panel(i)->width(), c.widths[size_t(i)]) << c.bar->objectName().toStdString() << i;
    }
    EXPECT_EQ(w.form->Timer2->interval(), 1000);
    EXPECT_TRUE(w.form->Timer2->isActive());

    w.form->Timer2Timer();
    w.form->Timer2Timer();
    EXPECT_TRUE(QRegularExpression(QString::fromUtf8("^CPU占用率:-?\\d+\\.\\d\\d%$")).match(w.lower(1)).hasMatch())
        << w.lower(1).toStdString();
    EXPECT_TRUE(QRegularExpression(
        QString::fromUtf8("^内存占用率:\\d+% \\|\\| 总物理内存:\\d+\\.\\d\\dMB  已用物理内存:"
                          "\\d+\\.\\d\\dMB  交换文件大小:\\d+\\.\\d\\dMB  已用交换文件:\\d+\\.\\d\\dMB$"))
                    .match(w.lower(2))
                    .hasMatch())
        << w.lower(2).toStdString();
    EXPECT_TRUE(w.lower(0).isEmpty());
    EXPECT_TRUE(w.lower(3).isEmpty());
}

TEST(MainWindowPanels, TheDriveTextKeepsItsLabelAndFiguresForALongMountPoint)
{
    Window w;
    const QString text = StatusTexts::driveText(
        "/media/me/a-removable-disk-with-a-rather-long-name", "照片备份", 931ull << 30, 100ull << 30, QLocale::c());
    w.form->StatusBar1->setPanelText(1, text);
    QLabel *panel = w.form->StatusBar1->panel(1);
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
    if (!loop.usable())
        GTEST_SKIP() << loop.whyNot().toStdString();
    Window w;
    CategoryButtons *drives = w.form->CategoryButtons1;
    const QString caption = QString::fromUtf8("测试盘(") + loop.mountPoint() + ")";
    ASSERT_EQ(w.indexOf(drives, caption), -1);

    ASSERT_TRUE(loop.mount());
    QTRY_VERIFY_WITH_TIMEOUT(w.indexOf(drives, caption) >= 0, 5000);
    // The panel holds what the mount table holds, whatever else is mounted meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(drives->count(), int(VolumeList::current().size()), 5000);
    EXPECT_EQ(drives->height(), 24 * drives->count() + 30);
    w.click(drives, w.indexOf(drives, caption));
    EXPECT_EQ(w.form->shellList()->Root(), loop.mountPoint());
    QTRY_VERIFY_WITH_TIMEOUT(
        w.upper(1).startsWith(loop.mountPoint() + QString::fromUtf8("(测试盘)     总空间:")), 5000);

    // The list leaves the volume before it goes, as a user would.
    QString error;
    ASSERT_TRUE(w.form->shellList()->setRoot(tree.root(), &error)) << error.toStdString();
    ASSERT_TRUE(loop.unmount());
    QTRY_VERIFY_WITH_TIMEOUT(w.indexOf(drives, caption) == -1, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(drives->count(), int(VolumeList::current().size()), 5000);
    EXPECT_EQ(drives->height(), 24 * drives->count() + 30);
}
