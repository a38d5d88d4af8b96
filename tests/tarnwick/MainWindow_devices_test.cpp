// Removable sticks through the window, against the desktop's real services: udisks2 on a system
// bus of the test's own, udev, and GIO's volume monitor (gvfs) on a private session bus. The
// sticks are loop devices over ext4 images, set up through udisks as a plugged stick appears.
#include "MainWindowFixture.h"
#include "tarnwick/MainWindow.h"

#include "DesktopServices.h"
#include "FakeClipboardStore.h"
#include "FakeFileOperationPrompts.h"
#include "FakePrompts.h"
#include "ListLoad.h"
#include "RecordingOperationPrompts.h"
#include "TempTree.h"
#include "WindowPing.h"
#include "core/fileops/FileOperationPrompts.h"
#include "core/index/IndexRebuildThread.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/TShellFolder.h"
#include "core/system/VolumeList.h"
#include "core/system/VolumeMonitor.h"
#include "widgets/CategoryButtons.h"
#include "widgets/TShellListView.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRandomGenerator>
#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <memory>
#include <mutex>

namespace {

DesktopServices &services()
{
    return DesktopServices::start(DesktopServices::Level::WithDevices);
}

// The longest the window kept a caller waiting over every case, for the report at the end.
int g_longestStallMs = 0;

QByteArray contentOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct DevicesWindow : ::testing::Test, MainWindowFixture
{
    static void SetUpTestSuite() { services(); }

    void SetUp() override
    {
        ASSERT_TRUE(services().ready()) << services().whyNot().toStdString();
        // The machine's volumes, but of them only the sticks of this test: the index walks nothing else.
        Volume own;
        own.mountPoint = machine.folder("volumes/0");
        own.device = QStringLiteral("/dev/fixture");
        VolumeList::setSource([own, prefix = labelPrefix()] {
            std::vector<Volume> volumes { own };
            for (const Volume &v : VolumeList::machine())
                if (v.label.startsWith(prefix))
                    volumes.push_back(v);
            return volumes;
        });
        FileOperationPrompts::setFactory(
            [this](FileOperationKind) { return std::make_unique<RecordingPrompts>(operation); });
        start();
        list = control<TShellListView>(*form, "ShellListView1");
        panel = control<CategoryButtons>(*form, "CategoryButtons1");
        monitor = control<VolumeMonitor>(*form, "VolumeMonitor1");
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
        FileOperationPrompts::setFactory(nullptr);
    }

    static QString labelPrefix() { return QStringLiteral("TW%1").arg(::getpid() % 100000); }
    static QString label(char tag) { return labelPrefix() + QLatin1Char(tag); }

    // A tool of the test runs while the window waits: that wait is the test's, not the program's.
    int tool(const QString &program, const QStringList &arguments, QString *output = nullptr)
    {
        ping->pause();
        const int code = DesktopServices::run(program, arguments, output);
        ping->resume();
        return code;
    }
    bool attached(const QString &device)
    {
        ping->pause();
        const bool there = services().stickAttached(device);
        ping->resume();
        return there;
    }
    QString plug(char tag)
    {
        ping->pause();
        const QString device = services().plugStick(label(tag));
        ping->resume();
        return device;
    }
    // The loop device stays after an unmount, as a stick stays plugged (udisks detaches a loop
    // device it mounted once it is unmounted).
    void keepAttached(const QString &device)
    {
        tool("gdbus",
            { "call", "--system", "--dest", "org.freedesktop.UDisks2", "--object-path",
                "/org/freedesktop/UDisks2/block_devices/" + device.section('/', -1), "--method",
                "org.freedesktop.UDisks2.Loop.SetAutoclear", "false", "{}" });
    }

    int buttonOf(const QString &name) const
    {
        for (int i = 0; i < panel->count(); ++i)
            if (panel->button(i).caption.startsWith(name + QLatin1Char('(')))
                return i;
        return -1;
    }
    void clickButton(int index)
    {
        QTest::mouseClick(panel->viewport(), Qt::LeftButton, {}, panel->buttonRect(index).center());
    }
    // The drive menu's entry of that name for the button, chosen; false when the menu lacks it.
    bool chooseFromDriveMenu(int index, const char *entry)
    {
        const QPoint pos = panel->buttonRect(index).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, panel->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(panel->viewport(), &event);
        auto *menu = control<QMenu>(*form, "DriveMenu");
        QAction *action = menu ? menu->findChild<QAction *>(QString::fromLatin1(entry)) : nullptr;
        if (menu)
            menu->hide();
        if (!action || !menu->actions().contains(action))
            return false;
        action->trigger();
        return true;
    }
    QStringList driveMenuEntries(int index)
    {
        const QPoint pos = panel->buttonRect(index).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, panel->viewport()->mapToGlobal(pos));
        QApplication::sendEvent(panel->viewport(), &event);
        auto *menu = control<QMenu>(*form, "DriveMenu");
        QStringList entries;
        for (QAction *a : menu->actions())
            if (!a->isSeparator())
                entries << a->text();
        menu->hide();
        return entries;
    }
    const Volume *volumeLabelled(const QString &name) const
    {
        for (const Volume &v : monitor->volumes())
            if (v.label == name)
                return &v;
        return nullptr;
    }
    bool mounted(const QString &name) const
    {
        const Volume *v = volumeLabelled(name);
        return v && v->mounted;
    }
    void copyKey(int key) { QTest::keyClick(list->currentView(), Qt::Key(key), Qt::ControlModifier); }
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
    TShellListView *list = nullptr;
    CategoryButtons *panel = nullptr;
    VolumeMonitor *monitor = nullptr;
    std::unique_ptr<WindowPing> ping;
};

} // namespace

