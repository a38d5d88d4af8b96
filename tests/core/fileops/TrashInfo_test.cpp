/*
 * Checks how the trash is read back, mostly from literal bytes. The record tests feed
 * Trash::parseInfo the text of an info file together with a top folder and a home flag, and look
 * at the path and date that come out. The mount table test passes a table as text and expects the
 * mount points worth searching. The last test builds small pretend volumes in a temporary tree,
 * redirects the home trash there first, and checks which folders Trash::foldersOn accepts and in
 * what order.
 */
#include "core/fileops/Trash.h"
#include "core/namespace/FileName.h"

#include "TempTree.h"
#include "TrashFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace TrashFixtures;

namespace {

// Wraps a path line in an otherwise complete record with a fixed date. The argument carries its
// own key, so info("Path=x") gives a group header, Path=x and the date on three lines.
QByteArray info(const QByteArray &pathLine)
{
    return "[Trash Info]\n" + pathLine + "\nDeletionDate=2024-01-02T03:04:05\n";
}

TEST(TrashInfo, PathsAreCheckedAgainstTheirVolume)
{
    // The rows pin the order of decoding and checking. Escapes are decoded once: 100%2541.txt
    // becomes 100%41.txt, not 100A.txt. Climbs are looked for after decoding, so
    // dir%2F..%2F..%2Fetc%2Fx is refused, and so is dir/../x, which would end inside the volume.
    // The top is matched by whole components: /volume2/x is not below /vol. The raw NUL row passes
    // its length, 21, because a plain C string would end at the NUL.
    struct Case
    {
        const char *what;
        QByteArray content;
        QString topdir;
        // Lets an absolute path point anywhere: /etc/x passes with the top /h/.local/share, while
        // on /vol an absolute path must lie below the top. A relative path that climbs is damaged
        // in both modes.
        bool home;
        QByteArray expected; // the original path's bytes; empty: damaged
    } cases[] = {
        { "relative", info("Path=dir/a%20b.txt"), "/vol", false, "/vol/dir/a b.txt" },
        { "absolute inside", info("Path=/vol/dir/x"), "/vol", false, "/vol/dir/x" },
        { "raw byte", info("Path=bad%FF.txt"), "/vol", false, "/vol/bad\xff.txt" },
        { "literal percent", info("Path=100%2541.txt"), "/vol", false, "/vol/100%41.txt" },
        { "utf-8", info("Path=%E6%8A%A5%E5%91%8A.txt"), "/vol", false, "/vol/报告.txt" },
        { "dots and slashes", info("Path=dir//./x"), "/vol", false, "/vol/dir/x" },
        { "root volume", info("Path=tmp/x"), "/", false, "/tmp/x" },
        { "spaces around =", "[Trash Info]\nPath = dir/x\n", "/vol", false, "/vol/dir/x" },
        { "CR LF", "[Trash Info]\r\nPath=dir/x\r\nDeletionDate=2024-01-02T03:04:05\r\n", "/vol", false, "/vol/dir/x" },
        { "byte order mark", "\xEF\xBB\xBF[Trash Info]\nPath=x\n", "/vol", false, "/vol/x" },
        { "long comment", "# " + QByteArray(20000, 'c') + "\n" + info("Path=x"), "/vol", false, "/vol/x" },
        { "home: absolute anywhere", info("Path=/etc/x"), "/h/.local/share", true, "/etc/x" },
        { "home: relative", info("Path=x"), "/h/.local/share", true, "/h/.local/share/x" },

        { "climbs out", info("Path=../../../../tmp/x/rel.txt"), "/vol", false, "" },
        { "climbs inside", info("Path=dir/../x"), "/vol", false, "" },
        { "encoded climb", info("Path=dir%2F..%2F..%2Fetc%2Fx"), "/vol", false, "" },
        { "absolute outside", info("Path=/etc/passwd"), "/vol", false, "" },
        { "absolute beside", info("Path=/volume2/x"), "/vol", false, "" },
        { "absolute climb", info("Path=/vol/../etc/x"), "/vol", false, "" },
        { "home: climbs out", info("Path=../x"), "/h/.local/share", true, "" },
        { "encoded NUL", info("Path=a%00b"), "/vol", false, "" },
        { "raw NUL", QByteArray("[Trash Info]\nPath=a\0b\n", 21), "/vol", false, "" },
        { "bad escape", info("Path=a%zz"), "/vol", false, "" },
        { "cut escape", info("Path=a%4"), "/vol", false, "" },
        { "no section", "Path=x\n", "/vol", false, "" },
        { "other section", "[Desktop Entry]\nPath=x\n", "/vol", false, "" },
        { "no Path", "[Trash Info]\nDeletionDate=2024-01-02T03:04:05\n", "/vol", false, "" },
        { "two Paths", "[Trash Info]\nPath=a\nPath=/etc/b\n", "/vol", false, "" },
        { "two groups", "[Trash Info]\nPath=a\n[Trash Info]\nPath=b\n", "/vol", false, "" },
        { "empty Path", info("Path="), "/vol", false, "" },
        { "the top itself", info("Path=."), "/vol", false, "" },
        { "the top, absolute", info("Path=/vol/"), "/vol", false, "" },
        { "name over 255 bytes", info("Path=" + QByteArray(256, 'n')), "/vol", false, "" },
        { "path over 4096 bytes", info("Path=" + QByteArray("abcdefg/").repeated(520)), "/vol", false, "" },
        { "huge file", info("Path=x") + "# " + QByteArray(70000, 'c') + "\n", "/vol", false, "" },
        { "empty file", "", "/vol", false, "" },
    };
    // The size rows bracket several limits: a name of 256 bytes and a path of 520 times 8, or
    // 4160, bytes are refused. A comment of 20000 bytes before the group is accepted, one of 70000
    // makes the record damaged.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Trash::Info parsed = Trash::parseInfo(c.content, c.topdir, c.home);
        // Compared as bytes, because the raw byte row expects \xff, which is not valid UTF-8, to
        // come back unchanged.
        EXPECT_EQ(FileName::encode(parsed.originalPath), c.expected);
        // One column drives both checks: a damaged record must leave the path empty, and a record
        // with a path must not be called damaged.
        EXPECT_EQ(parsed.damaged(), c.expected.isEmpty());
    }
}

