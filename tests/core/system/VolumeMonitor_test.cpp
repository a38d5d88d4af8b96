/*
 * Checks what the program says and signals about real volumes, using a labelled loop device that
 * is mounted and unmounted during the test. The first test follows the monitor's signals and its
 * list through one arrival and one removal, the second reads the drive text that a worker delivers
 * for the volume's root. Both need a running event loop and are skipped where a loop device cannot
 * be used. The third needs no device: it maps the system's messages to the texts shown.
 */
#include "core/folderinfo/FolderInfoThread.h"
#include "core/system/VolumeMonitor.h"

#include "LoopVolume.h"
#include "TempTree.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Mount point and label must belong to the same volume, so a volume listed without its label does
// not count.
bool listed(const std::vector<Volume> &volumes, const QString &mountPoint, const QString &label)
{
    return std::any_of(volumes.begin(), volumes.end(),
        [&](const Volume &v) { return v.mountPoint == mountPoint && v.label == label; });
}

} // namespace

TEST(VolumeMonitor, SignalsArrivalAndRemovalOfALabelledVolume)
{
    TempTree tree;
    LoopVolume loop(tree, QString::fromUtf8("测试盘"));
    if (!loop.usable())
        GTEST_SKIP() << loop.whyNot().toStdString();

    // The monitor and the spies exist before the mount, so that the arrival is a change they can
    // see.
    VolumeMonitor monitor;
    ASSERT_TRUE(monitor.isWatching());
    QSignalSpy arrived(&monitor, &VolumeMonitor::volumeArrived);
    QSignalSpy removed(&monitor, &VolumeMonitor::volumeRemoved);
    QSignalSpy changed(&monitor, &VolumeMonitor::volumesChanged);

    // Other programs may mount and unmount meanwhile: the loop's own signals are looked for.
    auto signalled = [&loop](const QSignalSpy &spy) {
        // value(0) gives an invalid QVariant when there is no argument, which reads as an empty
        // string and matches no mount point.
        return std::any_of(spy.begin(), spy.end(),
            [&](const QList<QVariant> &args) { return args.value(0).toString() == loop.mountPoint(); });
    };
    ASSERT_TRUE(loop.mount());
    QTRY_VERIFY_WITH_TIMEOUT(signalled(arrived), 5000);
    EXPECT_TRUE(listed(monitor.volumes(), loop.mountPoint(), QString::fromUtf8("测试盘")));
    EXPECT_GE(changed.count(), 1);

    ASSERT_TRUE(loop.unmount());
    QTRY_VERIFY_WITH_TIMEOUT(signalled(removed), 5000);
    EXPECT_FALSE(listed(monitor.volumes(), loop.mountPoint(), QString::fromUtf8("测试盘")));
}

TEST(VolumeMonitor, DriveTextOfALabelledVolumeRoot)
{
    TempTree tree;
    LoopVolume loop(tree, QString::fromUtf8("测试盘"));
    if (!loop.usable())
        GTEST_SKIP() << loop.whyNot().toStdString();
    ASSERT_TRUE(loop.mount());

    QObject context;
    // Filled and set by the callbacks below, which hold references to them.
    std::vector<std::pair<int, QString>> applied;
    bool done = false;
    auto *run = FolderInfoThread::start(
        loop.mountPoint(), &context, [&](int panel, const QString &text) { applied.emplace_back(panel, text); });
    QObject::connect(run, &QObject::destroyed, &context, [&] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    QCoreApplication::processEvents();
    // Stops here on another count, since both entries are indexed next. The total is 8 / 1024,
    // about 0.0078, shown as 0.01; of the free space only the leading 0 is compared.
    ASSERT_EQ(applied.size(), 2u);
    // An 8 MB ext4 image: its size in GB rounds to hundredths, with the label in brackets.
    EXPECT_TRUE(
        applied[0].second.startsWith(loop.mountPoint() + QString::fromUtf8("(测试盘)     总空间:0.01 G 剩余空间:0")))
        << applied[0].second.toStdString();
    EXPECT_EQ(applied[1], std::make_pair(2, QString()));
}

// udisks and gvfs give their reasons in English whatever the locale: the known ones are said in
// Chinese, without the device and the folder the message names already; others stay, marked.
TEST(VolumeMonitor, TheSystemsReasonsInChinese)
{
    // The file system's name is taken out of the message into the Chinese text, as with exfat. An
    // empty reason gets a sentence of its own instead of the mark with nothing behind it.
    const struct
    {
        const char *system;
        const char *shown;
    } cases[] = {
        { "Error mounting /dev/loop8 at /media/root/brkE: Filesystem type exfat not configured in kernel.",
            "系统内核不支持这个卷的文件系统（exfat）。" },
        { "Error mounting /dev/sdb1 at /media/u/x: wrong fs type, bad option, bad superblock on /dev/sdb1",
            "卷上的文件系统无法识别或已损坏。" },
        { "Error unmounting /dev/loop3: target is busy", "设备正忙，有程序正在使用它。" },
        { "One or more programs are preventing the unmount operation.", "设备正忙，有程序正在使用它。" },
        { "Timeout was reached", "连接超时，服务器没有回答。" },
        { "Something quite new", "系统的说明：Something quite new" },
        { "", "系统没有说明原因。" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(VolumeMonitor::reasonText(QString::fromUtf8(c.system)), QString::fromUtf8(c.shown)) << c.system;
}
