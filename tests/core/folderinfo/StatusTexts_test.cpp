/*
 * Checks the texts of the status panels against literal strings: drive space, folder size,
 * processor load and memory. The locale is passed to each formatter, so the same figure is tried
 * with a decimal point and a decimal comma. Memory figures start as meminfo text, which
 * MemoryStatus::fromMeminfo turns into byte counts before memoryText formats them. The inputs are
 * picked so that rounding, values beyond 32 bits and absent entries show in the result.
 */
#include "core/folderinfo/MemoryStatus.h"
#include "core/folderinfo/StatusTexts.h"

#include <gtest/gtest.h>

namespace {

constexpr quint64 GB = 1024ull * 1024 * 1024;
constexpr quint64 MB = 1024ull * 1024;
const QLocale C = QLocale::c();
const QLocale German(QLocale::German, QLocale::Germany);

} // namespace

TEST(StatusTexts, GbShortForm)
{
    // At most two decimals, with zeros at the end dropped: 100 GB is "100" and 12.3 GB is "12.3".
    // The conversion to quint64 cuts off part of a byte, so the + 1 puts that value just above
    // 12.3. Eighths of a GB are exact in binary, which makes 0.125 and 0.375 true halves.
    struct Case
    {
        quint64 bytes;
        QLocale locale;
        const char *expected;
    } cases[] = {
        { 100 * GB, C, "100" }, { quint64(74.53 * GB), C, "74.53" }, { quint64(12.3 * GB) + 1, C, "12.3" },
        { 0, C, "0" }, { quint64(74.53 * GB), German, "74,53" }, { 5000 * GB, C, "5000" }, // no group separator
        { 5000 * GB, German, "5000" },
        // Exact halves of a hundredth go to the even neighbour.
        { GB / 8, C, "0.12" }, // 0.125
        { GB / 8 * 3, C, "0.38" }, // 0.375
        { GB / 8 + 1, C, "0.13" }, // just above the half
    };
    for (const Case &c : cases)
        EXPECT_EQ(StatusTexts::gbShortForm(c.bytes, c.locale), QString::fromUtf8(c.expected)) << c.bytes;
}

TEST(StatusTexts, DriveText)
{
    // Total space is passed before free space. An empty label leaves the brackets standing, as the
    // "/()" below shows.
    EXPECT_EQ(StatusTexts::driveText("/media/me/DATA", "DATA", quint64(74.53 * GB), quint64(12.3 * GB) + 1, C),
        QString::fromUtf8("/media/me/DATA(DATA)     总空间:74.53 G 剩余空间:12.3 G"));
    EXPECT_EQ(StatusTexts::driveText("/", "", 100 * GB, 0, C), QString::fromUtf8("/()     总空间:100 G 剩余空间:0 G"));
    EXPECT_EQ(StatusTexts::driveText("/home", "家", quint64(1.5 * GB), quint64(0.25 * GB), German),
        QString::fromUtf8("/home(家)     总空间:1,5 G 剩余空间:0,25 G"));
}

TEST(StatusTexts, ALongMountPointGivesWayAndTheFiguresStay)
{
    // Measures in characters, not pixels, so the expected texts do not depend on a font.
    auto units = [](const QString &text) { return int(text.size()); };
    // 30 characters long. With a width of 50 that leaves 20 for the front: "/media/…-point" takes
    // 14 and "(DATA)" 6.
    const QString figures = QString::fromUtf8("     总空间:931.51 G 剩余空间:100.2 G");
    const struct
    {
        QString text;
        int width;
        QString expected;
    } cases[] = {
        { "/(系统)" + figures, 60, "/(系统)" + figures },
        { "/media/me/a-very-long-mount-point(DATA)" + figures, 50,
            QString::fromUtf8("/media/…-point(DATA)") + figures },
        // A label with brackets of its own stays whole.
        { "/media/me/some-other-long-mount(备份(旧))" + figures, 50,
            QString::fromUtf8("/media…-mount(备份(旧))") + figures },
        // Not a drive text: elided as a whole.
        { "当前目录大小为:1234.50MB and much more", 20, QString::fromUtf8("当前目录大小为:12…much more") },
    };
    for (const auto &c : cases) {
        const QString got = StatusTexts::fitDriveText(c.text, c.width, units);
        EXPECT_EQ(got, c.expected) << got.toStdString();
        // The expected text sets the bound where it is wider than the width. In these four cases
        // it is not, so the width itself holds.
        EXPECT_LE(units(got), std::max(c.width, units(c.expected)));
    }
}

