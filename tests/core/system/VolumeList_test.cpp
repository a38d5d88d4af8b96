/*
 * Checks how raw mount table entries become the list of volumes a user sees, and how that list is
 * joined with what the volume monitor reports. Most tests feed hand-made or generated entries
 * through volumesFromMounts, then merged, and ask volumeRootOf which volume a path belongs to. The
 * mount table decides which local volumes are mounted; the monitor adds labels, keys, remote
 * places and plugged devices that are not mounted. The last two tests read the running system
 * instead, one of them with a loop device mounted for the purpose.
 */
#include "core/system/VolumeList.h"

#include "core/fileops/Trash.h"

#include "LoopVolume.h"
#include "TempTree.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// The root comes last here so that it can be left out, while MountEntry takes it second. "/" means
// the whole filesystem is mounted; another value names the part of it that is.
MountEntry entry(const char *point, const char *type, const char *source, const char *root = "/")
{
    return MountEntry { QString::fromUtf8(point), QString::fromUtf8(root), QString::fromUtf8(type),
        QString::fromUtf8(source), false };
}

// Four of these entries are volumes: "/", "/home", the USB stick and the NFS share. "/srv/bound"
// has a real device but shows only /me/shared of /dev/sda2, which "/home" already shows whole, so
// it is dropped as a bind mount.
const std::vector<MountEntry> kTable = {
    entry("/", "ext4", "/dev/sda1"),
    entry("/proc", "proc", "proc"),
    entry("/sys", "sysfs", "sysfs"),
    entry("/run", "tmpfs", "tmpfs"),
    entry("/home", "ext4", "/dev/sda2"),
    entry("/srv/bound", "ext4", "/dev/sda2", "/me/shared"),
    entry("/snap/core/1", "squashfs", "/dev/loop0"),
    entry("/media/me/My USB", "vfat", "/dev/sdb1"),
    entry("/mnt/share", "nfs4", "server:/export"),
    entry("/var/lib/docker/overlay", "overlay", "overlay"),
    entry("/sys/fs/cgroup", "cgroup2", "cgroup2"),
    entry("/run/user/0/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse"),
};

// Keeps the order of the list, so comparing the result checks the sorting too. A volume that is
// not mounted gives an empty string.
std::vector<QString> points(const std::vector<Volume> &vs)
{
    std::vector<QString> out;
    for (const Volume &v : vs)
        out.push_back(v.mountPoint);
    return out;
}

} // namespace

TEST(VolumeList, KeepsDevicesAndNetworkDropsPseudoBindAndImages)
{
    VolumeList::Probe probe;
    probe.label = [](const MountEntry &m) { return m.source == "/dev/sdb1" ? QString("U盘") : QString(); };
    probe.removable = [](const MountEntry &m) { return m.mountPoint.startsWith("/media/"); };
    auto volumes = VolumeList::volumesFromMounts(kTable, probe);
    std::vector<QString> expected = { "/", "/home", "/media/me/My USB", "/mnt/share" };
    EXPECT_EQ(points(volumes), expected);
    EXPECT_EQ(volumes[2].label, "U盘");
    EXPECT_EQ(volumes[2].device, "/dev/sdb1");
    EXPECT_TRUE(volumes[2].removable);
    EXPECT_FALSE(volumes[1].removable);
    EXPECT_TRUE(volumes[3].network);
}

TEST(VolumeList, RootIsAlwaysAVolumeWhateverItsType)
{
    auto volumes
        = VolumeList::volumesFromMounts({ entry("/", "overlay", "overlay"), entry("/tmp", "tmpfs", "tmpfs") }, {});
    // The tmpfs is dropped while the overlay stays, only because it is mounted on "/". An empty
    // table still gives "/", so callers can rely on front().
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].mountPoint, "/");
    EXPECT_TRUE(VolumeList::volumesFromMounts({}, {}).front().mountPoint == "/");
}

TEST(VolumeList, LaterMountOnSamePointHidesTheEarlier)
{
    auto volumes = VolumeList::volumesFromMounts(
        { entry("/", "ext4", "/dev/sda1"), entry("/data", "ext4", "/dev/sda2"), entry("/data", "tmpfs", "tmpfs") }, {});
    // The tmpfs on top is no volume itself, so "/data" disappears altogether; the ext4 entry
    // beneath must not come back in its place.
    EXPECT_EQ(points(volumes), std::vector<QString> { "/" });
}