// A plugged stick shows greyed with its label and size in the drive panel and in the computer
// folder, is mounted by a click and shown, takes a copy, is unmounted and ejected from its menu.
TEST_F(DevicesWindow, AStickIsMountedByAClickCopiedToUnmountedAndEjected)
{
    const QString name = label('A');
    // The computer folder shows, and takes the stick in when it is plugged.
    ASSERT_TRUE(shownAndLoaded(*list, ClassIds::Computer));
    const QString device = plug('A');
    ASSERT_FALSE(device.isEmpty());

    QTRY_VERIFY_WITH_TIMEOUT(buttonOf(name) >= 0, 20000);
    int button = buttonOf(name);
    EXPECT_TRUE(panel->button(button).dimmed);
    EXPECT_EQ(panel->button(button).caption, name + QStringLiteral("(未挂载，64.0 MB)"));
    EXPECT_EQ(driveMenuEntries(button), (QStringList { "打开", "挂载", "弹出" }));
    auto computerRow = [&]() -> TShellFolder * {
        for (int i = 0; i < list->count(); ++i)
            if (list->FolderAt(i)->ShownName() == name + QStringLiteral(" (未挂载)"))
                return list->FolderAt(i);
        return nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading() && computerRow(), 10000);
    QString size;
    computerRow()->OwnerFolder()->GetDetailsOf(computerRow()->ItemId(), 2, size);
    EXPECT_EQ(size, QStringLiteral("64.0 MB"));
    shot("i26-drives-unmounted.png");

    clickButton(button);
    QTRY_VERIFY_WITH_TIMEOUT(mounted(name), 20000);
    const QString mountPoint = volumeLabelled(name)->mountPoint;
    EXPECT_EQ(mountPoint, "/media/root/" + name);
    QTRY_COMPARE_WITH_TIMEOUT(list->Root(), mountPoint, 10000);
    button = buttonOf(name);
    ASSERT_GE(button, 0);
    EXPECT_FALSE(panel->button(button).dimmed);
    EXPECT_EQ(panel->button(button).caption, name + "(" + mountPoint + ")");
    EXPECT_EQ(driveMenuEntries(button), (QStringList { "打开", "卸载", "弹出" }));
    keepAttached(device);

    // A copy onto it, byte for byte.
    ping->pause(); // the test's own files, written on this thread
    const QByteArray bytes = randomBytes(3 * 1024 * 1024 + 17, 4242);
    tree.file(QStringLiteral("source/照片 1.bin"), bytes);
    ping->resume();
    ASSERT_TRUE(shownAndLoaded(*list, tree.path("source")));
    list->selectRow(rowNamed(*list, QStringLiteral("照片 1.bin")), true);
    copyKey(Qt::Key_C);
    ASSERT_TRUE(shownAndLoaded(*list, mountPoint));
    copyKey(Qt::Key_V);
    QTRY_VERIFY_WITH_TIMEOUT(operation->finished, 20000);
    EXPECT_TRUE(operation->succeeded) << operation->errors.join('\n').toStdString();
    EXPECT_EQ(contentOf(mountPoint + QStringLiteral("/照片 1.bin")), bytes);
    QTRY_VERIFY_WITH_TIMEOUT(rowNamed(*list, QStringLiteral("照片 1.bin")) >= 0, 10000);
    shot("i26-drives-mounted.png");

    // Unmounted from its menu while shown: the list moves away first, the stick stays plugged.
    ASSERT_TRUE(chooseFromDriveMenu(buttonOf(name), "DriveUnmount"));
    QTRY_VERIFY_WITH_TIMEOUT(!mounted(name) && volumeLabelled(name), 20000);
    EXPECT_EQ(list->Root(), ClassIds::Computer);
    const std::vector<MountEntry> table = VolumeList::mountTable();
    EXPECT_TRUE(
        std::none_of(table.begin(), table.end(), [&](const MountEntry &m) { return m.mountPoint == mountPoint; }));
    QTRY_VERIFY_WITH_TIMEOUT(buttonOf(name) >= 0 && panel->button(buttonOf(name)).dimmed, 10000);
    EXPECT_TRUE(prompts.texts.isEmpty()) << prompts.texts.join('\n').toStdString();

    // Ejected: the loop device is detached and its button goes.
    ASSERT_TRUE(chooseFromDriveMenu(buttonOf(name), "DriveEject"));
    QTRY_VERIFY_WITH_TIMEOUT(buttonOf(name) < 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!attached(device), 10000);
    EXPECT_TRUE(prompts.texts.isEmpty()) << prompts.texts.join('\n').toStdString();
}

