/*
 * Tests reading folders through open descriptors: openFolderAt gives the descriptor, readAt calls
 * a visitor for each entry, statAt looks at a single name, and closeFolder ends the use. The
 * fixture makes a folder of six entries, among them a hidden file and three kinds of links, and
 * holds it open as fd during each test. readAll gathers the visited entries into a map by name,
 * which the tests compare under different flags.
 */
#include "core/system/DirectoryReader.h"

#include "TempTree.h"

#include <QFile>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

// What one visit reported, copied so that it outlasts the visit. The tests look at device, inode
// and bytes only where statted is true.
struct Seen
{
    DirectoryEntry::Type type;
    bool statted;
    quint64 device;
    quint64 inode;
    qint64 bytes;
};

std::map<std::string, Seen> readAll(int fd, unsigned flags, bool *ok = nullptr)
{
    std::map<std::string, Seen> seen;
    const bool read = DirectoryReader::readAt(fd, flags, [&](const DirectoryReader::Entry &e) {
        // Measuring the name up to its terminator must give the reported size, so a missing
        // terminator or a wrong size shows here.
        EXPECT_EQ(std::string(e.name).size(), e.size) << e.name;
        seen[std::string(e.name, e.size)] = { e.type, e.statted, e.device, e.inode, e.bytes };
    });
    if (ok)
        *ok = read;
    return seen;
}

class DirectoryReaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tree.file(QStringLiteral("f/a"), "abc");
        tree.file(QStringLiteral("f/.hidden"), "x");
        tree.folder(QStringLiteral("f/sub"));
        tree.symlink(QStringLiteral("f/toFolder"), tree.path(QStringLiteral("f/sub")));
        tree.symlink(QStringLiteral("f/toFile"), tree.path(QStringLiteral("f/a")));
        tree.symlink(QStringLiteral("f/dangling"), tree.path(QStringLiteral("nothing")));
        fd = DirectoryReader::openFolderAt(
            DirectoryReader::kWorkingFolder, QFile::encodeName(tree.path(QStringLiteral("f"))).constData(), true);
        ASSERT_GE(fd, 0);
    }
    // Runs even when the ASSERT in SetUp has failed, and then passes on the negative descriptor.
    void TearDown() override { DirectoryReader::closeFolder(fd); }

    TempTree tree;
    int fd = -1;
};

} // namespace

// Each flag asks for its own part and no more; links are typed by their target.
TEST_F(DirectoryReaderTest, FlagsGiveTypesIdentitiesAndSizes)
{
    using T = DirectoryEntry::Type;
    // Taken by path with the system's own call, as a reference independent of the reader.
    struct stat sub;
    ASSERT_EQ(::stat(QFile::encodeName(tree.path(QStringLiteral("f/sub"))).constData(), &sub), 0);

    const auto plain = readAll(fd, 0);
    // Six are the entries SetUp made: "." and ".." are not reported.
    ASSERT_EQ(plain.size(), 6u);
    EXPECT_EQ(plain.at("a").type, T::File);
    EXPECT_EQ(plain.at(".hidden").type, T::File);
    EXPECT_EQ(plain.at("sub").type, T::Folder);
    EXPECT_EQ(plain.at("toFolder").type, T::FolderLink);
    EXPECT_EQ(plain.at("toFile").type, T::FileLink);
    // A link without a target cannot be typed by it and counts as a link to a file.
    EXPECT_EQ(plain.at("dangling").type, T::FileLink);
    for (const auto &[name, seen] : plain)
        EXPECT_FALSE(seen.statted) << name;

    // Five are left without .hidden. Only the real folder gets its identity; the link to it does
    // not, although its target is a folder.
    const auto identified = readAll(fd, DirectoryReader::IdentifyFolders | DirectoryReader::SkipHidden);
    EXPECT_EQ(identified.count(".hidden"), 0u);
    EXPECT_EQ(identified.size(), 5u);
    ASSERT_TRUE(identified.at("sub").statted);
    EXPECT_EQ(identified.at("sub").device, quint64(sub.st_dev));
    EXPECT_EQ(identified.at("sub").inode, quint64(sub.st_ino));
    EXPECT_FALSE(identified.at("a").statted);
    EXPECT_FALSE(identified.at("toFolder").statted);

    const auto sized = readAll(fd, DirectoryReader::SizeFiles);
    ASSERT_TRUE(sized.at("a").statted);
    EXPECT_EQ(sized.at("a").bytes, 3);
    EXPECT_EQ(sized.at(".hidden").bytes, 1);
    EXPECT_FALSE(sized.at("sub").statted);
    EXPECT_FALSE(sized.at("toFile").statted); // links are not followed for sizes
}