TEST(VolumeList, SubvolumesOfOneDeviceAreVolumes)
{
    // Both entries share a device, as the bind mount in kTable does with "/home", but here neither
    // root contains the other: /@ and /@home are separate trees.
    auto volumes = VolumeList::volumesFromMounts(
        { entry("/", "btrfs", "/dev/sda2", "/@"), entry("/home", "btrfs", "/dev/sda2", "/@home") }, {});
    EXPECT_EQ(points(volumes), (std::vector<QString> { "/", "/home" }));
}

namespace {

// An empty mount point makes a plugged volume that is not mounted, with nothing to unmount. Each
// volume starts as removable and local; a test that needs a remote one changes those members
// afterwards.
Volume monitorVolume(const char *mountPoint, const char *device, const char *label, const char *key)
{
    Volume v;
    v.mountPoint = QString::fromUtf8(mountPoint);
    v.mounted = !v.mountPoint.isEmpty();
    v.device = QString::fromUtf8(device);
    v.label = QString::fromUtf8(label);
    v.key = QString::fromUtf8(key);
    v.canUnmount = v.mounted;
    v.removable = true;
    return v;
}

} // namespace

TEST(VolumeList, MonitorVolumesJoinTheMountTable)
{
    const std::vector<Volume> table = VolumeList::volumesFromMounts(kTable, {});
    std::vector<Volume> monitor = {
        // The stick the table shows: it takes the monitor's name, abilities and label.
        monitorVolume("/media/me/My USB", "/dev/sdb1", "U盘", "/dev/sdb1"),
        // Two plugged, not mounted: after every mounted volume, by label.
        monitorVolume("", "/dev/sdc1", "照片", "/dev/sdc1"),
        monitorVolume("", "/dev/sdd1", "BACKUP", "/dev/sdd1"),
        // Mounted a moment ago: the table has it, the monitor not yet; listed once, as mounted.
        monitorVolume("", "/dev/sda2", "HOME", "/dev/sda2"),
        // A mount the table does not have (gone since) is not made up.
        monitorVolume("/media/me/gone", "/dev/sde1", "GONE", "/dev/sde1"),
    };
    // A remote place: its own folder inside the FUSE mount.
    Volume remote = monitorVolume("/run/user/0/gvfs/sftp:host=h", "", "me 在 h", "");
    remote.removable = false;
    remote.network = true;
    remote.address = "sftp://h/";
    monitor.push_back(remote);

    const std::vector<Volume> all = VolumeList::merged(table, monitor);
    // Seven volumes: four from the table, the remote place sorted in by its folder, then the two
    // unmounted ones. HOME adds no line because its device /dev/sda2 is already mounted at
    // "/home", and GONE adds none because the table lacks its mount point.
    EXPECT_EQ(points(all),
        (std::vector<QString> {
            "/", "/home", "/media/me/My USB", "/mnt/share", "/run/user/0/gvfs/sftp:host=h", "", "" }));
    EXPECT_EQ(all[2].label, "U盘");
    EXPECT_EQ(all[2].key, "/dev/sdb1");
    EXPECT_TRUE(all[2].canUnmount);
    EXPECT_TRUE(all[4].network);
    EXPECT_EQ(all[4].address, "sftp://h/");
    EXPECT_EQ(all[5].label, "BACKUP");
    EXPECT_EQ(all[6].label, "照片");
    EXPECT_FALSE(all[5].mounted);
    // Only mounted volumes have a root.
    EXPECT_EQ(VolumeList::volumeRootOf("/media/me/My USB/a", all), "/media/me/My USB");
    // The remote place must win over "/", which is also a prefix of this path.
    EXPECT_EQ(VolumeList::volumeRootOf("/run/user/0/gvfs/sftp:host=h/home", all), "/run/user/0/gvfs/sftp:host=h");
}

