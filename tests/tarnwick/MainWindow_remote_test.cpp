// A remote place through the window, against a real sftp server on 127.0.0.1 (openssh) and gvfs
// started by the test on a private session bus: typed in the path bar, mounted through GIO with
// the password asked in Chinese, shown through its FUSE folder under its address.
#include "MainWindowFixture.h"
#include "tarnwick/MainWindow.h"
#include "tarnwick/PreviewWindow.h"

#include "DesktopServices.h"
#include "FakeClipboardStore.h"
#include "FakePrompts.h"
#include "ListLoad.h"
#include "RecordingOperationPrompts.h"
#include "SftpServer.h"
#include "TempTree.h"
#include "WindowPing.h"
#include "core/fileops/FileOperationPrompts.h"
#include "core/index/IndexFormat.h"
#include "core/index/IndexRebuildThread.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/TShellFolder.h"
#include "core/system/RemotePlaces.h"
#include "core/system/VolumeMonitor.h"
#include "viewer/MappedTextView.h"
#include "viewer/PreViewer.h"
#include "widgets/CategoryButtons.h"
#include "widgets/DialogPrompts.h"
#include "widgets/PathBar.h"
#include "widgets/TShellListView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <iostream>
#include <memory>
#include <mutex>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace {

// ssh keeps the keys of the servers it has met in root's home, which it takes from the password
// database, whatever $HOME says: the program runs in a mount namespace of its own, with an empty
// folder over /root, so the machine's own is never touched.
const bool g_ownMounts = [] {
    if (::geteuid() != 0 || qEnvironmentVariableIsSet("TARNWICK_OWN_MOUNTS"))
        return true;
    qputenv("TARNWICK_OWN_MOUNTS", "1");
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return false;
    QList<QByteArray> words = cmdline.readAll().split('\0');
    if (!words.isEmpty() && words.last().isEmpty())
        words.removeLast();
    const QByteArray self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toLocal8Bit();
    std::vector<QByteArray> argv { "unshare", "--mount", "--propagation", "private", self };
    for (int i = 1; i < words.size(); ++i)
        argv.push_back(words[i]);
    std::vector<char *> pointers;
    for (QByteArray &a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    ::execvp("unshare", pointers.data());
    return false;
}();

struct Remote
{
    Remote()
    {
        if (!g_ownMounts || !rootHome.isValid()) {
            whyNot = QStringLiteral("no mount namespace of its own");
            return;
        }
        if (::mount(QFile::encodeName(rootHome.path()).constData(), "/root", nullptr, MS_BIND, nullptr) != 0) {
            whyNot = QStringLiteral("cannot put a folder over /root");
            return;
        }
        services = &DesktopServices::start(DesktopServices::Level::SessionOnly);
        if (!services->ready())
            whyNot = services->whyNot();
        else if (!server.ready())
            whyNot = server.whyNot();
    }
    QTemporaryDir rootHome;
    DesktopServices *services = nullptr;
    SftpServer server;
    QString whyNot;
};

Remote &remote()
{
    static Remote r;
    return r;
}

int g_longestStallMs = 0;

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct RemoteWindow : ::testing::Test, MainWindowFixture
{
    static void SetUpTestSuite() { remote(); }

    void SetUp() override
    {
        ASSERT_TRUE(remote().whyNot.isEmpty()) << remote().whyNot.toStdString();
        // The fixture's volume and the remote places: the index walks nothing of the machine.
        Volume own;
        own.mountPoint = machine.folder("volumes/0");
        own.device = QStringLiteral("/dev/fixture");
        // The remote places come first, as a volume mounted at /srv comes after /run/user/0/gvfs.
        VolumeList::setSource([own] {
            std::vector<Volume> volumes;
            for (const Volume &v : VolumeList::machine())
                if (!v.address.isEmpty())
                    volumes.push_back(v);
            volumes.push_back(own);
            return volumes;
        });
        FileOperationPrompts::setFactory(
            [this](FileOperationKind) { return std::make_unique<RecordingPrompts>(operation); });
        start();
        preview = std::make_unique<PreviewWindow>();
        form->setPreviewWindow(preview.get());
        list = control<TShellListView>(*form, "ShellListView1");
        monitor = control<VolumeMonitor>(*form, "VolumeMonitor1");
        bar = control<PathBar>(*form, "PathBar");
        ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->hasVolumeMonitor(); }, 20000));
        ping = std::make_unique<WindowPing>();
    }
    void TearDown() override
    {
        if (ping) {
            std::cout << "longest wait of the window thread in this case: " << ping->longestMs() << " ms" << std::endl;
            g_longestStallMs = std::max(g_longestStallMs, ping->longestMs());
            ping.reset();
        }
        form->close();
        form.reset();
        preview.reset();
        FileOperationPrompts::setFactory(nullptr);
    }

    SftpServer &server() { return remote().server; }
    void type(const QString &text)
    {
        // With no window manager (a screenshot run) a window that closed leaves none active.
        QApplication::setActiveWindow(form.get());
        QTest::keyClick(list->currentView(), Qt::Key_L, Qt::ControlModifier);
        auto *edit = bar->findChild<QLineEdit *>("PathEdit");
        ASSERT_TRUE(edit && edit->isVisible());
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void answerPassword()
    {
        UserPrompts::PasswordAnswer answer;
        answer.user = server().user();
        answer.password = server().password();
        prompts.answerPasswordNext(answer);
        prompts.chooseNext(0); // an unknown server's key: 仍然登录
    }
    // Types the server's address and waits for the remote folder: its local FUSE folder.
    QString openServer()
    {
        answerPassword();
        type(server().address());
        if (!QTest::qWaitFor([&] { return list->Root().contains(QStringLiteral("/gvfs/sftp:host=127.0.0.1")); }, 30000))
            return QString();
        waitLoaded(*list);
        return list->Root();
    }
    void key(int key) { QTest::keyClick(list->currentView(), Qt::Key(key), Qt::ControlModifier); }
    void select(const QString &name)
    {
        list->clearSelection();
        list->selectRow(rowNamed(*list, name), true);
    }
    void refreshUntil(const std::function<bool()> &condition)
    {
        (void)QTest::qWaitFor(
            [&] {
                if (condition())
                    return true;
                control<QAction>(*form, "N7")->trigger();
                waitLoaded(*list);
                return condition();
            },
            20000);
    }
    void shot(const QString &name)
    {
        const QString folder = qEnvironmentVariable("TARNWICK_SHOTS");
        if (!folder.isEmpty())
            form->grab().save(folder + QLatin1Char('/') + name);
    }

    TempTree tree;
    FakePrompts prompts;
    FakeClipboardStore clipboard;
    std::shared_ptr<OperationRecord> operation = std::make_shared<OperationRecord>();
    std::unique_ptr<PreviewWindow> preview;
    TShellListView *list = nullptr;
    VolumeMonitor *monitor = nullptr;
    PathBar *bar = nullptr;
    std::unique_ptr<WindowPing> ping;
};

} // namespace

