/*
 * Checks the processor load worked out from two /proc/stat texts, without reading the real file.
 * makeCpu gives Cpu a reader that serves scripted texts, one for each sample, so a test sets the
 * interval through the texts it lists and the number of CollectCpuSample calls. Load is one minus
 * the idle share of the interval, and the results are compared with numbers worked out by hand.
 */
#include "core/folderinfo/Cpu.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// Serves the given /proc/stat texts one per sample, repeating the last one.
struct ScriptedStat
{
    std::deque<QByteArray> texts;
    QByteArray operator()()
    {
        // The list must not start out empty, as front() on an empty deque is undefined.
        QByteArray t = texts.front();
        if (texts.size() > 1)
            texts.pop_front();
        return t;
    }
};

Cpu makeCpu(std::deque<QByteArray> texts)
{
    return Cpu(ScriptedStat { std::move(texts) }, 100);
}

const QByteArray kFirst = "cpu  100 0 100 800 0 0 0 0 0 0\n"
                          "cpu0 50 0 50 400 0 0 0 0 0 0\n"
                          "cpu1 50 0 50 400 0 0 0 0 0 0\n"
                          "intr 12345 1 2 3\n"
                          "ctxt 999\n";
// One second later: cpu0 30 ticks busy of 100, cpu1 10 of 100 (with 20 of them iowait, which is idle).
const QByteArray kSecond = "cpu  140 0 100 940 20 0 0 0 0 0\n"
                           "cpu0 80 0 50 470 0 0 0 0 0 0\n"
                           "cpu1 60 0 50 470 20 0 0 0 0 0\n"
                           "intr 12345 1 2 3\n";

double usage(Cpu &cpu, int index)
{
    // No load here comes near this value, so a call that reports success without writing u is
    // noticed.
    double u = -99;
    QString error;
    EXPECT_TRUE(cpu.GetCpuInstanceUsage(index, u, &error)) << error.toStdString();
    return u;
}

} // namespace

TEST(Cpu, InstancesArePerProcessorThenTheTotal)
{
    Cpu cpu = makeCpu({ kFirst });
    EXPECT_EQ(cpu.GetCpuInstanceCount(), 3);
    EXPECT_EQ(cpu.instanceNames(), (QStringList { "cpu0", "cpu1", "cpu" }));

    Cpu single = makeCpu({ "cpu  1 2 3 4\ncpu0 1 2 3 4\n" });
    EXPECT_EQ(single.GetCpuInstanceCount(), 2);
}

TEST(Cpu, FirstSampleReadsZeroThenLoadOverTheInterval)
{
    Cpu cpu = makeCpu({ kFirst, kSecond });
    ASSERT_TRUE(cpu.CollectCpuSample());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(usage(cpu, i), 0.0) << i;
    ASSERT_TRUE(cpu.CollectCpuSample());
    EXPECT_NEAR(usage(cpu, 0), 0.30, 1e-12);
    EXPECT_NEAR(usage(cpu, 1), 0.10, 1e-12);
    // The total line gains 40 busy ticks out of 200, as two processors ran for 100 each.
    EXPECT_NEAR(usage(cpu, 2), 0.20, 1e-12);
}

TEST(Cpu, UsageTakesTheFirstSampleItselfOnlyWhenNoneExists)
{
    ScriptedStat stat { { kFirst, kSecond } };
    int reads = 0;
    Cpu cpu(
        [&] {
            ++reads;
            return stat();
        },
        100);
    EXPECT_EQ(usage(cpu, 2), 0.0);
    // This call must not sample again: it would then get kSecond and read 0.20.
    EXPECT_EQ(usage(cpu, 2), 0.0);
    EXPECT_EQ(reads, 1);
}

TEST(Cpu, LoadIsNotClamped)
{
    // cpu1 reports more idle time than the interval holds (ticks counted on different clocks).
    Cpu cpu = makeCpu({ kFirst,
        "cpu  195 0 100 905 0 0 0 0\n"
        "cpu0 145 0 50 400 0 0 0 0\n"
        "cpu1 50 0 50 505 0 0 0 0\n" });
    cpu.CollectCpuSample();
    cpu.CollectCpuSample();
    // The total line grows by 200 ticks, 100 for each of two processors. cpu1 gained 105 idle
    // ticks, so 1 - 105 / 100 = -0.05; cpu0 gained none and reads 1.
    EXPECT_NEAR(usage(cpu, 1), -0.05, 1e-12);
    EXPECT_EQ(usage(cpu, 0), 1.0);
}

TEST(Cpu, EqualTimesReadZero)
{
    Cpu cpu = makeCpu({ kFirst });
    cpu.CollectCpuSample();
    cpu.CollectCpuSample();
    // The interval is 0 ticks here, and dividing by it would not give a number.
    EXPECT_EQ(usage(cpu, 2), 0.0);
}

TEST(Cpu, Failures)
{
    struct Case
    {
        QByteArray text;
        const char *message;
    } cases[] = {
        { "", "Unable to locate the \"Processor\" performance object" },
        { "intr 1 2 3\ncpu0 1 2 3 4\n", "Unable to locate the \"Processor\" performance object" },
        { "cpu  1 2 3\n", "Unable to locate the \"% of CPU usage\" performance counter" },
    };
    for (const Case &c : cases) {
        Cpu cpu = makeCpu({ c.text });
        QString error;
        EXPECT_FALSE(cpu.CollectCpuSample(&error));
        EXPECT_EQ(error, QString::fromUtf8(c.message));
        double u = 0;
        EXPECT_FALSE(cpu.GetCpuInstanceUsage(0, u, &error));
    }

    Cpu cpu = makeCpu({ kFirst });
    for (int index : { -1, 3, 100 }) {
        QString error;
        double u = 0;
        EXPECT_FALSE(cpu.GetCpuInstanceUsage(index, u, &error)) << index;
        EXPECT_EQ(error, QString::fromUtf8("CPU index out of bounds"));
    }
}

TEST(Cpu, ProcessorGoingOfflineKeepsTheOthersRight)
{
    // cpu1 disappears from the text; cpu0 and the total are still measured over one processor's time.
    Cpu cpu = makeCpu({ kFirst,
        "cpu  130 0 100 870 0 0 0 0\n"
        "cpu0 80 0 50 470 0 0 0 0\n" });
    cpu.CollectCpuSample();
    cpu.CollectCpuSample();
    EXPECT_EQ(cpu.GetCpuInstanceCount(), 3);
    // The total grows by 100 ticks, 70 of them idle, so 1 - 70 / 100 = 0.30. Shared between two
    // processors, the interval would be 50 and the load -0.40.
    EXPECT_NEAR(usage(cpu, 0), 0.30, 1e-12);
    EXPECT_NEAR(usage(cpu, 2), 0.30, 1e-12);
}
