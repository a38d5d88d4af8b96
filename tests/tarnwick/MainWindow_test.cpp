/*
 * Starts a real main window against a throwaway settings folder and checks what it restores, what
 * it writes back and what it tells the user. A typical test writes conf.ini first, starts the
 * window, drives it through its widgets and closes it, then reads the file again or starts a
 * second window on it. The fixture holds the window in form, while message texts collect in a fake
 * prompt object. The order matters: settings have to be in place before the start, and form has to
 * be reset before a second start and before the prompts go.
 */
#include "MainWindowFixture.h"
#include "core/namespace/FileName.h"
#include "tarnwick/MainWindow.h"

#include "FakePrompts.h"
#include "RecordingLauncher.h"
#include "TempTree.h"
#include "core/fileops/FileSystemOps.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/TShellChangeNotifier.h"
#include "core/settings/AppPaths.h"
#include "core/settings/IniFile.h"
#include "widgets/Application.h"
#include "widgets/DialogPrompts.h"
#include "widgets/OpenWithDialog.h"
#include "widgets/TShellListView.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// A machine of its own (settings, home, volumes) for each start of the window.
struct StartUp : ::testing::Test, MainWindowFixture
{
    TempTree tree;
    // A member of the derived struct is destroyed before the inherited form would be, so TearDown
    // has to drop the window explicitly while this object still exists.
    FakePrompts prompts;

    // Takes raw bytes rather than a QString, so that a test can store text that is not well
    // formed. Call it before the window is started.
    void conf(const QByteArray &text) { machine.file("settings/conf.ini", text); }
    // Builds a new reader at each call; call it after close() to see what the window stored.
    IniFile ini() const { return IniFile(settingsFolder + "/conf.ini"); }
    // The window goes before the prompts it asks.
    void TearDown() override { form.reset(); }
};

} // namespace

TEST_F(StartUp, FirstStartUsesDefaultsAndOneEntryHistories)
{
    // Built by hand instead of through start(), so that the check on the button below runs before
    // the event loop has had a turn.
    form = std::make_unique<MainWindow>();
    form->show();
    // The search button waits for the first complete index rebuild, which reports through the
    // event loop: before its first turn, and at last shown.
    EXPECT_FALSE(control<QToolButton>(*form, "ToolButton10")->isVisible());
    QCoreApplication::processEvents();
    MainWindow &f = *form;
    // The stored figures are the outer size and place, frame included.
    EXPECT_EQ(f.frameGeometry().size(), QSize(1024, 800));
    EXPECT_EQ(f.pos(), QPoint(10, 10));
    EXPECT_EQ(control<QWidget>(f, "Panel1")->width(), 250);
    EXPECT_EQ(control<QWidget>(f, "Panel5")->width(), 100);
    EXPECT_TRUE(prompts.texts.isEmpty());
    // Six tabs, 0 to 5: with nothing stored, each history holds just the home folder and its index
    // stands at that single entry.
    for (int t = 0; t < 6; ++t) {
        EXPECT_EQ(f.tabHistory().entries(t), QStringList { QDir::homePath() }) << t;
        EXPECT_EQ(f.tabHistory().index(t), 0);
    }
    EXPECT_EQ(control<TShellListView>(f, "ShellListView1")->Root(), QDir::homePath());
    QTRY_VERIFY(control<QToolButton>(f, "ToolButton10")->isVisible());
}

TEST_F(StartUp, StoredFoldersAndGeometryAreRestoredAndSavedBack)
{
    tree.folder("zero");
    tree.folder("三 three");
    // Only tabs 0 and 3 get a folder. Tab 0 is the one shown at the start, so its folder is
    // checked in the file list, while tab 3 can only be checked through its history.
    conf("[mainform]\nwidth=900\nHeight=700\ntop=20\nleft=30\n[panel1]\nWidth=180\n[panel5]\nWidth=120\n[path]\n0="
        + tree.path("zero").toUtf8() + "\n3=" + tree.path("三 three").toUtf8() + "\n");
    MainWindow &f = start();
    EXPECT_EQ(f.frameGeometry().size(), QSize(900, 700));
    EXPECT_EQ(control<TShellListView>(f, "ShellListView1")->Root(), tree.path("zero"));
    EXPECT_EQ(f.tabHistory().current(3), tree.path("三 three"));
    EXPECT_EQ(control<QWidget>(f, "Panel1")->width(), 180);
    f.close();
    // Read after close(), because closing is the step that writes the values back.
    IniFile after = ini();
    EXPECT_EQ(after.readString("path", "0", ""), tree.path("zero"));
    EXPECT_EQ(after.readString("path", "3", ""), tree.path("三 three"));
    EXPECT_EQ(after.readInteger("mainform", "width", 0), f.frameGeometry().width());
    EXPECT_EQ(after.readInteger("panel1", "Width", 0), 180);
}