// Typed in the path bar, the server asks for its password in Chinese and shows; the bar and the
// tab show the address typed, not the FUSE folder. Files go in and out byte for byte, are renamed
// and deleted there, and a text file previews. The network folder and the drive panel list it.
TEST_F(RemoteWindow, ATypedAddressIsMountedAndWorksAsALocalFolder)
{
    ping->pause(); // the test's own files, written on this thread
    const QByteArray remoteBytes = randomBytes(2 * 1024 * 1024 + 5, 1);
    ASSERT_TRUE(server().put(QStringLiteral("远程 文件.bin"), remoteBytes));
    ASSERT_TRUE(server().put(QStringLiteral("说明.txt"), QByteArray("远程的文字\nsecond line\n")));
    ping->resume();

    const QString folder = openServer();
    ASSERT_FALSE(folder.isEmpty()) << prompts.texts.join('\n').toStdString();
    ASSERT_EQ(prompts.passwordRequests.size(), 1u);
    // gvfs offers the desktop's keyring, and the question offers it on.
    EXPECT_TRUE(prompts.passwordRequests.front().canRemember);
    EXPECT_EQ(prompts.passwordRequests.front().message,
        QStringLiteral("连接到“%1”需要用户“%2”的密码。").arg(server().address(), server().user()));
    EXPECT_TRUE(prompts.passwordRequests.front().needsPassword);
    // The path bar and the caption say the address the user typed.
    EXPECT_EQ(bar->shownPath(), server().address());
    // The tab is narrow: the address shortens as a path does (here to its last name), never to the
    // FUSE folder.
    const QString caption = control<QTabBar>(*form, "TabControl1")->tabText(0);
    EXPECT_TRUE(caption.endsWith(server().user()) && !caption.contains("gvfs")) << caption.toStdString();
    EXPECT_EQ(QDir(folder).canonicalPath(), QDir(folder).absolutePath());
    ASSERT_GE(rowNamed(*list, QStringLiteral("远程 文件.bin")), 0);

    // Out: the remote file copied to a local folder.
    select(QStringLiteral("远程 文件.bin"));
    key(Qt::Key_C);
    const QString local = tree.folder("local");
    ASSERT_TRUE(shownAndLoaded(*list, local));
    key(Qt::Key_V);
    QTRY_VERIFY_WITH_TIMEOUT(operation->finished == 1, 30000);
    EXPECT_TRUE(operation->succeeded) << operation->errors.join('\n').toStdString();
    EXPECT_EQ(contentOf(local + QStringLiteral("/远程 文件.bin")), remoteBytes);

    // In: a local file copied to the server.
    ping->pause();
    const QByteArray localBytes = randomBytes(1024 * 1024 + 3, 2);
    tree.file(QStringLiteral("local/本地 'a'.bin"), localBytes);
    ping->resume();
    control<QAction>(*form, "N7")->trigger();
    waitLoaded(*list);
    select(QStringLiteral("本地 'a'.bin"));
    key(Qt::Key_C);
    answerPassword(); // not asked again: the place is mounted
    type(server().address());
    QTRY_COMPARE_WITH_TIMEOUT(list->Root(), folder, 20000);
    waitLoaded(*list);
    EXPECT_EQ(prompts.passwordRequests.size(), 1u);
    key(Qt::Key_V);
    QTRY_VERIFY_WITH_TIMEOUT(operation->finished == 2, 30000);
    EXPECT_TRUE(operation->succeeded) << operation->errors.join('\n').toStdString();
    EXPECT_EQ(contentOf(server().home() + QStringLiteral("/本地 'a'.bin")), localBytes);

    // Renamed in place, on the server.
    refreshUntil([&] { return rowNamed(*list, QStringLiteral("本地 'a'.bin")) >= 0; });
    list->Edit(rowNamed(*list, QStringLiteral("本地 'a'.bin")), QStringLiteral("改名 后.bin"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(server().home() + QStringLiteral("/改名 后.bin")), 10000);
    EXPECT_FALSE(QFile::exists(server().home() + QStringLiteral("/本地 'a'.bin")));

    // The text file previews as a local one does.
    refreshUntil([&] { return rowNamed(*list, QStringLiteral("说明.txt")) >= 0; });
    select(QStringLiteral("说明.txt"));
    control<QToolButton>(*form, "ToolButton9")->click();
    auto *viewer = preview->findChild<PreViewer *>("PreViewer");
    QTRY_VERIFY_WITH_TIMEOUT(viewer->isLoaded(), 10000);
    EXPECT_TRUE(viewer->textView()->visibleRows().join('\n').contains(QStringLiteral("远程的文字")));
    control<QToolButton>(*form, "ToolButton9")->click();

    // Deleted: a server has no trash here, so it goes for good after its question.
    refreshUntil([&] { return rowNamed(*list, QStringLiteral("改名 后.bin")) >= 0; });
    select(QStringLiteral("改名 后.bin"));
    prompts.answerNext(UserPrompts::Answer::Yes);
    prompts.answerNext(UserPrompts::Answer::Yes);
    QTest::keyClick(list->currentView(), Qt::Key_Delete);
    QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(server().home() + QStringLiteral("/改名 后.bin")), 20000);
    EXPECT_TRUE(QFile::exists(server().home() + QStringLiteral("/说明.txt")));
    {
        // Its question names the file by the address the bar shows, not by the FUSE folder.
        std::lock_guard lock(operation->mutex);
        const QString asked = operation->confirmations.join('\n');
        EXPECT_TRUE(asked.contains(server().address() + QStringLiteral("/改名 后.bin"))) << asked.toStdString();
        EXPECT_FALSE(asked.contains(QStringLiteral("gvfs"))) << asked.toStdString();
    }

    // Among the drives as a network drive, by its address, and in the network folder.
    auto *drives = control<CategoryButtons>(*form, "CategoryButtons1");
    bool asDrive = false;
    for (int i = 0; i < drives->count(); ++i)
        asDrive = asDrive || drives->button(i).caption.contains(QStringLiteral("(sftp://"));
    EXPECT_TRUE(asDrive);
    // The network folder: the mounted place, and what GIO's network folder holds (its browser of
    // Windows shares), read when the folder is shown.
    ASSERT_TRUE(shownAndLoaded(*list, ClassIds::Network));
    auto networkRows = [&] {
        QStringList rows;
        for (int i = 0; i < list->count(); ++i)
            rows << list->FolderAt(i)->ShownName();
        return rows;
    };
    QTRY_VERIFY_WITH_TIMEOUT(networkRows().contains(QStringLiteral("Windows 网络")), 20000);
    EXPECT_TRUE(networkRows().join('\n').contains(QStringLiteral("127.0.0.1 上的 ") + server().user()))
        << networkRows().join('\n').toStdString();
    shot("i26-network.png");
}

