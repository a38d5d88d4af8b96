#include "ProgramRun.h"
#include "core/settings/IniFile.h"

#include <gtest/gtest.h>

// The program as a user runs it: a termination signal ends it through its close sequence.
TEST(VindleProcess, EveryTerminationSignalWritesTheSetting)
{
    for (int signal : { SIGTERM, SIGINT, SIGHUP }) {
        ProgramRun run("vindle");
        ASSERT_EQ(run.endBy(signal).toStdString(), "") << signal;
        EXPECT_TRUE(IniFile(run.settingsFile("conf.ini")).hasKey("seach", "seachtype")) << signal;
    }
}
