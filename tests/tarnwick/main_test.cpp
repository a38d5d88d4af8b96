#include "ProgramRun.h"
#include "TempTree.h"
#include "core/fileops/ClipboardFiles.h"
#include "core/settings/IniFile.h"
#include "core/system/Launcher.h"

#include <QDir>
#include <QDirIterator>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Whether the program watches the folder for changes, as it does the folder it shows.
bool watches(qint64 pid, const QString &folder)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return false;
    const QByteArray inode = "ino:" + QByteArray::number(qulonglong(st.st_ino), 16) + ' ';
    QDirIterator fds(QStringLiteral("/proc/%1/fdinfo").arg(pid), QDir::Files);
    while (fds.hasNext()) {
        QFile info(fds.next());
        if (info.open(QIODevice::ReadOnly) && info.readAll().contains(inode))
            return true;
    }
    return false;
}

// The program's own answer to a command line it ends at once: exit code and standard output.
struct Answer
{
    int code = -1;
    QByteArray out, err;
};
Answer runOnce(const QString &program, const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display at all: help and version need none.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("LC_ALL", "C.UTF-8");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TARNWICK_PROGRAM_DIR "/") + program, arguments);
    if (!process.waitForFinished(30000))
        return {};
    return { process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError() };
}

} // namespace

// The program as a user runs it: a termination signal ends it through its close sequence.
TEST(TarnwickProcess, EveryTerminationSignalRunsTheCloseSequence)
{
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        ProgramRun run("tarnwick");
        ASSERT_EQ(run.endBy(signal).toStdString(), "") << signal;
        const IniFile conf(run.settingsFile("conf.ini"));
        EXPECT_TRUE(conf.hasKey("path", "0")) << signal;
        EXPECT_TRUE(conf.hasKey("mainform", "width")) << signal;
        EXPECT_TRUE(QFile::exists(run.settingsFile("bgroup.Dat"))) << signal;
    }
}

// Two programs use one index: closing one leaves the other its files, and one killed
// with -9 holds nothing, so the last to close removes them.
TEST(TarnwickProcess, OnlyTheLastProgramToCloseRemovesTheIndex)
{
    TempTree shared;
    const QString runtime = shared.folder("runtime");
    const QString marker = runtime + "/tarnwick/%2Fmedia%2Fstick.fileslist";
    // A second window of one user is asked for: a plain start hands its folder to the first.
    auto started = [&](ProgramRun &run) {
        run.setRuntimeFolder(runtime);
        return run.start({ "--new-window" }) && run.waitUntilCatching(SIGTERM, 30000);
    };
    auto closed = [](ProgramRun &run, int signal) {
        run.send(signal);
        return run.process().waitForFinished(60000);
    };
    auto users = [&] { return QDir(runtime + "/tarnwick").entryList({ ".user-*" }, QDir::Files | QDir::Hidden); };
    ProgramRun first("tarnwick");
    ProgramRun second("tarnwick");
    ASSERT_TRUE(started(first));
    ASSERT_TRUE(started(second));
    ASSERT_TRUE(QFile(marker).open(QIODevice::WriteOnly));
    EXPECT_EQ(users().size(), 2);

    ASSERT_TRUE(closed(first, SIGTERM));
    EXPECT_EQ(first.process().exitCode(), 0);
    EXPECT_TRUE(QFile::exists(marker)) << "the first to close removed the index the other still uses";

    ASSERT_TRUE(closed(second, SIGKILL));
    EXPECT_TRUE(QFile::exists(marker));
    ProgramRun third("tarnwick");
    ASSERT_TRUE(started(third));
    ASSERT_TRUE(closed(third, SIGTERM));
    EXPECT_EQ(third.process().exitCode(), 0);
    EXPECT_FALSE(QFile::exists(marker)) << "a program killed with -9 still counted as a user";
    EXPECT_EQ(users(), QStringList {});
}

TEST(TarnwickProcess, HelpVersionAndMistakesAreAnsweredInChineseWithoutADisplay)
{
    for (const QString &program : { QStringLiteral("tarnwick"), QStringLiteral("vindle") }) {
        SCOPED_TRACE(program.toStdString());
        const Answer help = runOnce(program, { "--help" });
        EXPECT_EQ(help.code, 0);
        const QString text = QString::fromUtf8(help.out);
        for (const char *part : { "用法：", "选项：", "参数：", "显示版本信息。", "在命令行选项上显示帮助。" })
            EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
        EXPECT_EQ(text.contains("--new-window"), program == "tarnwick") << text.toStdString();
        const Answer version = runOnce(program, { "--version" });
        EXPECT_EQ(version.code, 0);
        EXPECT_EQ(version.out, (program == "tarnwick" ? "Tarnwick 2009.06.09\n" : "vindle 2009.06.09\n"));
        const Answer wrong = runOnce(program, { "--no-such-option" });
        EXPECT_EQ(wrong.code, 1);
        EXPECT_TRUE(wrong.out.isEmpty());
        EXPECT_TRUE(QString::fromUtf8(wrong.err).contains("未知选项“no-such-option”")) << wrong.err.toStdString();
    }
}