// Over generated tables: the list holds "/" first, each mount point once, in order, every volume
// is its own root and a path below it never has a shorter one; joining the monitor's volumes keeps
// every mounted volume of the table and adds no mounted local volume the table lacks.
TEST(VolumeList, GeneratedTablesKeepTheListsRules)
{
    const char *types[] = { "ext4", "vfat", "tmpfs", "proc", "nfs4", "squashfs", "overlay", "btrfs", "fuse.sshfs" };
    const char *places[] = { "/", "/home", "/home/me", "/media/me/U 盘", "/mnt", "/mnt/a", "/data", "/proc", "/srv" };
    const char *sources[] = { "/dev/sda1", "/dev/sda2", "/dev/sdb1", "tmpfs", "server:/x", "/dev/loop0", "none" };
    // "/" stands three times among six, so about half the entries mount a whole filesystem and the
    // others a part of one.
    const char *roots[] = { "/", "/", "/", "/sub", "/@home", "/sub/deeper" };
    std::uint32_t state = 12345;
    auto next = [&state](std::uint32_t bound) {
        // Unsigned arithmetic wraps, so the sequence is well defined, and the fixed seed repeats
        // it on every run of the same build.
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    for (int round = 0; round < 3000; ++round) {
        std::vector<MountEntry> table;
        // Zero to nine entries, so the empty table occurs as well as several mounts on one point.
        const std::uint32_t count = next(10);
        // C++ leaves the order in which arguments are evaluated open, so another compiler may draw
        // other tables from the same seed. The checks below therefore depend on no particular
        // table.
        for (std::uint32_t i = 0; i < count; ++i)
            table.push_back(entry(places[next(std::size(places))], types[next(std::size(types))],
                sources[next(std::size(sources))], roots[next(std::size(roots))]));
        const std::vector<Volume> volumes = VolumeList::volumesFromMounts(table, {});
        ASSERT_FALSE(volumes.empty());
        ASSERT_EQ(volumes.front().mountPoint, "/");
        for (size_t i = 0; i < volumes.size(); ++i) {
            const QString &point = volumes[i].mountPoint;
            // The strict comparison proves two rules at once: ascending order and no mount point
            // listed twice.
            ASSERT_TRUE(i == 0 || volumes[i - 1].mountPoint < point) << round << " " << point.toStdString();
            ASSERT_EQ(VolumeList::volumeRootOf(point, volumes), point) << round;
            ASSERT_GE(VolumeList::volumeRootOf(point + "/x", volumes).size(), point.size()) << round;
        }
        std::vector<Volume> monitor;
        for (std::uint32_t i = 0, n = next(4); i < n; ++i) {
            const bool isMounted = next(2) == 0;
            // A mounted one may name a point the table lacks, and an unmounted one a device the
            // table has mounted. Neither may change the mounted points, which the last check
            // compares in order.
            monitor.push_back(monitorVolume(
                isMounted ? places[next(std::size(places))] : "", sources[next(std::size(sources))], "L", "k"));
        }
        const std::vector<Volume> joined = VolumeList::merged(volumes, monitor);
        std::vector<QString> mountedPoints;
        for (const Volume &v : joined)
            if (v.mounted)
                mountedPoints.push_back(v.mountPoint);
        ASSERT_EQ(mountedPoints, points(volumes)) << round;
    }
}

TEST(VolumeList, VolumeRootIsTheLongestMountPrefix)
{
    std::vector<Volume> vs(3);
    vs[0].mountPoint = "/";
    vs[1].mountPoint = "/home";
    vs[2].mountPoint = "/home/me/usb";
    EXPECT_EQ(VolumeList::volumeRootOf("/home/me/usb/a", vs), "/home/me/usb");
    // A prefix counts only up to a slash: "/home/me/usb" begins this text too, but "usbstick" is
    // another folder, so the answer falls back to "/home".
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
    // A full disk may have nothing free, but the total of a real root is above zero.
    EXPECT_GE(s.free, 0);
}

// The mount table comes from GLib, which decodes the kernel's escapes: a mount point with a space,
// a tab and Chinese reads as it is named, in the volume list and for the Trash alike.
TEST(VolumeList, MountTableNamesAMountPointAsItIs)
{
    // Declared before the loop volume and so destroyed after it.
    TempTree tree;
    // In the kernel's table a space is written as \040 and a tab as \011; a reader that left them
    // so would not find this mount point.
    const QString folder = QString::fromUtf8("我的 U盘\t二");
    LoopVolume loop(tree, QString::fromUtf8("测试盘"), folder);
    ASSERT_TRUE(loop.usable()) << loop.whyNot().toStdString();
    ASSERT_TRUE(loop.mount());
    ASSERT_TRUE(loop.mountPoint().endsWith(folder));

    const std::vector<MountEntry> table = VolumeList::mountTable();
    auto found = std::find_if(
        table.begin(), table.end(), [&](const MountEntry &m) { return m.mountPoint == loop.mountPoint(); });
    ASSERT_NE(found, table.end());
    EXPECT_EQ(found->fsType, "ext4");
    EXPECT_TRUE(found->source.startsWith("/dev/loop")) << found->source.toStdString();
    EXPECT_FALSE(found->readOnly);

    const std::vector<Volume> volumes = VolumeList::mounted();
    // Asked for a path inside the volume, not for its root. The check for null must stop the test,
    // as the pointer is used right after.
    const Volume *volume = VolumeList::volumeOf(loop.mountPoint() + "/a", volumes);
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->mountPoint, loop.mountPoint());
    EXPECT_EQ(volume->label, QString::fromUtf8("测试盘"));
    EXPECT_TRUE(Trash::trashableMountPoints(table).contains(loop.mountPoint()));
}
