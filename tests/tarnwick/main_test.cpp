#include "ProgramRun.h"
#include "core/settings/IniFile.h"

#include <QDir>

#include <gtest/gtest.h>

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
    const QString marker = runtime + "/tarnwick/%2Fmedia%2Fi24-index-marker.fileslist";
    auto started = [&](ProgramRun &run) {
        run.setRuntimeFolder(runtime);
        return run.start() && run.waitUntilCatching(SIGTERM, 30000);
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