// A folder larger than one read of the system's records is read whole, again from
// its start on every call; a visit may read another folder meanwhile.
TEST_F(DirectoryReaderTest, LargeFoldersRereadAndNestedReads)
{
    const QString big = tree.folder(QStringLiteral("big"));
    std::set<std::string> made;
    // The names alone come to more than 90,000 bytes.
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "entry-with-a-fairly-long-name-" + std::to_string(i);
        tree.file(QStringLiteral("big/") + QString::fromStdString(name));
        made.insert(name);
    }
    const int bigFd
        = DirectoryReader::openFolderAt(DirectoryReader::kWorkingFolder, QFile::encodeName(big).constData(), true);
    ASSERT_GE(bigFd, 0);
    // Both rounds use the same descriptor, which the first leaves at the end of the folder. The
    // second finds all names only if readAt goes back to the start.
    for (int round = 0; round < 2; ++round) {
        std::set<std::string> names;
        std::map<std::string, Seen> inner;
        bool innerOk = false;
        const bool ok = DirectoryReader::readAt(bigFd, 0, [&](const DirectoryReader::Entry &e) {
            names.insert(e.name);
            // The other folder is read in the middle of this one. If the two reads shared their
            // buffer, the outer one would lose or repeat records and names would differ from made.
            if (names.size() == 1000)
                inner = readAll(fd, 0, &innerOk);
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(names, made) << round;
        EXPECT_TRUE(innerOk);
        EXPECT_EQ(inner.size(), 6u);
    }
    DirectoryReader::closeFolder(bigFd);
}

TEST_F(DirectoryReaderTest, UnreadableFoldersAndMissingEntries)
{
    bool ok = true;
    // An invalid descriptor makes the read fail without a single visit.
    EXPECT_TRUE(readAll(-1, 0, &ok).empty());
    EXPECT_FALSE(ok);
    EXPECT_LT(DirectoryReader::openFolderAt(fd, "a", true), 0); // a file is no folder
    EXPECT_LT(DirectoryReader::openFolderAt(fd, "toFolder", false), 0); // a link is not followed unless asked
    const int viaLink = DirectoryReader::openFolderAt(fd, "toFolder", true);
    EXPECT_GE(viaLink, 0);
    DirectoryReader::closeFolder(viaLink);

    using K = DirectoryReader::EntryStat::Kind;
    // The last argument says whether links are followed: the dangling link is Missing when
    // followed and a Link when not.
    EXPECT_EQ(DirectoryReader::statAt(fd, "nothing", true).kind, K::Missing);
    EXPECT_EQ(DirectoryReader::statAt(fd, "dangling", true).kind, K::Missing);
    EXPECT_EQ(DirectoryReader::statAt(fd, "dangling", false).kind, K::Link);
    EXPECT_EQ(DirectoryReader::statAt(fd, "toFile", true).kind, K::File);
    // The size is that of the target's content, "abc", not the length of the path stored in the
    // link.
    EXPECT_EQ(DirectoryReader::statAt(fd, "toFile", true).size, 3);
    EXPECT_EQ(DirectoryReader::statAt(fd, "toFolder", true).kind, K::Folder);
}