// A stick that a program keeps busy: the unmount names that program and, turned down, leaves the
// stick mounted; with the program gone it unmounts. The window's own tab on it never counts.
TEST_F(DevicesWindow, ABusyStickNamesWhatKeepsItBusy)
{
    const QString name = label('B');
    const QString device = plug('B');
    ASSERT_FALSE(device.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(buttonOf(name) >= 0, 20000);
    clickButton(buttonOf(name));
    QTRY_VERIFY_WITH_TIMEOUT(mounted(name), 20000);
    const QString mountPoint = volumeLabelled(name)->mountPoint;
    QTRY_COMPARE_WITH_TIMEOUT(list->Root(), mountPoint, 10000);
    keepAttached(device);

    ping->pause();
    const pid_t sleeper = DesktopServices::spawn(
        "sh", { "-c", "cd \"$1\" && exec sleep 300", "sh", mountPoint }, tree.path("sleeper.log"));
    ping->resume();
    ASSERT_GT(sleeper, 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(sleeper)) == mountPoint, 10000);

    prompts.chooseNext(1); // 取消
    ASSERT_TRUE(chooseFromDriveMenu(buttonOf(name), "DriveUnmount"));
    QTRY_VERIFY_WITH_TIMEOUT(!prompts.choicesAsked.empty(), 20000);
    EXPECT_EQ(prompts.choicesAsked.front(), (QStringList { "强行卸载", "取消" }));
    const QString question = prompts.texts.last();
    EXPECT_TRUE(question.contains(QStringLiteral("正忙"))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("sleep（进程号 %1）").arg(sleeper))) << question.toStdString();
    // The window's own tab had moved away: it is not among them.
    EXPECT_FALSE(question.contains(QStringLiteral("本程序"))) << question.toStdString();
    EXPECT_EQ(list->Root(), ClassIds::Computer);
    // Turned down: still mounted, and no error box on top of the question.
    QTest::qWait(200);
    EXPECT_TRUE(mounted(name));

    // Read for a while before it is answered: no error comes over the question meanwhile, and
    // the answer still counts.
    prompts.clear();
    prompts.holdChoices(true);
    ASSERT_TRUE(chooseFromDriveMenu(buttonOf(name), "DriveUnmount"));
    QTRY_VERIFY_WITH_TIMEOUT(!prompts.choicesAsked.empty(), 20000);
    QTest::qWait(4000);
    EXPECT_EQ(prompts.texts.size(), 1) << prompts.texts.join('\n').toStdString();
    ASSERT_TRUE(prompts.answerHeld(1));
    QTest::qWait(500);
    EXPECT_TRUE(mounted(name));
    EXPECT_EQ(prompts.texts.size(), 1) << prompts.texts.join('\n').toStdString();

    prompts.holdChoices(false);

    ping->pause();
    DesktopServices::stop(sleeper, "sleep");
    ping->resume();
    prompts.clear();
    ASSERT_TRUE(chooseFromDriveMenu(buttonOf(name), "DriveUnmount"));
    QTRY_VERIFY_WITH_TIMEOUT(!mounted(name), 20000);
    EXPECT_TRUE(prompts.choicesAsked.empty());

    // Busy again, and 强行卸载 given after a while: it unmounts all the same.
    QTRY_VERIFY_WITH_TIMEOUT(buttonOf(name) >= 0 && panel->button(buttonOf(name)).dimmed, 10000);
    clickButton(buttonOf(name));
    QTRY_VERIFY_WITH_TIMEOUT(mounted(name), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(list->Root(), mountPoint, 10000);
    keepAttached(device);
    ping->pause();
    const pid_t holder = DesktopServices::spawn(
        "sh", { "-c", "cd \"$1\" && exec sleep 300", "sh", mountPoint }, tree.path("holder.log"));
    ping->resume();
    ASSERT_GT(holder, 0);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::symLinkTarget(QStringLiteral("/proc/%1/cwd").arg(holder)) == mountPoint, 10000);
    prompts.clear();
    prompts.holdChoices(true);
    ASSERT_TRUE(chooseFromDriveMenu(buttonOf(name), "DriveUnmount"));
    QTRY_VERIFY_WITH_TIMEOUT(!prompts.choicesAsked.empty(), 20000);
    QTest::qWait(4000);
    ASSERT_TRUE(prompts.answerHeld(0));
    QTRY_VERIFY_WITH_TIMEOUT(!mounted(name), 20000);
    EXPECT_EQ(prompts.texts.size(), 1) << prompts.texts.join('\n').toStdString();
    // Only detached: the program holds the device still, so it is not said to be free to pull.
    QTRY_VERIFY_WITH_TIMEOUT(list->noticeText().contains(QStringLiteral("还有程序在使用它")), 10000);
    EXPECT_FALSE(list->noticeText().contains(QStringLiteral("已卸载。"))) << list->noticeText().toStdString();
    prompts.holdChoices(false);
    ping->pause();
    DesktopServices::stop(holder, "sleep");
    ping->resume();
    if (buttonOf(name) >= 0) {
        ASSERT_TRUE(chooseFromDriveMenu(buttonOf(name), "DriveEject"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(buttonOf(name) < 0, 20000);
}

// A stick pulled out while its folder is shown and a copy goes onto it: the list moves away with a
// note, the copy fails with a message and leaves every source file as it was, the window answers.
TEST_F(DevicesWindow, AStickPulledOutWhileShownAndCopiedTo)
{
    const QString name = label('C');
    const QString device = plug('C');
    ASSERT_FALSE(device.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(buttonOf(name) >= 0, 20000);
    clickButton(buttonOf(name));
    QTRY_VERIFY_WITH_TIMEOUT(mounted(name), 20000);
    const QString mountPoint = volumeLabelled(name)->mountPoint;
    // The mount has returned (udisks sets a loop device to go with its unmount only then).
    QTRY_COMPARE_WITH_TIMEOUT(list->Root(), mountPoint, 10000);
    keepAttached(device);

    const int files = 300;
    const auto contentOfFile = [](int i) { return QByteArray(160 * 1024, char('a' + i % 26)); };
    ping->pause();
    for (int i = 0; i < files; ++i)
        tree.file(QStringLiteral("many/文件 %1.txt").arg(i), contentOfFile(i));
    ping->resume();
    ASSERT_TRUE(shownAndLoaded(*list, tree.path("many")));
    copyKey(Qt::Key_A);
    copyKey(Qt::Key_C);
    ASSERT_TRUE(shownAndLoaded(*list, mountPoint));
    copyKey(Qt::Key_V);
    // Pulled once the copy is under way.
    QTRY_VERIFY_WITH_TIMEOUT(QDir(mountPoint).entryList(QDir::Files).size() > 5 || operation->finished, 20000);
    ASSERT_FALSE(operation->finished) << "the copy ended before the stick was pulled";
    ping->pause();
    ASSERT_TRUE(services().pullStick(device, mountPoint));
    ping->resume();

    QTRY_COMPARE_WITH_TIMEOUT(list->Root(), ClassIds::Computer, 20000);
    EXPECT_TRUE(list->noticeText().contains(QStringLiteral("已被移除"))) << list->noticeText().toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(operation->finished, 60000);
    EXPECT_FALSE(operation->succeeded);
    {
        std::lock_guard lock(operation->mutex);
        ASSERT_FALSE(operation->errors.isEmpty());
        std::cout << "the copy said: " << operation->errors.join(" | ").toStdString() << std::endl;
    }
    // Nothing of the copy went where the stick was: its folder on the disk below holds nothing.
    EXPECT_TRUE(!QFileInfo::exists(mountPoint) || QDir(mountPoint).entryList(QDir::Files).isEmpty());
    for (int i = 0; i < files; ++i)
        ASSERT_EQ(contentOf(tree.path(QStringLiteral("many/文件 %1.txt").arg(i))), contentOfFile(i)) << i;
    QTRY_VERIFY_WITH_TIMEOUT(buttonOf(name) < 0, 20000);
}

// The program's own report of how long the window kept a caller waiting in these cases.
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
