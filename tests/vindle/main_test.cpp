#include "ProgramRun.h"
#include "core/IniFile.h"

#include <gtest/gtest.h>

// The program as a user runs it: a termination signal ends it through its close sequence.
TEST(VindleProcess, EveryTerminationSignalWritesTheSetting)
{
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        SCOPED_TRACE(signal);
        ProgramRun run("vindle");
        ASSERT_TRUE(run.start());
        ASSERT_TRUE(run.waitUntilCatching(signal, 30000));
        run.send(signal);
        ASSERT_TRUE(run.process().waitForFinished(60000));
        EXPECT_EQ(run.process().exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(run.process().exitCode(), 0);
        EXPECT_TRUE(IniFile(run.settingsFile("conf.ini")).hasKey("seach", "seachtype"));
    }
}