TEST(StatusTexts, FolderSizeText)
{
    struct Case
    {
        quint64 bytes;
        QLocale locale;
        // Two decimals are kept here, unlike in the short GB form. 5 * 1024 GB are 5 * 1024 * 1024
        // = 5242880 MB, and 1023 bytes round down to 0.00.
        const char *expected;
    } cases[] = {
        { 0, C, "当前目录大小为:0.00MB" },
        { quint64(1234.5 * MB), C, "当前目录大小为:1234.50MB" },
        { quint64(1234.5 * MB), German, "当前目录大小为:1234,50MB" },
        { 5 * 1024 * GB, C, "当前目录大小为:5242880.00MB" }, // beyond 32 bits, no group separator
        { 1023, C, "当前目录大小为:0.00MB" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(StatusTexts::folderSizeText(c.bytes, c.locale), QString::fromUtf8(c.expected)) << c.bytes;
}

TEST(StatusTexts, CpuLoadText)
{
    EXPECT_EQ(StatusTexts::cpuLoadText(12.34, C), QString::fromUtf8("CPU占用率:12.34%"));
    EXPECT_EQ(StatusTexts::cpuLoadText(0, C), QString::fromUtf8("CPU占用率:0.00%"));
    // A negative load is shown as it is and not raised to zero.
    EXPECT_EQ(StatusTexts::cpuLoadText(-0.52, C), QString::fromUtf8("CPU占用率:-0.52%"));
    EXPECT_EQ(StatusTexts::cpuLoadText(100, German), QString::fromUtf8("CPU占用率:100,00%"));
}

TEST(StatusTexts, MemoryTextFromMeminfo)
{
    // Figures in kB chosen to give the example line exactly.
    const QByteArray meminfo = "MemTotal:        2096620 kB\n"
                               "MemFree:          100000 kB\n"
                               "MemAvailable:     1153158 kB\n"
                               "Buffers:           20000 kB\n"
                               "SwapTotal:       4035369 kB\n"
                               "SwapFree:        2990889 kB\n";
    MemoryStatus s = MemoryStatus::fromMeminfo(meminfo);
    // meminfo counts in kB, the status in bytes.
    EXPECT_EQ(s.totalPhys, 2096620ull * 1024);
    // Used memory is total less available: 2096620 - 1153158 = 943462 kB, or 921.35 MB. That is
    // 44.999 % of the total, so the 45 shows the load being rounded, not cut. Used swap is 4035369
    // - 2990889 = 1044480 kB, exactly 1020 MB.
    EXPECT_EQ(StatusTexts::memoryText(s, C),
        QString::fromUtf8("内存占用率:45% || 总物理内存:2047.48MB  已用物理内存:921.35MB  "
                          "交换文件大小:3940.79MB  已用交换文件:1020.00MB"));
}

TEST(StatusTexts, MemoryTextBeyond32Bits)
{
    // 64 GB of memory and 8 GB of swap show as they are, not cut at 4096 MB.
    const QByteArray meminfo = "MemTotal:       67108864 kB\n"
                               "MemAvailable:   16777216 kB\n"
                               "SwapTotal:       8388608 kB\n"
                               "SwapFree:        8388608 kB\n";
    // 67108864 - 16777216 = 50331648 kB are in use, which is 49152 MB or 75 %. Swap that is
    // entirely free gives 0.00 in use.
    EXPECT_EQ(StatusTexts::memoryText(MemoryStatus::fromMeminfo(meminfo), C),
        QString::fromUtf8("内存占用率:75% || 总物理内存:65536.00MB  已用物理内存:49152.00MB  "
                          "交换文件大小:8192.00MB  已用交换文件:0.00MB"));
}

TEST(StatusTexts, MeminfoOfOldKernelsAndNoSwap)
{
    // Without MemAvailable the estimate is free + buffers + cached.
    const QByteArray meminfo = "MemTotal: 1048576 kB\nMemFree: 262144 kB\nBuffers: 0 kB\nCached: 262144 kB\n"
                               "SwapTotal: 0 kB\nSwapFree: 0 kB\n";
    MemoryStatus s = MemoryStatus::fromMeminfo(meminfo);
    // 262144 free + 0 buffers + 262144 cached = 524288 kB, half of the total, hence the 50 %
    // below.
    EXPECT_EQ(s.availPhys, 524288ull * 1024);
    EXPECT_EQ(StatusTexts::memoryText(s, C),
        QString::fromUtf8("内存占用率:50% || 总物理内存:1024.00MB  已用物理内存:512.00MB  "
                          "交换文件大小:0.00MB  已用交换文件:0.00MB"));
    // Without any entries the total is zero, and the load must come out as 0 although there is
    // nothing to divide by.
    EXPECT_EQ(MemoryStatus::fromMeminfo("").memoryLoad, 0);
}
