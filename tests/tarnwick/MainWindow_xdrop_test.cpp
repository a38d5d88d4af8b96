// Drags between Tarnwick and another program through a real X server: files dragged in from
// another client arrive byte for byte by the road of the program's own drags, and rows dragged
// out reach the other client as their exact URIs. The pointer is moved as a user's hand would
// (xdotool, through the server's test extension). The test runs itself again on an X server of
// its own, so no other window on a shared screen is in the way.
#include "MainWindowFixture.h"
#include "tarnwick/MainWindow.h"

#include "ChildProcess.h"
#include "FakeClipboardStore.h"
#include "FakeFileOperationPrompts.h"
#include "FakePrompts.h"
#include "ListLoad.h"
#include "RecordingLauncher.h"
#include "RerunTest.h"
#include "TempTree.h"
#include "TrashFixtures.h"
#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/FileOperationPrompts.h"
#include "core/namespace/FileName.h"
#include "widgets/TShellListView.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

bool insideXChild()
{
    return qEnvironmentVariableIsSet("TARNWICK_X_DROP_CHILD");
}

TEST(XDrops, BetweenProgramsOnAnXServerOfTheirOwn)
{
    if (insideXChild())
        GTEST_SKIP() << "the parent's own case";
    const RerunTest::Outcome child
        = RerunTest::spawn({ "bash", TARNWICK_TEST_SUPPORT_DIR "/with-own-x-server.sh",
                               QCoreApplication::applicationFilePath(), "--gtest_filter=XDropsChild.*" },
            { "QT_QPA_PLATFORM=xcb", "TARNWICK_X_DROP_CHILD=1" }, 240000);
    const QByteArray output = child.output;
    EXPECT_EQ(child.status, 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 2 tests")) << output.toStdString();
}

// The other program, a window of its own at a place of its own.
class Peer
{
public:
    Peer(const QPoint &at, const QString &offerFile = QString())
    {
        QStringList arguments { QString::number(at.x()), QString::number(at.y()) };
        if (!offerFile.isEmpty())
            arguments << offerFile;
        m_process.start(QStringList { QStringLiteral(TARNWICK_TEST_PROGRAM_DIR "/drag_peer") } + arguments);
    }
    // Waits, with the event loop running, for a line that begins with prefix; its rest.
    QByteArray waitFor(const QByteArray &prefix, int timeoutMs = 20000)
    {
        QByteArray found;
        const bool seen = QTest::qWaitFor(
            [&] {
                m_process.running();
                m_output += m_process.readStandardOutput();
                for (const QByteArray &line : m_output.split('\n')) {
                    if (line.startsWith(prefix)) {
                        found = line.mid(prefix.size());
                        return true;
                    }
                }
                return false;
            },
            timeoutMs);
        return seen ? found : QByteArray("<never said " + prefix + ">");
    }
    QByteArray output() const { return m_output; }

private:
    ChildProcess m_process;
    QByteArray m_output;
};

// A press at from, a drag in small steps to to, a release: as a hand on a mouse would. The event
// loop runs meanwhile, so this window answers the drag as it goes.
::testing::AssertionResult dragWithTheMouse(const QPoint &from, const QPoint &to)
{
    QStringList script { "mousemove", QString::number(from.x()), QString::number(from.y()), "sleep", "0.3", "mousedown",
        "1" };
    for (int step = 1; step <= 10; ++step) {
        const QPoint p = from + (to - from) * step / 10;
        script << "mousemove" << QString::number(p.x()) << QString::number(p.y()) << "sleep"
               << "0.1";
    }
    script << "mousemove" << QString::number(to.x() + 1) << QString::number(to.y() + 1) << "sleep"
           << "0.4";
    script << "mouseup"
           << "1";
    ChildProcess xdotool;
    if (!xdotool.start(QStringList { "xdotool" } + script, ChildProcess::Channels::Merged))
        return ::testing::AssertionFailure() << "xdotool did not start";
    if (!xdotool.waitForFinished(30000))
        return ::testing::AssertionFailure() << "xdotool did not end";
    if (xdotool.exitCode() != 0)
        return ::testing::AssertionFailure() << xdotool.readStandardOutput().toStdString();
    return ::testing::AssertionSuccess();
}

struct XDropsChild : ::testing::Test, MainWindowFixture
{
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        FileOperationPrompts::setFactory(
            [](FileOperationKind) { return std::make_unique<FakeFileOperationPrompts>(); });
        start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        list = control<TShellListView>(*form, "ShellListView1");
    }
    void TearDown() override
    {
        if (form)
            form->close();
        form.reset();
        FileOperationPrompts::setFactory(nullptr);
    }
    QPoint onScreen(QWidget *widget, const QPoint &pos) const { return widget->mapToGlobal(pos); }
    QPoint rowOnScreen(const QString &name) const
    {
        QAbstractItemView *view = list->currentView();
        const QRect rect = view->visualRect(list->model()->index(rowNamed(*list, name), 0));
        return view->viewport()->mapToGlobal(rect.center());
    }

    TempTree tree;
    FakePrompts prompts;
    RecordingLauncher launcher;
    FakeClipboardStore clipboard;
    TShellListView *list = nullptr;
};

