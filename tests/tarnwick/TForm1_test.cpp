/*
 * Starts the main window from a prepared conf.ini and checks what it restores, what it reports and
 * what it writes back. Each test has its own settings folder, and the window is built after that
 * file is written. FormClose() does the saving, so results are read from the file after it has
 * run. The cases cover a first start, stored and lost folders, damaged settings and a termination
 * signal.
 */
#include "tarnwick/TForm1.h"

#include "FakePrompts.h"
#include "TempTree.h"
#include "core/AppPaths.h"
#include "core/ClassIds.h"
#include "core/IniFile.h"
#include "widgets/Application.h"
#include "widgets/TShellListView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSplitter>
#include <QTabBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <csignal>
#include <memory>

namespace {

// A settings folder of its own for each start of the window.
struct StartUp : ::testing::Test
{
    TempTree settings;
    TempTree tree;
    FakePrompts prompts;
    std::unique_ptr<TForm1> form;

    void SetUp() override { AppPaths::setSettingsFolderOverride(settings.root()); }
    void TearDown() override
    {
        // The window is destroyed while the override still holds, so it cannot reach the real
        // settings folder.
        form.reset();
        AppPaths::setSettingsFolderOverride(QString());
    }
    void conf(const QByteArray &text) { settings.file("conf.ini", text); }
    TForm1 &start()
    {
        form = std::make_unique<TForm1>();
        form->show();
        // Lets the events queued by show() be handled, so that sizes and visibility have settled
        // before a test looks at them.
        QCoreApplication::processEvents();
        return *form;
    }
    // Builds a new reader on each call, so a test takes it after FormClose() to see what was
    // saved.
    IniFile ini() const { return IniFile(settings.path("conf.ini")); }
};

} // namespace

TEST_F(StartUp, FirstStartUsesDefaultsAndOneEntryHistories)
{
    TForm1 &f = start();
    // The stored figures are the outer size and place, frame included.
    EXPECT_EQ(f.frameGeometry().size(), QSize(1024, 800));
    EXPECT_EQ(f.pos(), QPoint(10, 10));
    EXPECT_EQ(f.Panel1->width(), 250);
    EXPECT_EQ(f.Panel5->width(), 100);
    EXPECT_TRUE(prompts.texts.isEmpty());
    // Each of the six tabs has a history of its own, which starts with the home folder as its one
    // entry.
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(f.tabHistory().entries(t), QStringList{QDir::homePath()}) << t;
        EXPECT_EQ(f.tabHistory().index(t), 0);
    }
    EXPECT_EQ(f.shellList()->Root(), QDir::homePath());
    EXPECT_FALSE(f.ToolButton10->isVisible());
}

TEST_F(StartUp, StoredFoldersAndGeometryAreRestoredAndSavedBack)
{
    tree.folder("zero");
    tree.folder("三 three");
    // Folders are stored by tab number, here for tabs 0 and 3. The second name holds a space and
    // Chinese characters, which have to survive the round trip through UTF-8.
    conf("[mainform]\nwidth=900\nHeight=700\ntop=20\nleft=30\n[panel1]\nWidth=180\n[panel5]\nWidth=120\n[path]\n0="
         + tree.path("zero").toUtf8() + "\n3=" + tree.path("三 three").toUtf8() + "\n");
    TForm1 &f = start();
    EXPECT_EQ(f.frameGeometry().size(), QSize(900, 700));
    EXPECT_EQ(f.shellList()->Root(), tree.path("zero"));
    EXPECT_EQ(f.tabHistory().current(3), tree.path("三 three"));
    EXPECT_EQ(f.Panel1->width(), 180);
    f.FormClose();
    IniFile after = ini();
    EXPECT_EQ(after.readString("path", "0", ""), tree.path("zero"));
    EXPECT_EQ(after.readString("path", "3", ""), tree.path("三 three"));
    EXPECT_EQ(after.readInteger("mainform", "width", 0), f.frameGeometry().width());
    EXPECT_EQ(after.readInteger("panel1", "Width", 0), 180);
}

