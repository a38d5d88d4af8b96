#include "ProgramRun.h"
#include "core/settings/IniFile.h"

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