TEST(TrashInfo, DeletionDate)
{
    // The stamp names no time zone, and the expected QDateTime is built in local time.
    EXPECT_EQ(
        Trash::parseInfo(info("Path=x"), "/vol", false).deletionDate, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    EXPECT_FALSE(
        Trash::parseInfo("[Trash Info]\nPath=x\nDeletionDate=yesterday\n", "/vol", false).deletionDate.isValid());
    // A date that cannot be read does not make the entry damaged: it can still go back.
    EXPECT_FALSE(Trash::parseInfo("[Trash Info]\nPath=x\nDeletionDate=yesterday\n", "/vol", false).damaged());
    // A damaged entry still tells when it was thrown away.
    const Trash::Info damaged = Trash::parseInfo(info("Path=../x"), "/vol", false);
    // The path is refused for climbing out of /vol, yet the date on the next line must still be
    // read.
    EXPECT_TRUE(damaged.damaged());
    EXPECT_EQ(damaged.deletionDate, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
}

TEST(TrashInfo, MountTableGivesTheVolumesThatCanHoldATrash)
{
    // The optional fields before the lone "-" vary in number (none, shared:5, or shared:7
    // master:1), so the type has to be found after the dash and not at a fixed column.
    // /mnt/remounted is rw in its mount options but ro in the options at the end of the line, and
    // must be left out. The malformed line and the empty one must be skipped without losing their
    // neighbours.
    const QByteArray table = "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
                             "23 28 0:22 / /sys rw,relatime - sysfs sysfs rw\n"
                             "24 28 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=1k\n"
                             "26 24 0:24 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
                             "27 24 0:25 / /dev/pts rw,relatime - devpts devpts rw,mode=600\n"
                             "28 1 254:0 / / rw,relatime - ext4 /dev/vda rw\n"
                             "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
                             "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
                             "40 28 0:40 / /tmp rw,nosuid shared:5 - tmpfs tmpfs rw\n"
                             "41 28 8:1 / /media/me/my\\040disk rw,relatime shared:7 master:1 - vfat /dev/sdb1 rw\n"
                             "42 28 11:0 / /media/cdrom ro,relatime - iso9660 /dev/sr0 ro\n"
                             "43 28 8:2 / /mnt/remounted rw,relatime - ext4 /dev/sdc1 ro,errors=remount-ro\n"
                             "44 28 0:50 / /net/share rw,relatime - nfs4 server:/export rw\n"
                             "45 28 0:51 / /home/me/remote rw - fuse.sshfs me@host: rw\n"
                             "46 28 7:3 / /snap/core/1 ro,nodev - squashfs /dev/loop3 ro\n"
                             "47 28 0:52 / /var/lib/docker/overlay2/x/merged rw - overlay overlay rw\n"
                             "48 28 8:3 /sub /srv/bound rw - ext4 /dev/sdd1 rw\n"
                             "49 28 0:40 / /tmp rw - tmpfs tmpfs rw\n"
                             "50 28 0:53 / /run/user/1000/gvfs rw - fuse.gvfsd-fuse gvfsd-fuse rw\n"
                             "51 28 8:4 / /mnt/caf\\303\\251 rw - ext4 /dev/sde1 rw\n"
                             "garbage line\n"
                             "\n";
    // The result keeps the table's order and names /tmp once although it is mounted twice. Octal
    // escapes are decoded: \040 becomes a space, \303\251 the two bytes of é. A tmpfs counts at
    // /dev/shm but not at /sys/fs/cgroup, so the type alone does not decide. The network, FUSE and
    // read-only mounts in the table are missing.
    EXPECT_EQ(Trash::trashableMountPoints(table),
        (QStringList { "/dev/shm", "/", "/tmp", "/media/me/my disk", "/var/lib/docker/overlay2/x/merged", "/srv/bound",
            "/mnt/café" }));
}

TEST(TrashInfo, FoldersOnVolumesPassTheChecks)
{
    TempTree t;
    HomeTrashIn home(t.path("data"));
    const QString uid = QString::number(::getuid());
    // Makes a folder below the temporary tree and returns its path. The mode is set by a separate
    // chmod, which the umask does not cut, so 01777 and 0777 arrive exactly as the cases need
    // them.
    auto folder = [&](const QString &relative, mode_t mode = 0700) {
        makeFolders(t.path(relative));
        ::chmod(FileName::encode(t.path(relative)).constData(), mode);
        return t.path(relative);
    };
    folder("data/Trash");
    // A volume with its own user trash, listed once however often its mount point appears.
    folder("a/.Trash-" + uid);
    // The shared trash of a sticky .Trash comes first; the user trash beside it counts too.
    folder("b/.Trash", 01777);
    // Both folders of b are present, and the expected list wants both, this one first.
    folder("b/.Trash/" + uid);
    folder("b/.Trash-" + uid);
    // A .Trash that is not sticky, or is a link, is never used.
    folder("c/.Trash", 0777);
    // The user's folder exists here, so the missing sticky bit on c/.Trash is what rules it out.
    folder("c/.Trash/" + uid);
    // The target has the sticky bit and a user folder, which leaves the link d/.Trash as the
    // reason to refuse it.
    folder("d/real", 01777);
    folder("d/real/" + uid);
    ::symlink("real", FileName::encode(t.path("d/.Trash")).constData());
    // A user trash that is a link leads somewhere else: not used.
    makeFolders(t.path("e"));
    ::symlink(FileName::encode(t.path("a/.Trash-" + uid)).constData(),
        FileName::encode(t.path("e/.Trash-" + uid)).constData());
    // A plain file where the trash would be.
    writeFile(t.path("f/.Trash-" + uid), "x");
    // A volume with no trash at all.
    folder("g");

    // Kept as a list and not a set, because the order of the folders is checked too.
    std::vector<std::pair<QString, QString>> found;
    // The volume a is passed twice, the second time with a trailing slash, and must still give one
    // folder.
    for (const Trash::Folder &f : Trash::foldersOn({ t.path("a"), t.path("b"), t.path("a/"), t.path("c"), t.path("d"),
             t.path("e"), t.path("f"), t.path("g") }))
        found.emplace_back(f.path, f.topdir);
    const std::vector<std::pair<QString, QString>> expected {
        { t.path("data/Trash"), t.path("data") },
        { t.path("a/.Trash-" + uid), t.path("a") },
        { t.path("b/.Trash/" + uid), t.path("b") },
        { t.path("b/.Trash-" + uid), t.path("b") },
    };
    // The home trash leads the list although it is not among the mount points passed in. The
    // volumes c to g add nothing.
    EXPECT_EQ(found, expected);
    // Without any mount points the home trash is still returned, marked as home.
    EXPECT_TRUE(Trash::foldersOn({}).size() == 1 && Trash::foldersOn({})[0].home);
}

} // namespace
