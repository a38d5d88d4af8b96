#include "ProgramRun.h"
#include "core/IniFile.h"

#include <gtest/gtest.h>

// The program as a user runs it: a termination signal ends it through its close sequence.
TEST(TarnwickProcess, EveryTerminationSignalRunsTheCloseSequence)
{
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(signal);
        ProgramRun run("tarnwick");
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(run.waitUntilCatching(signal, 30000));
        run.send(signal);
        ASSERT_TRUE(run.process().waitForFinished(60000));
        EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process().exitCode(), 0);
        const IniFile conf(run.settingsFile("conf.ini"));
        EXPECT_TRUE(conf.hasKey("path", "0"));
        EXPECT_TRUE(conf.hasKey("mainform", "width"));
        EXPECT_TRUE(QFile::exists(run.settingsFile("bgroup.Dat")));
    }
}