// Through the dialog a person answers, read before it is answered: a wrong password is asked
// again and refused in Chinese, a cancel changes nothing; in either case the window stays where it
// was and the bar names that folder again (not the address typed). The right password mounts.
TEST_F(RemoteWindow, AWrongPasswordIsAskedAgainAndACancelChangesNothing)
{
    const QString folder = openServer();
    ASSERT_FALSE(folder.isEmpty());
    DialogPrompts dialogs(form.get());
    prompts.passwordsBy = [&](const UserPrompts::PasswordRequest &request, auto done, QWidget *owner) {
        dialogs.askPasswordLater(request, std::move(done), owner);
    };
    // A new host name is a new place.
    const QString address = QStringLiteral("sftp://%1@localhost:%2/").arg(server().user()).arg(server().port());
    // Answers each dialog that opens, until done() says so; how many were answered.
    auto answerDialogs = [&](const std::optional<QString> &password, const std::function<bool()> &done) {
        int answered = 0;
        QPointer<QWidget> last;
        (void)QTest::qWaitFor(
            [&] {
                if (done())
                    return true;
                QWidget *dialog = nullptr;
                for (QWidget *w : QApplication::topLevelWidgets())
                    if (w->objectName() == QLatin1String("PasswordDialog") && w->isVisible() && w != last)
                        dialog = w;
                if (!dialog)
                    return false;
                last = dialog;
                QTest::qWait(1500); // read first
                EXPECT_TRUE(dialog->isVisible());
                EXPECT_FALSE(list->noticeText().contains(QStringLiteral("已取消"))) << list->noticeText().toStdString();
                auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("Password"));
                EXPECT_TRUE(field);
                if (field && password)
                    QTest::keyClicks(field, *password);
                for (QPushButton *b : dialog->findChildren<QPushButton *>())
                    if (b->text() == (password ? QStringLiteral("连接") : QStringLiteral("取消"))) {
                        b->click();
                        break;
                    }
                ++answered;
                return false;
            },
            60000);
        return answered;
    };
    struct Round
    {
        const char *name;
        std::optional<QString> password;
    };
    for (const Round &round : { Round { "wrong every time", QStringLiteral("not it") }, Round { "cancelled", {} },
             Round { "right", server().password() } }) {
        SCOPED_TRACE(round.name);
        prompts.clear();
        list->showNotice(QString()); // the round before's
        prompts.chooseNext(0); // an unknown server's key: 仍然登录
        type(address);
        if (round.password == server().password()) {
            EXPECT_EQ(answerDialogs(round.password, [&] { return list->Root() != folder; }), 1);
            EXPECT_TRUE(list->Root().contains(QStringLiteral("/gvfs/sftp:host=localhost")))
                << list->Root().toStdString();
            EXPECT_EQ(bar->shownPath(), address);
            EXPECT_TRUE(prompts.texts.filter(QStringLiteral("无法连接")).isEmpty())
                << prompts.texts.join('\n').toStdString();
            break;
        }
        if (round.password) {
            EXPECT_GE(answerDialogs(
                          round.password, [&] { return !prompts.texts.filter(QStringLiteral("无法连接")).isEmpty(); }),
                2);
            ASSERT_FALSE(prompts.texts.isEmpty());
            EXPECT_TRUE(prompts.texts.last().contains(QStringLiteral("服务器拒绝了登录")))
                << prompts.texts.last().toStdString();
            EXPECT_FALSE(prompts.texts.last().contains(QStringLiteral("Permission")))
                << prompts.texts.last().toStdString();
        } else {
            EXPECT_EQ(answerDialogs(
                          round.password, [&] { return list->noticeText().contains(QStringLiteral("已取消连接")); }),
                1);
            EXPECT_TRUE(prompts.texts.filter(QStringLiteral("无法连接")).isEmpty())
                << prompts.texts.join('\n').toStdString();
        }
        EXPECT_FALSE(bar->isEditing());
        EXPECT_EQ(list->Root(), folder);
        EXPECT_EQ(bar->shownPath(), server().address());
    }
    prompts.passwordsBy = nullptr;
    QProcess::execute(QStringLiteral("gio"), { QStringLiteral("mount"), QStringLiteral("-u"), address });
}

