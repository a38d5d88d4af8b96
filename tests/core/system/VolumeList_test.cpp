/*
 * Feeds handwritten mountinfo text through parseMountInfo and volumesFromMounts and checks which
 * mounts count as volumes, with a fake probe supplying labels and removability. volumeRootOf is
 * checked on made-up paths that need not exist. Only the last test asks the real machine.
 */
#include "core/system/VolumeList.h"

#include <gtest/gtest.h>

namespace {

// Twelve lines, one of them malformed. Some have an optional field such as shared:1 before the
// lone hyphen and some have none, so the type and source must be found from the hyphen and not by
// a fixed column.
const char kMountInfo[] = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                          "23 22 0:5 / /proc rw,nosuid shared:12 - proc proc rw\n"
                          "24 22 0:21 / /sys rw - sysfs sysfs rw\n"
                          "25 22 0:22 / /run rw - tmpfs tmpfs rw,size=100k\n"
                          "26 22 8:2 / /home rw,relatime shared:2 - ext4 /dev/sda2 rw\n"
                          "27 26 8:2 /me/shared /srv/bound rw shared:2 - ext4 /dev/sda2 rw\n"
                          "28 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
                          "29 22 8:17 / /media/me/My\\040USB rw,nosuid - vfat /dev/sdb1 rw\n"
                          "30 22 0:40 / /mnt/share rw - nfs4 server:/export rw\n"
                          "31 22 0:41 / /var/lib/docker/overlay rw - overlay overlay rw\n"
                          "this line is garbage\n"
                          "32 22 0:30 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";

std::vector<QString> points(const std::vector<Volume> &vs)
{
    std::vector<QString> out;
    for (const Volume &v : vs)
        out.push_back(v.mountPoint);
    return out;
}

} // namespace

TEST(VolumeList, ParsesFieldsAndEscapes)
{
    auto mounts = VolumeList::parseMountInfo(kMountInfo);
    // The malformed line is skipped without ending the parse: the cgroup line after it is the
    // eleventh entry.
    ASSERT_EQ(mounts.size(), 11u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].fsType, "ext4");
    EXPECT_EQ(mounts[0].source, "/dev/sda1");
    EXPECT_EQ(mounts[5].root, "/me/shared");
    // The kernel writes a space in a path as the octal escape \040, which the parser has to turn
    // back.
    EXPECT_EQ(mounts[7].mountPoint, "/media/me/My USB");
}

TEST(VolumeList, KeepsDevicesAndNetworkDropsPseudoBindAndImages)
{
    VolumeList::Probe probe;
    probe.label = [](const MountEntry &m) { return m.source == "/dev/sdb1" ? QString("U盘") : QString(); };
    probe.removable = [](const MountEntry &m) { return m.mountPoint.startsWith("/media/"); };
    auto volumes = VolumeList::volumesFromMounts(VolumeList::parseMountInfo(kMountInfo), probe);
    // The kernel's own file systems, the tmpfs, the overlay and the squashfs image are dropped. So
    // is /srv/bound, which shows a subfolder of the device already mounted at /home. The nfs4
    // share stays although its source is no device.
    std::vector<QString> expected = { "/", "/home", "/media/me/My USB", "/mnt/share" };
    EXPECT_EQ(points(volumes), expected);
    EXPECT_EQ(volumes[2].label, "U盘");
    EXPECT_TRUE(volumes[2].removable);
    EXPECT_FALSE(volumes[1].removable);
    EXPECT_TRUE(volumes[3].network);
}

TEST(VolumeList, RootIsAlwaysAVolumeWhateverItsType)
{
    auto volumes = VolumeList::volumesFromMounts(
        VolumeList::parseMountInfo("1 0 0:30 / / rw - overlay overlay rw\n2 1 0:31 / /tmp rw - tmpfs tmpfs rw\n"), {});
    // An overlay is dropped elsewhere but kept at the root, while the tmpfs on /tmp still goes.
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].mountPoint, "/");
    // Even an empty mount list yields the root, so callers can rely on a first element.
    EXPECT_TRUE(VolumeList::volumesFromMounts({}, {}).front().mountPoint == "/");
}

TEST(VolumeList, LaterMountOnSamePointHidesTheEarlier)
{
    auto volumes = VolumeList::volumesFromMounts(VolumeList::parseMountInfo("1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                                                                            "2 1 8:2 / /data rw - ext4 /dev/sda2 rw\n"
                                                                            "3 2 0:40 / /data rw - tmpfs tmpfs rw\n"),
        {});
    // The tmpfs covers the ext4 mount on /data and is then dropped itself. The covered mount must
    // not come back, so hiding has to be settled before filtering by type.
    EXPECT_EQ(points(volumes), std::vector<QString> { "/" });
}

TEST(VolumeList, SubvolumesOfOneDeviceAreVolumes)
{
    // Both lines share device 0:26, but neither /@ nor /@home lies inside the other, so the second
    // is not taken for a bind mount.
    auto volumes
        = VolumeList::volumesFromMounts(VolumeList::parseMountInfo("1 0 0:26 /@ / rw - btrfs /dev/sda2 rw\n"
                                                                   "2 1 0:26 /@home /home rw - btrfs /dev/sda2 rw\n"),
            {});
    EXPECT_EQ(points(volumes), (std::vector<QString> { "/", "/home" }));
}

TEST(VolumeList, VolumeRootIsTheLongestMountPrefix)
{
    std::vector<Volume> vs(3);
    vs[0].mountPoint = "/";
    vs[1].mountPoint = "/home";
    vs[2].mountPoint = "/home/me/usb";
    EXPECT_EQ(VolumeList::volumeRootOf("/home/me/usb/a", vs), "/home/me/usb");
    // A prefix counts only if it ends at a path separator: "usbstick" is not inside "usb", so the
    // next shorter mount, /home, wins.
    EXPECT_EQ(VolumeList::volumeRootOf("/home/me/usbstick", vs), "/home");
    EXPECT_EQ(VolumeList::volumeRootOf("/homework", vs), "/");
    EXPECT_EQ(VolumeList::volumeRootOf("/home", vs), "/home");
}

TEST(VolumeList, CurrentMachineHasRootWithSpace)
{
    auto volumes = VolumeList::current();
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.front().mountPoint, "/");
    VolumeSpace s = VolumeList::spaceOf("/");
    EXPECT_GT(s.total, 0);
    // A full disk may have no free space, so only the total has to be above zero.
    EXPECT_GE(s.free, 0);
}