TEST_F(StartUp, LostFolderOfTabZeroIsReportedOnceAndReplaced)
{
    conf("[path]\n0=" + tree.path("deleted").toUtf8() + "\n3=" + tree.path("also deleted").toUtf8() + "\n");
    MainWindow &f = start();
    // Two stored folders are missing, yet the whole list of messages must equal this single text:
    // the loss of tab 3's folder stays silent at the start.
    ASSERT_EQ(prompts.texts, QStringList { QStringLiteral("上次保存的目录不存在！") });
    EXPECT_EQ(f.tabHistory().entries(0), QStringList { QDir::homePath() });
    // The caption of tab 0 is the folder in full.
    EXPECT_EQ(control<QTabBar>(f, "TabControl1")->tabText(0), QDir::homePath());
    // Other tabs keep their stored folders until they are selected.
    EXPECT_EQ(f.tabHistory().current(3), tree.path("also deleted"));
}

TEST_F(StartUp, ClosingStoresTheCurrentPositionAndVirtualFoldersInTheirParsingForm)
{
    tree.folder("a");
    tree.folder("b");
    MainWindow &f = start();
    ASSERT_TRUE(control<TShellListView>(f, "ShellListView1")->setRoot(tree.path("a")));
    ASSERT_TRUE(control<TShellListView>(f, "ShellListView1")->setRoot(tree.path("b")));
    // The history of tab 0 now ends in a, b with the position on a. The file must therefore name
    // a, not b, although b was the last folder opened.
    control<QToolButton>(f, "ToolButton0")->click(); // back to a
    EXPECT_EQ(control<TShellListView>(f, "ShellListView1")->Root(), tree.path("a"));
    control<QTabBar>(f, "TabControl1")->setCurrentIndex(1);
    // The folder is set by its alias but stored as ClassIds::Computer, the form that the second
    // start has to understand.
    ASSERT_TRUE(control<TShellListView>(f, "ShellListView1")->setRoot(QStringLiteral("rfMyComputer")));
    f.close();
    EXPECT_EQ(ini().readString("path", "0", ""), tree.path("a"));
    EXPECT_EQ(ini().readString("path", "1", ""), ClassIds::Computer);

    // The next start shows the virtual folder again in tab 1.
    form.reset();
    MainWindow &again = start();
    control<QTabBar>(again, "TabControl1")->setCurrentIndex(1);
    EXPECT_EQ(control<TShellListView>(again, "ShellListView1")->Root(), ClassIds::Computer);
}

TEST_F(StartUp, GarbageSettingsStartWithDefaultsAndLoseNoOtherSection)
{
    // The width is too large for a 32-bit integer, Height is not a number and top is empty. Height
    // and top must fall back to 800 and 10, and the empty path of tab 0 must become the home
    // folder without a message.
    conf(QByteArray("\x01\x02 binary junk\n[mainform]\nwidth=99999999999999\nHeight=abc\ntop=\n[seach]\nseachtype=1\n"
                    "[previewform]\nleft=5\n= no key\n[path]\n0=\n"));
    MainWindow &f = start();
    EXPECT_EQ(f.frameGeometry().height(), 800);
    EXPECT_EQ(f.y(), 10);
    EXPECT_TRUE(prompts.texts.isEmpty());
    f.close();
    IniFile after = ini();
    // These two sections are not about the main window's own geometry or folders, so they show
    // that saving keeps what was already in the file.
    EXPECT_EQ(after.readInteger("seach", "seachtype", 0), 1);
    EXPECT_EQ(after.readInteger("previewform", "left", 0), 5);
    EXPECT_EQ(after.readString("path", "0", ""), QDir::homePath());
    // Read as plain bytes, because the junk line stands before any section and has no key to ask
    // for.
    QFile raw(settingsFile("conf.ini"));
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains("\x01\x02 binary junk"));
}