// A second start hands its folder to the running window and ends; --new-window does not.
TEST(TarnwickProcess, ALaterStartShowsItsFolderInTheRunningWindow)
{
    TempTree tree;
    const QString runtime = tree.folder("runtime");
    const QString first = tree.folder("first"), second = tree.folder("second 第二"), third = tree.folder("third");
    const QString file = tree.file("second 第二/chosen.txt", "x");
    ProgramRun running("tarnwick", runtime);
    ASSERT_TRUE(running.start({ first }));
    ASSERT_TRUE(running.waitUntilCatching(SIGTERM, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(watches(running.process().processId(), first), 20000);

    // By a file's URI: its folder is shown; the start ends at once, without a window.
    ProgramRun later("tarnwick", runtime);
    ASSERT_TRUE(later.start({ QString::fromLatin1(ClipboardFiles::uriOf(file)) }));
    ASSERT_TRUE(later.process().waitForFinished(20000));
    EXPECT_EQ(later.process().exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(watches(running.process().processId(), second), 20000);

    // A folder another program (vindle) opens goes there too, through the launcher.
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    EXPECT_EQ(Launcher::instance().openFolder(third), Launcher::Result::Started);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    QTRY_VERIFY_WITH_TIMEOUT(watches(running.process().processId(), third), 20000);

    // --new-window: a window of its own, beside the first.
    ProgramRun beside("tarnwick", runtime);
    ASSERT_TRUE(beside.start({ "--new-window", first }));
    ASSERT_TRUE(beside.waitUntilCatching(SIGTERM, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(watches(beside.process().processId(), first), 20000);
    EXPECT_EQ(beside.end(SIGTERM).toStdString(), "");
    EXPECT_EQ(IniFile(beside.settingsFile("conf.ini")).readString("path", "0", QString()), first);

    EXPECT_EQ(running.end(SIGTERM).toStdString(), "");
    const IniFile conf(running.settingsFile("conf.ini"));
    EXPECT_EQ(conf.readString("path", "0", QString()), third);
    // The channel goes with the window that listened.
    EXPECT_FALSE(QFile::exists(runtime + "/tarnwick/instance"));
}

// While any window runs, a later start hands its folder to one: when the listening window
// goes, closed or killed, the one beside it takes the channel over.
TEST(TarnwickProcess, AWindowBesideTheListenerTakesOverWhenItGoes)
{
    TempTree tree;
    const QString runtime = tree.folder("runtime");
    const QString first = tree.folder("first"), second = tree.folder("second"), third = tree.folder("third");
    const auto handedTo = [&](ProgramRun &window, const QString &folder, const std::function<void()> &meanwhile) {
        ProgramRun later("tarnwick", runtime);
        EXPECT_TRUE(later.start({ folder }));
        meanwhile();
        EXPECT_TRUE(later.process().waitForFinished(20000)) << "a window of its own for " << folder.toStdString();
        EXPECT_EQ(later.process().exitCode(), 0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return watches(window.process().processId(), folder); }, 20000));
    };
    ProgramRun listening("tarnwick", runtime), beside("tarnwick", runtime), last("tarnwick", runtime);
    ASSERT_TRUE(listening.start({ first }));
    ASSERT_TRUE(listening.waitUntilCatching(SIGTERM, 30000));
    ASSERT_TRUE(beside.start({ "--new-window", first }));
    ASSERT_TRUE(beside.waitUntilCatching(SIGTERM, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(watches(beside.process().processId(), first), 20000);
    // Killed: the system lets its lock go, and the window beside listens, also when it is held up
    // for a moment and the start is already waiting for it.
    beside.send(SIGSTOP);
    listening.process().kill();
    ASSERT_TRUE(listening.process().waitForFinished(20000));
    handedTo(beside, second, [&] {
        QTest::qWait(1500);
        beside.send(SIGCONT);
    });
    // Closed: the same for a third window beside the second.
    ASSERT_TRUE(last.start({ "--new-window", first }));
    ASSERT_TRUE(last.waitUntilCatching(SIGTERM, 30000));
    QTRY_VERIFY_WITH_TIMEOUT(watches(last.process().processId(), first), 20000);
    EXPECT_EQ(beside.end(SIGTERM).toStdString(), "");
    handedTo(last, third, [] {});
    EXPECT_EQ(last.end(SIGTERM).toStdString(), "");
    EXPECT_FALSE(QFile::exists(runtime + "/tarnwick/instance"));
}

// Starts at one moment make one window: the others hand their folders to it.
TEST(TarnwickProcess, StartsAtTheSameMomentMakeOneWindow)
{
    TempTree tree;
    const QString runtime = tree.folder("runtime");
    std::vector<std::unique_ptr<ProgramRun>> runs;
    for (int i = 0; i < 4; ++i) {
        runs.push_back(std::make_unique<ProgramRun>("tarnwick", runtime));
        ASSERT_TRUE(runs.back()->start({ tree.folder(QString("f%1").arg(i)) }));
    }
    int ended = 0;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            ended = 0;
            for (const auto &run : runs)
                ended += run->process().state() == QProcess::NotRunning ? 1 : 0;
            return ended == 3;
        }(),
        30000);
    for (const auto &run : runs) {
        if (run->process().state() == QProcess::NotRunning) {
            EXPECT_EQ(run->process().exitCode(), 0);
            continue;
        }
        EXPECT_EQ(run->end(SIGTERM).toStdString(), "");
    }
}
