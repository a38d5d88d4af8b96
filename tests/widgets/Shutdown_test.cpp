// Closing while a paste runs: the paste is asked to stop and waited for, its questions are
// answered "cancel", its work in progress is removed, and no worker outlives the application.
#include "core/fileops/ClipboardFiles.h"
#include "core/fileops/PasteThread.h"
#include "core/system/Workers.h"
#include "widgets/DialogFileOperationPrompts.h"
#include "widgets/FileConflictDialog.h"
#include "widgets/FileOperationDialog.h"

#include "FakePrompts.h"
#include "OpenWindows.h"
#include "TempTree.h"
#include "TreeSnapshot.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Goes through formatsFor, so the pastes start from the same formats a copy would offer, without a
// clipboard being written. The snapshot's text stays empty.
ClipboardSnapshot copyOf(const QString &path)
{
    ClipboardSnapshot s;
    s.formats = ClipboardFiles::formatsFor({ path }, ClipboardFiles::Transfer::Copy);
    return s;
}

// Looks at the folder itself, not below it. Hidden is in the filter because a name that starts
// with a dot would otherwise go uncounted.
QStringList workInProgress(const QString &folder)
{
    QStringList found;
    for (const QString &name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        if (name.endsWith(".part"))
            found << name;
    return found;
}

// Turns the event loop while it polls, for at most 30 seconds. The result is a fresh look, so a
// paste that ended in between gives false.
bool waitForWorkInProgress(const QString &folder)
{
    QElapsedTimer clock;
    clock.start();
    while (workInProgress(folder).isEmpty() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return !workInProgress(folder).isEmpty();
}

// As a child process: start a paste of TW_PASTE_SOURCE into TW_PASTE_DESTINATION and leave
// main while it runs, as a program would whose window was closed.
const bool g_child = [] {
    // Runs during static initialisation, before main. The ordinary test process lacks the
    // variables and goes on with false; a process that has both leaves through an exit below and
    // runs no test.
    const char *source = std::getenv("TW_PASTE_SOURCE");
    const char *destination = std::getenv("TW_PASTE_DESTINATION");
    if (!source || !destination)
        return false;
    // Must come before the QApplication, which picks its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    {
        int argc = 1;
        char name[] = "child";
        char *argv[] = { name, nullptr };
        QApplication app(argc, argv);
        DialogFileOperationPrompts::install(nullptr);
        DialogFileOperationPrompts::setShowDelay(0);
        // Nothing here stops or joins the paste; the closing brace destroys app while it is still
        // copying.
        new PasteThread(QFile::decodeName(destination), copyOf(QFile::decodeName(source)));
        // _Exit skips destructors and exit handlers, so a paste that never got going ends at once
        // with 3, apart from the shutdown under test.
        if (!waitForWorkInProgress(QFile::decodeName(destination)))
            std::_Exit(3);
    }
    // Asked after app is gone: 0 means no worker was left, 4 that one still ran.
    std::exit(Workers::running() == 0 ? 0 : 4);
}();

struct Shutdown : ::testing::Test
{
    TempTree t;
    FakePrompts questions;
    void SetUp() override
    {
        DialogFileOperationPrompts::install(nullptr);
        DialogFileOperationPrompts::setShowDelay(0);
        // 768 MiB is 805,306,368 bytes, which still fits an int, and enough to copy that the paste
        // is still busy when a test closes it.
        t.file("src/big.bin", QByteArray(768 * 1024 * 1024, 'q'));
    }
    void TearDown() override { FileOperationPrompts::setFactory(nullptr); }
};

TEST_F(Shutdown, ClosingStopsARunningPasteAndRemovesItsWorkInProgress)
{
    const QString dst = t.folder("dst");
    new PasteThread(dst, copyOf(t.path("src/big.bin")));
    ASSERT_TRUE(waitForWorkInProgress(dst));
    // The checks follow without any wait, so stopAll must return only once the worker has ended
    // and tidied up.
    Workers::stopAll();
    EXPECT_EQ(Workers::running(), 0);
    // Lists every name, not just ".part", so a half-written big.bin would show too.
    EXPECT_EQ(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_EQ(QFileInfo(t.path("src/big.bin")).size(), 768 * 1024 * 1024);
}

TEST_F(Shutdown, ClosingAnswersAnOpenQuestionWithCancel)
{
    const QString dst = t.folder("dst");
    t.file("dst/big.bin", "already here");
    new PasteThread(dst, copyOf(t.path("src/big.bin")));
    FileConflictDialog *question = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (question = shownWindow<FileConflictDialog>()) != nullptr; }, 10000));
    // stopAll may delete the dialog; the QPointer then turns null, which counts as closed.
    QPointer<FileConflictDialog> open(question);
    Workers::stopAll();
    EXPECT_EQ(Workers::running(), 0);
    EXPECT_TRUE(open.isNull() || !open->isVisible());
    QFile kept(t.path("dst/big.bin"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "already here");
    EXPECT_EQ(workInProgress(dst), QStringList());
}

TEST_F(Shutdown, NoWorkerOutlivesTheApplication)
{
    const QString dst = t.folder("dst");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TW_PASTE_SOURCE", t.path("src/big.bin"));
    env.insert("TW_PASTE_DESTINATION", dst);
    child.setProcessEnvironment(env);
    // No arguments are needed: the two variables alone turn this same executable into the child.
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << child.readAllStandardError().toStdString();
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    EXPECT_EQ(workInProgress(dst), QStringList());
}

} // namespace