TEST_F(StartUp, TerminationSignalRunsTheCloseSequence)
{
    tree.folder("here");
    MainWindow &f = start();
    ASSERT_TRUE(control<TShellListView>(f, "ShellListView1")->setRoot(tree.path("here")));
    // Has to come before raise(): with the default action of SIGTERM the test process itself would
    // end.
    Application::closeOnTermination(&f);
    ::raise(SIGTERM);
    // Waits with the event loop running, since the close need not have happened by the time
    // raise() returns.
    QTRY_VERIFY(!f.isVisible());
    EXPECT_EQ(ini().readString("path", "0", ""), tree.path("here"));
}

TEST_F(StartUp, TerminationSignalsCloseEveryDialogAndEndTheLoop)
{
    RecordingLauncher launcher;
    const QString file = tree.file("photo.png", "x");
    const struct
    {
        const char *name;
        int signal;
        bool closeFails; // the close sequence's own message box must not hold it up either
    } cases[] = {
        { "SIGTERM", SIGTERM, false },
        { "SIGINT", SIGINT, false },
        { "SIGHUP, and the settings cannot be written", SIGHUP, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Real dialogs replace the recording prompts here, so a message box raised during the
        // close truly opens a modal loop. The object lives for one pass, which is why the
        // fixture's prompts are put back at the end of it.
        DialogPrompts dialogs;
        UserPrompts::setInstance(&dialogs);
        MainWindow &f = start();
        Application::closeOnTermination(&f);
        if (c.closeFails)
            AppPaths::setSettingsFolderOverride(settingsFile("gone"));
        // Seven Open-With dialogs without an owner, and two modal dialogs one inside the other.
        for (int i = 0; i < 7; ++i)
            OpenWithDialog::showFor(file, nullptr);
        int modalsReturned = 0;
        // The zero timers nest the loops: the first fires inside QApplication::exec(), the second
        // inside outer.exec(), the third inside inner.exec(). The signal thus arrives three loops
        // deep, and every one of them has to unwind.
        QTimer::singleShot(0, [&] {
            QDialog outer;
            QTimer::singleShot(0, [&] {
                QDialog inner(&outer);
                QTimer::singleShot(0, [&] { ::raise(c.signal); });
                inner.exec();
                // Reached only when exec() of the inner dialog returns; with the outer one the
                // count comes to 2.
                ++modalsReturned;
            });
            outer.exec();
            ++modalsReturned;
        });
        bool timedOut = false;
        // Turns a hang into a failure: after 20 seconds it closes the dialogs and quits the loop,
        // so the checks below still run.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            timedOut = true;
            Application::closeDialogs();
            QCoreApplication::quit();
        });
        watchdog.start(20000);
        QApplication::exec();
        watchdog.stop();

        EXPECT_FALSE(timedOut);
        EXPECT_EQ(modalsReturned, 2);
        EXPECT_FALSE(f.isVisible());
        // The main loop has ended, so objects passed to deleteLater() may still be waiting.
        // Deferred deletes are sent only when asked for by type like this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget *w : QApplication::topLevelWidgets()) {
            EXPECT_FALSE(w->isVisible() && qobject_cast<QDialog *>(w)) << w->metaObject()->className();
        }
        // In the failing case the settings folder does not exist, so there is no stored path to
        // look for.
        if (!c.closeFails) {
            EXPECT_TRUE(ini().hasKey("path", "0"));
        }
        // Undoes this pass before the next one: prompts and settings folder first, so that the
        // window is destroyed with both valid, then the stored file, so that the next start finds
        // defaults.
        UserPrompts::setInstance(&prompts);
        AppPaths::setSettingsFolderOverride(settingsFolder);
        form.reset();
        QFile::remove(settingsFile("conf.ini"));
    }
}

