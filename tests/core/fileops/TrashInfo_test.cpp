/*
 * Checks how trash records are read and how the folders to look in are chosen. Handwritten records
 * go through Trash::parseInfo, which must give back the original path and deletion date or call
 * the entry damaged. A made-up mount table goes through Trash::trashableMountPoints, and real
 * folders, modes and links in a temporary tree go through Trash::foldersOn. The parsing and mount
 * tests work on values alone, so the paths in them need not exist.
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

// Puts one line into an otherwise complete record with a valid date, so that a damaged result can
// come from that line alone. The caller passes the whole line with its key, as in "Path=x", and no
// line break.
QByteArray info(const QByteArray &pathLine)
{
    return "[Trash Info]\n" + pathLine + "\nDeletionDate=2024-01-02T03:04:05\n";
}

TEST(TrashInfo, PathsAreCheckedAgainstTheirVolume)
{
    // Escapes are decoded once: 100%2541.txt becomes 100%41.txt, not 100A.txt. The raw NUL case
    // gives its length because a C string would end at the NUL: 13 bytes of header line, 5 of
    // "Path=" and 3 of a, NUL, b make 21. The long path is 8 * 520 = 4160 bytes, though each name
    // in it has only 7.
    struct Case
    {
        const char *what;
        QByteArray content;
        QString topdir;
        // With true an absolute path may lie anywhere, so /etc/x is accepted; with false it must
        // lie below topdir. A relative path that climbs out is damaged either way.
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
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Trash::Info parsed = Trash::parseInfo(c.content, c.topdir, c.home);
        // Compared as bytes, since \xff in a name is not valid UTF-8. A damaged entry must also
        // come back with an empty path, so the refused one does not reach the caller.
        EXPECT_EQ(FileName::encode(parsed.originalPath), c.expected);
        EXPECT_EQ(parsed.damaged(), c.expected.isEmpty());
    }
}

TEST(TrashInfo, DeletionDate)
{
    // The record names no time zone: the time is expected as local time, which is what this
    // QDateTime constructor makes.
    EXPECT_EQ(
        Trash::parseInfo(info("Path=x"), "/vol", false).deletionDate, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    EXPECT_FALSE(
        Trash::parseInfo("[Trash Info]\nPath=x\nDeletionDate=yesterday\n", "/vol", false).deletionDate.isValid());
    // A date that cannot be read does not make the entry damaged: it can still go back.
    EXPECT_FALSE(Trash::parseInfo("[Trash Info]\nPath=x\nDeletionDate=yesterday\n", "/vol", false).damaged());
    // A damaged entry still tells when it was thrown away.
    const Trash::Info damaged = Trash::parseInfo(info("Path=../x"), "/vol", false);
    EXPECT_TRUE(damaged.damaged());
    EXPECT_EQ(damaged.deletionDate, QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
}

// The result keeps the order of the table, and /tmp, mounted twice, appears once. The type alone
// does not decide: tmpfs counts at /dev/shm and /tmp but not at /sys/fs/cgroup. The read-only,
// network and FUSE entries are left out, while the overlay stays.
TEST(TrashInfo, MountTableGivesTheVolumesThatCanHoldATrash)
{
    auto entry = [](const char *point, const char *type, const char *source, bool readOnly = false) {
        return MountEntry { QString::fromUtf8(point), QStringLiteral("/"), QString::fromUtf8(type),
            QString::fromUtf8(source), readOnly };
    };
    const std::vector<MountEntry> table = {
        entry("/proc", "proc", "proc"),
        entry("/sys", "sysfs", "sysfs"),
        entry("/dev", "devtmpfs", "devtmpfs"),
        entry("/dev/shm", "tmpfs", "tmpfs"),
        entry("/dev/pts", "devpts", "devpts"),
        entry("/", "ext4", "/dev/vda"),
        entry("/sys/fs/cgroup", "tmpfs", "tmpfs"),
        entry("/sys/fs/cgroup/cpu", "cgroup", "cgroup"),
        entry("/tmp", "tmpfs", "tmpfs"),
        entry("/media/me/my disk", "vfat", "/dev/sdb1"),
        entry("/media/cdrom", "iso9660", "/dev/sr0", true),
        entry("/net/share", "nfs4", "server:/export"),
        entry("/home/me/remote", "fuse.sshfs", "me@host:"),
        entry("/snap/core/1", "squashfs", "/dev/loop3", true),
        entry("/var/lib/docker/overlay2/x/merged", "overlay", "overlay"),
        entry("/srv/bound", "ext4", "/dev/sdd1"),
        entry("/tmp", "tmpfs", "tmpfs"),
        entry("/run/user/1000/gvfs", "fuse.gvfsd-fuse", "gvfsd-fuse"),
        entry("/mnt/café", "ext4", "/dev/sde1"),
    };
    EXPECT_EQ(Trash::trashableMountPoints(table),
        (QStringList { "/dev/shm", "/", "/tmp", "/media/me/my disk", "/var/lib/docker/overlay2/x/merged", "/srv/bound",
            "/mnt/café" }));
}

TEST(TrashInfo, FoldersOnVolumesPassTheChecks)
{
    TempTree t;
    HomeTrashIn home(t.path("data"));
    const QString uid = QString::number(::getuid());
    // The mode is set by chmod after the folder is made, because the umask can take bits from a
    // new folder's mode but does not affect chmod.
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
    folder("b/.Trash/" + uid);
    folder("b/.Trash-" + uid);
    // A .Trash that is not sticky, or is a link, is never used.
    folder("c/.Trash", 0777);
    // The user's own folder is in place, so the lacking sticky bit alone must rule this volume
    // out.
    folder("c/.Trash/" + uid);
    // The target of the link is sticky and holds the user's folder: a check that followed the link
    // would accept it.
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

    std::vector<std::pair<QString, QString>> found;
    // "a/" names the same volume as "a" and must not add a second entry.
    for (const Trash::Folder &f : Trash::foldersOn({ t.path("a"), t.path("b"), t.path("a/"), t.path("c"), t.path("d"),
             t.path("e"), t.path("f"), t.path("g") }))
        found.emplace_back(f.path, f.topdir);
    const std::vector<std::pair<QString, QString>> expected {
        { t.path("data/Trash"), t.path("data") },
        { t.path("a/.Trash-" + uid), t.path("a") },
        { t.path("b/.Trash/" + uid), t.path("b") },
        { t.path("b/.Trash-" + uid), t.path("b") },
    };
    // Order counts in this comparison: the home trash first, then the volumes as they were passed
    // in.
    EXPECT_EQ(found, expected);
    // With no mount points at all, the home trash is still listed.
    EXPECT_TRUE(Trash::foldersOn({}).size() == 1 && Trash::foldersOn({})[0].home);
}

} // namespace
