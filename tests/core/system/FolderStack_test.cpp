#include "core/system/FolderStack.h"

#include "TempTree.h"
#include "core/folderinfo/FolderSize.h"
#include "core/folderinfo/ListFolderTree.h"
#include "core/index/IndexWriter.h"
#include "core/search/TextSearch.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything below an open folder, removed through open folders: paths longer
// than the system takes in one call cannot be removed by path.
void removeBelow(int fd)
{
    DIR *dir = ::fdopendir(::dup(fd));
    std::vector<std::pair<std::string, bool>> names;
    while (dirent *entry = dir ? ::readdir(dir) : nullptr) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name, entry->d_type == DT_DIR);
    }
    if (dir)
        ::closedir(dir);
    for (const auto &[name, folder] : names) {
        if (folder) {
            const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                removeBelow(child);
                ::close(child);
            }
        }
        ::unlinkat(fd, name.c_str(), folder ? AT_REMOVEDIR : 0);
    }
}

void writeAt(int fd, const char *name, const QByteArray &content)
{
    const int file = ::openat(fd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, content.constData(), size_t(content.size())), content.size());
    ::close(file);
}

// A tree deeper than any path the system opens in one call, made with
// mkdirat/openat: 36 folders of 240-byte names (8.7 KB of path), then 1,500 of
// one byte. Every folder holds a file; the first three also a side folder with a
// file, which the walks reach after coming back up from the bottom.
class DeepTree : public ::testing::Test
{
protected:
    void SetUp() override
    {
        int fd = ::open(QFile::encodeName(m_tree.root()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::string path = QFile::encodeName(m_tree.root()).toStdString();
        for (int level = 0; level < kLevels; ++level) {
            std::string name = level < 36 ? std::string(240, char('a' + level % 26)) : std::string("d");
            if (level < 36)
                name.replace(0, 3, std::to_string(100 + level));
            writeAt(fd, ("f" + std::to_string(level) + ".txt").c_str(), "x");
            ++files;
            if (level < 3) {
                ASSERT_EQ(::mkdirat(fd, "side", 0755), 0);
                const int side = ::openat(fd, "side", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                writeAt(side, "side.txt", "needle");
                ::close(side);
                ++files;
                ++folders;
                sides.push_back(path + "/side/side.txt");
            }
            ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0) << level;
            const int child = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ASSERT_GE(child, 0) << level;
            ::close(fd);
            fd = child;
            path += "/" + name;
            ++folders;
            if (level == 40)
                middle = path;
        }
        writeAt(fd, "deep.txt", "a needle at the bottom");
        ++files;
        ::close(fd);
        bottom = path;
        ASSERT_GT(bottom.size(), size_t(PATH_MAX) * 2);
    }

    void TearDown() override
    {
        const int fd = ::open(QFile::encodeName(m_tree.root()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        removeBelow(fd);
        ::close(fd);
    }

    static constexpr int kLevels = 1536;
    TempTree m_tree;
    std::string bottom; // the deepest folder's path
    std::string middle; // a folder whose own path is longer than PATH_MAX
    std::vector<std::string> sides;
    quint64 files = 0;
    quint64 folders = 0;
};

} // namespace

TEST_F(DeepTree, EveryWalkerListsTheWholeTreeWithFullPaths)
{
    // The index: a line for every folder, the deepest with its whole path.
    QByteArray index;
    const FolderIndexResult result = WriteFolderIndex(m_tree.root(), index);
    EXPECT_EQ(result.status, FolderIndexResult::Status::Complete);
    EXPECT_EQ(quint64(result.folders), folders + 1);
    EXPECT_EQ(quint64(result.files), files);
    EXPECT_TRUE(index.contains("\n" + QByteArray::fromStdString(bottom) + "//deep.txt/\n"));
    for (const std::string &side : sides) {
        const std::string folder = side.substr(0, side.rfind('/'));
        EXPECT_TRUE(index.contains("\n" + QByteArray::fromStdString(folder) + "//side.txt/\n")) << folder;
    }

    // The export list, full paths.
    QStringList list;
    ListFolderTree(m_tree.root(), "*.txt", list, FileAttribute::Normal, ListLines::FullPaths);
    EXPECT_TRUE(list.contains(QFile::decodeName(QByteArray::fromStdString(bottom + "/deep.txt"))));
    for (const std::string &side : sides)
        EXPECT_TRUE(list.contains(QFile::decodeName(QByteArray::fromStdString(side)))) << side;
    EXPECT_EQ(quint64(list.size()), 2 * (folders + 1)); // each folder: its heading and its one text file

    // Folder sizes, from the top and from a folder whose own path is too long to open at once.
    const FolderTotals totals = CountFolderTree(m_tree.root(), HiddenNames::Count);
    EXPECT_EQ(totals.files, files);
    EXPECT_EQ(totals.folders, folders);
    EXPECT_EQ(CountFolderTree(QFile::decodeName(QByteArray::fromStdString(middle)), HiddenNames::Count).files,
        quint64(kLevels - 41 + 1));

    // The text search, each hit with its folder's whole path.
    QStringList found;
    TextSearch search(m_tree.root(), "needle", ".txt", 1 << 20);
    search.setCallbacks({ {}, [&](const QString &name, const QString &location) { found << location + name; } });
    search.run();
    found.sort();
    QStringList expected { QFile::decodeName(QByteArray::fromStdString(bottom + "/deep.txt")) };
    for (const std::string &side : sides)
        expected << QFile::decodeName(QByteArray::fromStdString(side));
    expected.sort();
    EXPECT_EQ(found, expected);
}

namespace {

// A chain root/l0/l1/... of the given depth; the inode of each level, root first.
std::vector<ino_t> makeChain(const QString &root, int depth)
{
    std::vector<ino_t> inodes;
    std::string path = QFile::encodeName(root).toStdString();
    struct stat st;
    ::stat(path.c_str(), &st);
    inodes.push_back(st.st_ino);
    for (int i = 0; i < depth; ++i) {
        path += "/l" + std::to_string(i);
        ::mkdir(path.c_str(), 0755);
        ::stat(path.c_str(), &st);
        inodes.push_back(st.st_ino);
    }
    return inodes;
}

} // namespace

// Far more levels than are held open: the way back up reaches every folder again,
// through ".." or, where a folder was moved away below it, by name; a folder that
// is gone leaves its level out of reach.
TEST(FolderStack, TheWayBackUpReachesTheSameFolders)
{
    TempTree tree;
    const std::vector<ino_t> inodes = makeChain(tree.root(), 40);
    const std::string root = QFile::encodeName(tree.root()).toStdString();
    auto check = [&](FolderStack &folders, int depth) {
        struct stat st;
        ASSERT_EQ(folders.depth(), depth);
        ASSERT_GE(folders.fd(), 0) << depth;
        ASSERT_EQ(::fstat(folders.fd(), &st), 0);
        EXPECT_EQ(st.st_ino, inodes[size_t(depth)]) << depth;
        EXPECT_EQ(folders.inode(), inodes[size_t(depth)]) << depth;
    };
    {
        FolderStack folders;
        ASSERT_TRUE(folders.openRoot(root));
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(folders.enter("l" + std::to_string(i))) << i;
        EXPECT_EQ(folders.path(),
            root
                + "/l0/l1/l2/l3/l4/l5/l6/l7/l8/l9/l10/l11/l12/l13/l14/l15/l16/l17/l18/l19/l20/"
                  "l21/l22/l23/l24/l25/l26/l27/l28/l29/l30/l31/l32/l33/l34/l35/l36/l37/l38/l39");
        EXPECT_FALSE(folders.enter("missing"));
        EXPECT_EQ(folders.depth(), 40);
        for (int depth = 39; depth >= 0; --depth) {
            ASSERT_TRUE(folders.leave()) << depth;
            check(folders, depth);
        }
        EXPECT_FALSE(folders.leave());
    }
    {
        // l11 moves to the top while the walk is below it: l10 is found again by name.
        FolderStack folders;
        ASSERT_TRUE(folders.openRoot(root));
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(folders.enter("l" + std::to_string(i)));
        const std::string l10 = root + "/l0/l1/l2/l3/l4/l5/l6/l7/l8/l9/l10";
        ASSERT_EQ(::rename((l10 + "/l11").c_str(), (root + "/moved").c_str()), 0);
        for (int depth = 39; depth >= 0; --depth) {
            ASSERT_TRUE(folders.leave()) << depth;
            check(folders, depth);
        }
        ASSERT_EQ(::rename((root + "/moved").c_str(), (l10 + "/l11").c_str()), 0);
    }
    {
        // l10 is gone once l11 has moved out of it: its level is out of reach, the ones above it are not.
        FolderStack folders;
        ASSERT_TRUE(folders.openRoot(root));
        for (int i = 0; i < 40; ++i)
            ASSERT_TRUE(folders.enter("l" + std::to_string(i)));
        const std::string l9 = root + "/l0/l1/l2/l3/l4/l5/l6/l7/l8/l9";
        ASSERT_EQ(::rename((l9 + "/l10/l11").c_str(), (root + "/moved").c_str()), 0);
        ASSERT_EQ(::rmdir((l9 + "/l10").c_str()), 0);
        // Level 12 is l11, level 11 is l10.
        for (int depth = 39; depth > 11; --depth)
            ASSERT_TRUE(folders.leave()) << depth;
        EXPECT_FALSE(folders.leave());
        EXPECT_EQ(folders.depth(), 11);
        EXPECT_EQ(folders.fd(), -1);
        EXPECT_FALSE(folders.enter("l11"));
        ASSERT_TRUE(folders.leave());
        check(folders, 10);
    }
}