TEST_F(StartUp, StoredGeometryIsBroughtOntoTheScreen)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const struct
    {
        const char *name;
        QByteArray conf;
    } cases[] = {
        { "larger than the screen", "[mainform]\nwidth=99999\nHeight=99999\n" },
        { "the far ends of the integers", "[mainform]\nleft=2147483647\ntop=-2147483648\n" },
        { "on a monitor that was unplugged", "[mainform]\nleft=1700\ntop=10\n" },
        { "negative sizes", "[mainform]\nwidth=-1024\nHeight=-800\nleft=-50\n" },
        { "a quick-launch bar wider than the window", "[panel5]\nWidth=9999\n" },
        { "both panels wider than the window", "[panel1]\nWidth=5000\n[panel5]\nWidth=5000\n" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        conf(c.conf);
        MainWindow &f = start();
        // Tests the outer rectangle, so the title bar and borders must be on the screen too, not
        // just the client area.
        EXPECT_TRUE(screen.contains(f.frameGeometry()))
            << f.frameGeometry().x() << "," << f.frameGeometry().y() << " " << f.frameGeometry().width() << "x"
            << f.frameGeometry().height();
        EXPECT_GE(f.frameGeometry().width(), MainWindow::MinimumWidth);
        // The panels are fitted to the stored outer width; the frame takes a few pixels of the list.
        EXPECT_GE(control<TShellListView>(f, "ShellListView1")->width(),
            MainWindow::ListMinimumWidth - (f.frameGeometry().width() - f.width()));
        // The values are corrected silently; a bad geometry is no reason for a message.
        EXPECT_TRUE(prompts.texts.isEmpty());
        form.reset();
    }
}

TEST_F(StartUp, FoldersWithOddNamesComeBackExactlyOrGiveWayToTheirParent)
{
    const QString spaced = tree.folder("ends in a space ");
    const QString quoted = tree.folder("\"quoted\"");
    // The line break sits in the middle component, so the direct parent, "two\nlines", does not
    // fit on a settings line either. The nearest folder that does is the root of the tree, which
    // is what key 2 is expected to hold.
    const QString broken = tree.folder("two\nlines/below");
    // A folder from a Windows archive, its name in GBK: stored and read back as its own bytes.
    const QString gbk = tree.root() + "/" + FileName::decode("\xd6\xd0\xce\xc4");
    // Made with mkdir() on the encoded bytes, because they are not valid UTF-8. It also needs
    // encode() to give back exactly what decode() was given.
    ASSERT_EQ(::mkdir(FileName::encode(gbk).constData(), 0755), 0);
    MainWindow &f = start();
    ASSERT_TRUE(control<TShellListView>(f, "ShellListView1")->setRoot(spaced));
    control<QTabBar>(f, "TabControl1")->setCurrentIndex(1);
    ASSERT_TRUE(control<TShellListView>(f, "ShellListView1")->setRoot(quoted));
    control<QTabBar>(f, "TabControl1")->setCurrentIndex(2);
    ASSERT_TRUE(control<TShellListView>(f, "ShellListView1")->setRoot(broken));
    control<QTabBar>(f, "TabControl1")->setCurrentIndex(3);
    ASSERT_TRUE(control<TShellListView>(f, "ShellListView1")->setRoot(gbk));
    f.close();
    EXPECT_TRUE(prompts.texts.isEmpty()) << prompts.texts.join('\n').toStdString();
    // The mask drops the file type bits and leaves the permissions: readable and writable by the
    // owner alone.
    for (const char *name : { "conf.ini", "bgroup.Dat", "ilist.Dat" })
        EXPECT_EQ(FileSystemOps::entryOf(settingsFile(name)).mode & 0777, 0600u) << name;

    form.reset();
    MainWindow &again = start();
    EXPECT_TRUE(prompts.texts.isEmpty()) << prompts.texts.join('\n').toStdString();
    EXPECT_EQ(control<TShellListView>(again, "ShellListView1")->Root(), spaced);
    EXPECT_EQ(again.tabHistory().current(1), quoted);
    // A name that no settings line can hold: the tab's own key names its parent, as older
    // programs read it, and the whole history kept beside it brings the folder itself back.
    EXPECT_EQ(IniFile(AppPaths::confIni()).readString("path", "2", QString()), tree.root());
    EXPECT_EQ(again.tabHistory().current(2), broken);
    EXPECT_EQ(again.tabHistory().current(3), gbk);
}

