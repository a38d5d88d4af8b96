/*
 * Checks the rules that turn a folder inside the gvfs FUSE mount into the address it stands for,
 * and back, on plain strings and a fixed table of places, so no server or mount is needed. What
 * lies below a place is carried over between folder and address, and an input that belongs to no
 * place gives an empty string. Making a place from a mount and naming it for display are checked
 * the same way. The last test ties both directions together: generated folders go through
 * addressOf and folderOf and must come back unchanged.
 */
#include "core/system/RemotePlaces.h"

#include <gtest/gtest.h>

using RemotePlaces::Place;

namespace {

// Neither the folders nor the addresses end in a slash, so a path below a place is formed by
// appending "/name". The tests pick entries by position and the round trip takes round % 3, so a
// fourth entry is covered only if that number changes too.
const std::vector<Place> kPlaces = {
    { "/run/user/0/gvfs/sftp:host=127.0.0.1,port=2222,user=me", "sftp://me@127.0.0.1:2222" },
    { "/run/user/0/gvfs/smb-share:server=nas,share=photos", "smb://nas/photos" },
    { "/run/user/0/gvfs/ftp:host=files", "ftp://files" },
};

} // namespace

TEST(RemotePlaces, AddressesOfRemotePlaces)
{
    // Spaces around the address and upper case in the scheme are accepted. The scheme decides: dav
    // and davs count as remote, http does not.
    const struct
    {
        const char *text;
        bool remote;
    } cases[] = {
        { "sftp://host/", true },
        { " SFTP://me@host:2222/home ", true },
        { "smb://nas/photos", true },
        { "ftp://files", true },
        { "dav://example.org/dav", true },
        { "davs://example.org", true },
        { "sftp://", false }, // no host
        { "file:///home", false },
        { "http://example.org", false },
        { "/home/me", false },
        { "network:///", false },
        { "计算机", false },
    };
    for (const auto &c : cases)
        EXPECT_EQ(RemotePlaces::isRemoteAddress(QString::fromUtf8(c.text)), c.remote) << c.text;
}

TEST(RemotePlaces, FoldersShowTheirAddressesAndAddressesTheirFolders)
{
    const QString sftp = kPlaces[0].folder;
    EXPECT_EQ(RemotePlaces::addressOf(sftp, kPlaces), "sftp://me@127.0.0.1:2222");
    EXPECT_EQ(RemotePlaces::addressOf(sftp + "/home/me/新建 文件夹", kPlaces),
        "sftp://me@127.0.0.1:2222/home/me/新建 文件夹");
    EXPECT_EQ(RemotePlaces::addressOf(sftp + "x/home", kPlaces), QString()); // another folder beside it
    EXPECT_EQ(RemotePlaces::addressOf("/home/me", kPlaces), QString());

    EXPECT_EQ(RemotePlaces::folderOf("sftp://me@127.0.0.1:2222/home/me/", kPlaces), sftp + "/home/me");
    // The scheme and the user are matched without regard to case.
    EXPECT_EQ(RemotePlaces::folderOf("SFTP://ME@127.0.0.1:2222", kPlaces), sftp);
    // Escapes are decoded as UTF-8 bytes: %20 is a space, %E6%96%87 the three bytes of 文.
    EXPECT_EQ(RemotePlaces::folderOf("sftp://me@127.0.0.1:2222/a%20b/%E6%96%87", kPlaces), sftp + "/a b/文");
    EXPECT_EQ(RemotePlaces::folderOf("smb://nas/photos/2024", kPlaces), kPlaces[1].folder + "/2024");
    // Another share, user or port of the same server is another place.
    EXPECT_EQ(RemotePlaces::folderOf("smb://nas/music", kPlaces), QString());
    EXPECT_EQ(RemotePlaces::folderOf("smb://nas/photosx", kPlaces), QString());
    EXPECT_EQ(RemotePlaces::folderOf("sftp://127.0.0.1:2222/home", kPlaces), QString());
    EXPECT_EQ(RemotePlaces::folderOf("/home", kPlaces), QString());
}

TEST(RemotePlaces, NamesOfPlaces)
{
    EXPECT_EQ(RemotePlaces::nameOf("sftp://me@127.0.0.1:2222"), "127.0.0.1 上的 me");
    EXPECT_EQ(RemotePlaces::nameOf("smb://nas/photos"), "nas 上的 photos");
    EXPECT_EQ(RemotePlaces::nameOf("smb://WORKGROUP;me@nas/photos"), "nas 上的 photos");
    EXPECT_EQ(RemotePlaces::nameOf("ftp://files.example.org"), "files.example.org");
    // The user is shown, but the password, the port and the path are not; an IPv6 host keeps its
    // brackets.
    EXPECT_EQ(RemotePlaces::nameOf("dav://me:secret@[::1]:8080/dav"), "[::1] 上的 me");
    EXPECT_EQ(RemotePlaces::nameOf("sftp://%E7%8E%8B@host"), "host 上的 王");
}

TEST(RemotePlaces, AMountKeepsTheAddressAsTyped)
{
    const QString root = "/run/user/0/gvfs/sftp:host=127.0.0.1,port=2222";
    // Typed without a user: the place keeps that spelling, whatever GIO calls its root.
    Place p
        = RemotePlaces::placeOf("sftp://127.0.0.1:2222/home/me/", root + "/home/me", root, "sftp://127.0.0.1:2222/");
    EXPECT_EQ(p.folder, root);
    EXPECT_EQ(p.address, "sftp://127.0.0.1:2222");
    // A share: the typed path above the folder is the share.
    p = RemotePlaces::placeOf("smb://NAS/photos/2024", "/g/smb-share:server=nas,share=photos/2024",
        "/g/smb-share:server=nas,share=photos", "smb://nas/photos/");
    EXPECT_EQ(p.address, "smb://NAS/photos");
    // A typed path that does not end as the folder does: GIO's name of the root.
    p = RemotePlaces::placeOf("dav://host/x", root + "/y", root, "dav://host/");
    EXPECT_EQ(p.address, "dav://host");
}

// A folder shown by its address, typed back, names the same folder: over generated names with
// spaces, "%", "?", "#", Chinese, and runs that look like escapes.
TEST(RemotePlaces, AShownAddressTypedBackNamesTheSameFolder)
{
    // A name holding the literal text %41 must come back as %41, not as A. Single pieces can also
    // join into such a run, as "%" and "25" do.
    const QStringList pieces = { "a", " ", "%", "%41", "%e6", "?", "#", "新建", "文件夹", "x y", "%%", "25", "~", "'" };
    std::uint32_t state = 7;
    auto next = [&state](std::uint32_t bound) {
        state = state * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short periods, so they are shifted
        // out before the remainder is taken.
        return (state >> 10) % bound;
    };
    for (int round = 0; round < 2000; ++round) {
        QString path = kPlaces[round % 3].folder;
        // Zero to three levels: with zero the place's own folder is tested. Each name has at least
        // one piece, so no path holds "//".
        for (std::uint32_t level = 0, levels = next(4); level < levels; ++level) {
            QString name;
            for (std::uint32_t i = 0, n = 1 + next(4); i < n; ++i)
                name += pieces[int(next(std::uint32_t(pieces.size())))];
            path += '/' + name;
        }
        const QString address = RemotePlaces::addressOf(path, kPlaces);
        ASSERT_FALSE(address.isEmpty()) << path.toStdString();
        ASSERT_EQ(RemotePlaces::folderOf(address, kPlaces), path) << address.toStdString();
    }
}