// A server that stops answering holds up neither the index of the other volumes nor the window:
// its walk waits on a worker of its own, and goes on once the server answers again.
TEST_F(RemoteWindow, AStalledServerHoldsUpNeitherTheIndexNorTheWindow)
{
    const QString folder = openServer();
    ASSERT_FALSE(folder.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(monitor->volumes().begin(), monitor->volumes().end(),
                                 [&](const Volume &v) { return v.mounted && folder.startsWith(v.mountPoint); }),
        10000);
    const QString place = VolumeList::volumeRootOf(folder, monitor->volumes());
    const QString own = machine.path("volumes/0");
    ASSERT_TRUE(shownAndLoaded(*list, tree.folder("elsewhere")));
    // Whatever the runs at start wrote goes: what this run writes is looked for.
    QFile::remove(IndexFilePath(indexFolder, own));
    QFile::remove(IndexFilePath(indexFolder, place));
    server().freeze(true);
    tick(*form, "Timer1");
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(IndexFilePath(indexFolder, own)), 20000);
    EXPECT_FALSE(QFile::exists(IndexFilePath(indexFolder, place)));
    // The window answers meanwhile: another folder is shown at once.
    ASSERT_TRUE(shownAndLoaded(*list, ClassIds::Computer));
    // The server's walk waits meanwhile, on its own.
    EXPECT_TRUE(IndexRebuildThread::isWalking(place));
    server().freeze(false);
    // The server's root is the whole of its file system: its walk is stopped here, as an unmount would.
    IndexRebuildThread::holdVolume(place);
    QTRY_VERIFY_WITH_TIMEOUT(!IndexRebuildThread::isWalking(place), 30000);
    IndexRebuildThread::releaseVolume(place);
}