TEST_F(StartUp, SettingsThatCannotBeWrittenAreReportedInChinese)
{
    MainWindow &f = start();
    // The folder goes away while the program runs.
    const QString gone = settingsFile("gone");
    AppPaths::setSettingsFolderOverride(gone);
    f.close();
    // One single message has to hold all three parts: what failed, the full path of the file and
    // the reason. Other messages may stand before or after it.
    auto told = [this](const QString &what, const QString &file) {
        for (const QString &text : prompts.texts)
            if (text.contains(what) && text.contains(file) && text.contains(QStringLiteral("找不到")))
                return true;
        return false;
    };
    EXPECT_TRUE(told(QStringLiteral("设置未能保存"), gone + "/conf.ini")) << prompts.texts.join('\n').toStdString();
    // The file list writes its columns when it goes.
    form.reset();
    EXPECT_TRUE(told(QStringLiteral("列设置未能保存"), gone + "/config.ini")) << prompts.texts.join('\n').toStdString();
}

// Not based on the fixture, since each case needs a sandbox of its own and the fixture would
// supply one for the whole test.
TEST(StartUpWithUnreadableSettings, TheFileIsSetAsideNamedAndAFreshOneWritten)
{
    const struct
    {
        const char *name;
        const char *file;
        bool pipe;
    } cases[] = {
        { "conf.ini is a folder", "conf.ini", false },
        { "config.ini is a folder", "config.ini", false },
        { "conf.ini is a pipe", "conf.ini", true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MainWindowFixture sandbox;
        FakePrompts prompts;
        const QString path = sandbox.settingsFile(c.file);
        // A plain open of a pipe for reading blocks until somebody writes to it, so this case
        // would hang a start that simply opened the file. In the folder cases, keep.txt shows
        // later that the contents moved along with the folder.
        if (c.pipe)
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            sandbox.machine.file("settings/" + QString(c.file) + "/keep.txt", "kept");
        {
            // Lives in an inner block so that it is destroyed before the files are checked: the
            // column settings in config.ini are written only when the file list goes.
            MainWindow form;
            form.show();
            QCoreApplication::processEvents();
            ASSERT_EQ(prompts.texts.size(), 1);
            EXPECT_TRUE(prompts.texts[0].contains(path)) << prompts.texts[0].toStdString();
            EXPECT_TRUE(prompts.texts[0].contains(path + ".unreadable")) << prompts.texts[0].toStdString();
            EXPECT_EQ(form.frameGeometry().size(), QSize(1024, 800));
            form.close();
        }
        EXPECT_TRUE(QFileInfo(path).isFile());
        if (c.pipe)
            EXPECT_TRUE(QFileInfo(path + ".unreadable").exists());
        else
            EXPECT_TRUE(QFileInfo::exists(path + ".unreadable/keep.txt"));
    }
}

TEST_F(StartUp, WindowDestroyedWithoutACloseReleasesItsFolderWatcher)
{
    const QString watched = tree.folder("watched");
    // The count is compared with this starting value rather than with zero, so watchers that
    // already run do not disturb the test.
    const int before = FolderChangeThread::runningCount();
    MainWindow &f = start();
    ASSERT_TRUE(control<TShellListView>(f, "ShellListView1")->setRoot(watched));
    QTRY_VERIFY(FolderChangeThread::runningCount() > before);
    form.reset();
    // Destruction without close() must still end the thread; the wait allows it some time to
    // finish.
    QTRY_COMPARE(FolderChangeThread::runningCount(), before);
    // A change after the window is gone reaches nothing of it.
    tree.file("watched/new.txt", "x");
    // Delivers whatever is still queued. A notification that kept a pointer to the destroyed
    // window would show itself here.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