struct FilesFromAnotherProgramArriveByteForByte : XDropsChild
{
    void TestBody() override;
};

struct RowsDraggedOutReachAnotherProgramAsTheirExactUris : XDropsChild
{
    void TestBody() override;
};

// The cases on the X server exist only in the process that runs there, so the suite's own run
// lists the one case that starts it, and nothing skipped.
template <class Case> void registerChildCase(const char *name)
{
    ::testing::RegisterTest(
        "XDropsChild", name, nullptr, nullptr, __FILE__, __LINE__, []() -> XDropsChild * { return new Case; });
}
[[maybe_unused]] const bool g_childCases = [] {
    if (insideXChild()) {
        registerChildCase<FilesFromAnotherProgramArriveByteForByte>("FilesFromAnotherProgramArriveByteForByte");
        registerChildCase<RowsDraggedOutReachAnotherProgramAsTheirExactUris>(
            "RowsDraggedOutReachAnotherProgramAsTheirExactUris");
    }
    return true;
}();

void FilesFromAnotherProgramArriveByteForByte::TestBody()
{
    const QString shown = tree.folder("shown");
    const QString target = tree.folder("shown/target");
    const QString tabFolder = tree.folder("tab folder");
    // Names only their bytes tell apart, one of them no UTF-8 at all.
    const QStringList names { "报告 一.txt", FileName::decode("caf\xe9 \"q\" 100%.bin"), "big.bin" };
    QList<QByteArray> contents;
    QByteArray uriList;
    for (int i = 0; i < names.size(); ++i) {
        QByteArray content(i == 2 ? 3'000'000 : 100 + i, char('a' + i));
        content += QByteArray("\0\r\n\xff", 4) + FileName::encode(names[i]);
        contents << content;
        uriList += ClipboardFiles::uriOf(TrashFixtures::writeFile(tree.path("outside/" + names[i]), content)) + "\r\n";
    }
    const QString offer = TrashFixtures::writeFile(tree.path("offer.txt"), uriList);
    auto arrivedIn = [&](const QString &folder) {
        for (int i = 0; i < names.size(); ++i)
            if (TrashFixtures::readFile(folder + "/" + names[i]) != contents[i])
                return false;
        return true;
    };
    auto *tabs = control<QTabBar>(*form, "TabControl1");
    tabs->setCurrentIndex(1);
    ASSERT_TRUE(shownAndLoaded(*list, tabFolder));
    tabs->setCurrentIndex(0);
    QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), 10000);
    ASSERT_TRUE(shownAndLoaded(*list, shown));
    const QRect frame = form->frameGeometry();
    Peer peer(QPoint(frame.right() + 40, 100), offer);
    ASSERT_EQ(peer.waitFor("ready"), "");
    const QPoint source(frame.right() + 80, 140);

    // Onto a folder row, answered No: copied, and the other program is told Copy, never Move.
    prompts.answerNext(UserPrompts::Answer::No);
    ASSERT_TRUE(dragWithTheMouse(source, rowOnScreen("target")));
    EXPECT_EQ(peer.waitFor("dragged "), "copy") << peer.output().toStdString();
    QTRY_VERIFY_WITH_TIMEOUT(arrivedIn(target), 20000);
    EXPECT_TRUE(arrivedIn(tree.path("outside")));
    EXPECT_EQ(prompts.texts, QStringList { "请选择移动还是复制，移动点击是，复制点击否" });

    // Onto another tab, answered Yes: moved into its folder.
    prompts.answerNext(UserPrompts::Answer::Yes);
    ASSERT_TRUE(dragWithTheMouse(source, onScreen(tabs, tabs->tabRect(1).center())));
    QTRY_VERIFY_WITH_TIMEOUT(arrivedIn(tabFolder), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!TrashFixtures::exists(tree.path("outside/" + names[0])), 10000);
    EXPECT_EQ(tabs->currentIndex(), 0);
}

void RowsDraggedOutReachAnotherProgramAsTheirExactUris::TestBody()
{
    const QString shown = tree.folder("shown");
    const QString name = FileName::decode("r\xe9sum\xc3\xa9 \xff.txt");
    const QString file = TrashFixtures::writeFile(shown + "/" + name, "x");
    ASSERT_TRUE(shownAndLoaded(*list, shown));
    const QRect frame = form->frameGeometry();
    Peer peer(QPoint(frame.right() + 40, 100));
    ASSERT_EQ(peer.waitFor("ready"), "");
    ASSERT_TRUE(dragWithTheMouse(rowOnScreen(name), QPoint(frame.right() + 80, 140)));
    const QByteArray dropped = QByteArray::fromHex(peer.waitFor("dropped "));
    EXPECT_EQ(dropped.trimmed(), ClipboardFiles::uriOf(file)) << dropped.toStdString();
    // Dragging out moves nothing.
    EXPECT_TRUE(TrashFixtures::exists(file));
}

} // namespace