// A tab on a server that stopped answering: switching to it and reading it again leave the window
// answering, the list says it is reading, and shows the folder once the server answers again.
TEST_F(RemoteWindow, AStoppedServerHoldsUpNeitherATabSwitchNorARefresh)
{
    ping->pause();
    ASSERT_TRUE(server().put(QStringLiteral("停前 文件.txt"), QByteArray("x")));
    const QString sub = QStringLiteral("子 文件夹");
    ASSERT_TRUE(QDir().mkpath(server().home() + QLatin1Char('/') + sub));
    ASSERT_EQ(DesktopServices::run("chown", { server().user(), server().home() + QLatin1Char('/') + sub }), 0);
    ASSERT_TRUE(server().put(sub + QStringLiteral("/里面.txt"), QByteArray("y")));
    ping->resume();
    const QString folder = openServer();
    ASSERT_FALSE(folder.isEmpty());
    auto *tabs = control<QTabBar>(*form, "TabControl1");
    const int remoteTab = tabs->currentIndex();
    const int localTab = remoteTab == 0 ? 1 : 0;
    tabs->setCurrentIndex(localTab);
    ASSERT_TRUE(shownAndLoaded(*list, tree.folder("here")));

    // The server stops; a guard lets it go on after a long while, so a window that waits for it
    // is seen to have waited rather than hanging the test.
    struct Guard
    {
        SftpServer &server;
        std::mutex mutex;
        std::condition_variable wake;
        bool letGo = false;
        std::atomic_bool thawedByGuard = false;
        std::thread thread;
        explicit Guard(SftpServer &s)
            : server(s)
        {
            server.freeze(true);
            thread = std::thread([this] {
                std::unique_lock lock(mutex);
                if (!wake.wait_for(lock, std::chrono::seconds(25), [&] { return letGo; }))
                    thawedByGuard = true;
                server.freeze(false);
            });
            // What the file system had kept of the folder goes stale meanwhile.
            QTest::qWait(2500);
        }
        void thaw()
        {
            if (!thread.joinable())
                return;
            {
                std::lock_guard lock(mutex);
                letGo = true;
            }
            wake.notify_one();
            thread.join();
        }
        ~Guard() { thaw(); }
    };
    auto shown = [&] {
        QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading() && rowNamed(*list, QStringLiteral("停前 文件.txt")) >= 0, 30000);
        EXPECT_EQ(list->Root(), folder);
        EXPECT_EQ(bar->shownPath(), server().address());
    };
    {
        Guard guard(server());
        tabs->setCurrentIndex(remoteTab);
        QTest::qWait(100);
        EXPECT_FALSE(guard.thawedByGuard) << "the tab switch waited for the server";
        EXPECT_EQ(bar->shownPath(), server().address());
        EXPECT_TRUE(list->isLoading());
        EXPECT_EQ(list->count(), 0) << "rows of the folder before are still shown";
        control<QAction>(*form, "N7")->trigger();
        QTest::qWait(100);
        EXPECT_FALSE(guard.thawedByGuard) << "the refresh waited for the server";
        // And away again, at once, and back.
        tabs->setCurrentIndex(localTab);
        QTRY_COMPARE_WITH_TIMEOUT(list->Root(), tree.path("here"), 5000);
        EXPECT_FALSE(guard.thawedByGuard) << "leaving the folder waited for the server";
        tabs->setCurrentIndex(remoteTab);
        EXPECT_FALSE(guard.thawedByGuard);
    }
    shown();
    // The folder shown, read again while its server has stopped.
    {
        Guard guard(server());
        control<QAction>(*form, "N7")->trigger();
        QTest::qWait(100);
        EXPECT_FALSE(guard.thawedByGuard) << "the refresh of the shown folder waited for the server";
        EXPECT_TRUE(list->isLoading());
    }
    shown();
    // Into a sub-folder from the list, and up again, while the server has stopped.
    {
        select(sub);
        Guard guard(server());
        QTest::keyClick(list->currentView(), Qt::Key_Return);
        QTest::qWait(100);
        EXPECT_FALSE(guard.thawedByGuard) << "going into a sub-folder waited for the server";
        EXPECT_TRUE(list->isLoading());
        EXPECT_EQ(list->count(), 0) << "rows of the folder before are still shown";
        EXPECT_EQ(bar->shownPath(), server().address() + QLatin1Char('/') + sub);
        guard.thaw();
        QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading() && rowNamed(*list, QStringLiteral("里面.txt")) >= 0, 30000);
    }
    {
        Guard guard(server());
        control<QToolButton>(*form, "btnBack")->click();
        QTest::qWait(100);
        EXPECT_FALSE(guard.thawedByGuard) << "going up waited for the server";
        EXPECT_TRUE(list->isLoading());
        EXPECT_EQ(bar->shownPath(), server().address());
    }
    shown();
    const std::vector<int> selected = list->selectedRows();
    EXPECT_TRUE(std::find(selected.begin(), selected.end(), rowNamed(*list, sub)) != selected.end())
        << "the folder come from is not selected";
}