TEST_F(StartUp, LostFolderOfTabZeroIsReportedOnceAndReplaced)
{
    conf("[path]\n0=" + tree.path("deleted").toUtf8() + "\n3=" + tree.path("also deleted").toUtf8() + "\n");
    TForm1 &f = start();
    // Two stored folders are gone but one report is expected, because only tab 0 is opened at
    // start.
    ASSERT_EQ(prompts.texts, QStringList{QStringLiteral("上次保存的目录不存在！")});
    EXPECT_EQ(f.tabHistory().entries(0), QStringList{QDir::homePath()});
    // The caption of tab 0 is the folder in full.
    EXPECT_EQ(f.TabControl1->tabText(0), QDir::homePath());
    // Other tabs keep their stored folders until they are selected.
    EXPECT_EQ(f.tabHistory().current(3), tree.path("also deleted"));
}

TEST_F(StartUp, ClosingStoresTheCurrentPositionAndVirtualFoldersInTheirParsingForm)
{
    tree.folder("a");
    tree.folder("b");
    TForm1 &f = start();
    ASSERT_TRUE(f.shellList()->setRoot(tree.path("a")));
    ASSERT_TRUE(f.shellList()->setRoot(tree.path("b")));
    // After this step b is still the newest folder visited but a is the current one. Saving has to
    // store the current one, as the check on key 0 shows.
    f.ToolButton0Click(); // back to a
    EXPECT_EQ(f.shellList()->Root(), tree.path("a"));
    f.TabControl1->setCurrentIndex(1);
    // The folder is asked for by one name and stored by another: conf.ini has to hold the value of
    // ClassIds::Computer, and the next start has to accept that form.
    ASSERT_TRUE(f.shellList()->setRoot(QStringLiteral("rfMyComputer")));
    f.FormClose();
    EXPECT_EQ(ini().readString("path", "0", ""), tree.path("a"));
    EXPECT_EQ(ini().readString("path", "1", ""), ClassIds::Computer);

    // The next start shows the virtual folder again in tab 1.
    form.reset();
    TForm1 &again = start();
    again.TabControl1->setCurrentIndex(1);
    EXPECT_EQ(again.shellList()->Root(), ClassIds::Computer);
}

TEST_F(StartUp, GarbageSettingsStartWithDefaultsAndLoseNoOtherSection)
{
    // Height=abc and the empty top fall back to 800 and 10, and the empty folder for tab 0 counts
    // as none stored, so the home folder is used without a prompt. The sections of other windows
    // and the line of junk have to come through the save.
    conf(QByteArray("\x01\x02 binary junk\n[mainform]\nwidth=99999999999999\nHeight=abc\ntop=\n[seach]\nseachtype=1\n"
                    "[previewform]\nleft=5\n= no key\n[path]\n0=\n"));
    TForm1 &f = start();
    EXPECT_EQ(f.frameGeometry().height(), 800);
    EXPECT_EQ(f.y(), 10);
    EXPECT_TRUE(prompts.texts.isEmpty());
    f.FormClose();
    IniFile after = ini();
    EXPECT_EQ(after.readInteger("seach", "seachtype", 0), 1);
    EXPECT_EQ(after.readInteger("previewform", "left", 0), 5);
    EXPECT_EQ(after.readString("path", "0", ""), QDir::homePath());
    // Read as raw bytes, because the junk line has no key by which the settings reader could
    // return it.
    QFile raw(settings.path("conf.ini"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains("\x01\x02 binary junk"));
}

TEST_F(StartUp, TerminationSignalRunsTheCloseSequence)
{
    tree.folder("here");
    TForm1 &f = start();
    ASSERT_TRUE(f.shellList()->setRoot(tree.path("here")));
    // Has to come before the signal is raised, since the default action of SIGTERM would end the
    // test process.
    Application::closeOnTermination(&f);
    ::raise(SIGTERM);
    // The close may need the event loop to run, so events are handled in up to 50 rounds, ending
    // as soon as the window is hidden.
    for (int i = 0; i < 50 && f.isVisible(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(ini().readString("path", "0", ""), tree.path("here"));
}