// The server goes away while a file is copied to it: the copy fails with a message, the local file
// stays whole, the window keeps answering, and the place leaves the list with a note.
TEST_F(RemoteWindow, AServerThatGoesAwayMidCopyLosesNothing)
{
    const QString folder = openServer();
    ASSERT_FALSE(folder.isEmpty());
    ping->pause(); // the test's own files, written on this thread
    const QByteArray big = randomBytes(48 * 1024 * 1024, 3);
    tree.file(QStringLiteral("out/大文件.bin"), big);
    ping->resume();
    ASSERT_TRUE(shownAndLoaded(*list, tree.path("out")));
    select(QStringLiteral("大文件.bin"));
    key(Qt::Key_C);
    ASSERT_TRUE(shownAndLoaded(*list, folder));
    key(Qt::Key_V);
    // Stopped once bytes are arriving.
    QTRY_VERIFY_WITH_TIMEOUT(
        !QDir(server().home()).entryList({ ".*大文件*", "*大文件*" }, QDir::Files | QDir::Hidden).isEmpty()
            || operation->finished,
        30000);
    ASSERT_EQ(operation->finished, 0) << "the copy ended before the server went";
    ping->pause();
    server().stop();
    ping->resume();
    QTRY_VERIFY_WITH_TIMEOUT(operation->finished == 1, 120000);
    EXPECT_FALSE(operation->succeeded);
    {
        std::lock_guard lock(operation->mutex);
        EXPECT_FALSE(operation->errors.isEmpty());
        std::cout << "the copy said: " << operation->errors.join(" | ").toStdString() << std::endl;
        // It says what happened: the server went.
        EXPECT_TRUE(operation->errors.join('\n').contains(QStringLiteral("连接已断开")))
            << operation->errors.join('\n').toStdString();
    }
    EXPECT_EQ(contentOf(tree.path(QStringLiteral("out/大文件.bin"))), big);
    // The window answered all along: a click on the computer folder is taken at once.
    ASSERT_TRUE(shownAndLoaded(*list, ClassIds::Computer));
}

class StallReport : public ::testing::Environment
{
public:
    void TearDown() override
    {
        std::cout << "longest wait of the window thread: " << g_longestStallMs << " ms" << std::endl;
        ::testing::Test::RecordProperty("longest_stall_ms", g_longestStallMs);
    }
};
const auto *g_report = ::testing::AddGlobalTestEnvironment(new StallReport);
const auto *g_services = ::testing::AddGlobalTestEnvironment(new DesktopServices::Environment);
