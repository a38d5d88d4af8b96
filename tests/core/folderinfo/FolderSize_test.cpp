/*
 * Checks the byte, file and folder totals of a folder walk on small trees with known contents.
 * FolderSize gives the bytes alone and leaves out names beginning with a dot, while
 * CountFolderTree gives all three figures and lets the caller choose how such names are treated.
 * The cases cover links, sizes beyond 32 bits, folders that cannot be read and a walk cancelled
 * from the start.
 */
#include "core/folderinfo/FolderSize.h"

#include "TempTree.h"

#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

QByteArray bytes(int n)
{
    return QByteArray(n, 'x');
}

} // namespace

TEST(FolderSize, addsFilesBelowAndSkipsNamesBeginningWithADot)
{
    struct Case
    {
        const char *name;
        std::vector<std::pair<const char *, int>> files;
        // Sum of the visible files: the first case gives 10 + 5 = 15 and leaves out the 3 bytes of
        // sub/.hidden.
        quint64 expected;
    };
    const std::vector<Case> cases = {
        { "file and sub-folder", { { "a.txt", 10 }, { "sub/b.txt", 5 }, { "sub/.hidden", 3 } }, 15 },
        { "dot file at top", { { "a", 1 }, { ".profile", 100 } }, 1 },
        { "dot folder", { { ".cache/big", 1000 }, { "keep/x", 7 } }, 7 },
        { "empty folders", { { "a/b/c/d", 0 }, { "a/e", 2 } }, 2 },
        { "deep", { { "1/2/3/4/5/6/7/8/9/10/f", 9 } }, 9 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        for (const auto &[path, size] : c.files)
            tree.file(QString::fromUtf8(path), bytes(size));
        EXPECT_EQ(FolderSize(tree.root()), c.expected);
        // A final slash on the start path must not change the sum.
        EXPECT_EQ(FolderSize(tree.root() + QLatin1Char('/')), c.expected);
    }
}

TEST(FolderSize, symbolicLinksAddNothingAndAreNotFollowed)
{
    TempTree outside;
    outside.file(QStringLiteral("big"), bytes(500));
    TempTree tree;
    tree.file(QStringLiteral("real"), bytes(4));
    tree.symlink(QStringLiteral("to-folder"), outside.root());
    tree.symlink(QStringLiteral("to-file"), outside.path(QStringLiteral("big")));
    // Points back to the root: a walk that followed it would meet the same files again, level
    // after level.
    tree.symlink(QStringLiteral("sub/loop"), tree.root());
    tree.symlink(QStringLiteral("broken"), tree.path(QStringLiteral("nothing")));
    FolderTotals totals = CountFolderTree(tree.root(), HiddenNames::Count);
    // Leaves 4 bytes in one file, real, and one folder, sub. The four links are not even counted
    // as files, although hidden names are included here.
    EXPECT_EQ(totals, (FolderTotals { 4, 1, 1 }));
    // The folder asked for is counted even when its path is a link.
    EXPECT_EQ(FolderSize(tree.path(QStringLiteral("to-folder"))), 500u);
}

TEST(FolderSize, sizesBeyondFourGigabytesAreKept)
{
    TempTree tree;
    QFile file(tree.file(QStringLiteral("sub/huge.bin")));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // 5LL makes the product 64 bits wide; in int it would overflow. The odd 3 bytes show that the
    // low end of the figure is exact too.
    const qint64 huge = 5LL * 1024 * 1024 * 1024 + 3;
    ASSERT_TRUE(file.resize(huge)); // sparse: no disk space used
    file.close();
    tree.file(QStringLiteral("small"), bytes(2));
    EXPECT_EQ(FolderSize(tree.root()), quint64(huge) + 2);
}

TEST(FolderSize, countsFilesAndFoldersWithHiddenNamesWhenAsked)
{
    TempTree tree;
    tree.file(QStringLiteral("a"), bytes(1));
    tree.file(QStringLiteral(".b"), bytes(2));
    tree.file(QStringLiteral(".git/c"), bytes(4));
    tree.file(QStringLiteral("d/e/f"), bytes(8));
    // 1 + 2 + 4 + 8 bytes in four files; the folders are .git, d and d/e. Skipping hidden names
    // leaves a and d/e/f, so 9 bytes, two files and two folders.
    EXPECT_EQ(CountFolderTree(tree.root(), HiddenNames::Count), (FolderTotals { 15, 4, 3 }));
    EXPECT_EQ(CountFolderTree(tree.root(), HiddenNames::Skip), (FolderTotals { 9, 2, 2 }));
}

TEST(FolderSize, missingUnreadableAndCancelledWalksEndQuietly)
{
    TempTree tree;
    tree.file(QStringLiteral("a"), bytes(3));
    EXPECT_EQ(FolderSize(tree.path(QStringLiteral("missing"))), 0u);
    EXPECT_EQ(FolderSize(tree.path(QStringLiteral("a"))), 0u); // a file is not a folder

    // Set before the walk begins, so the totals must stay at zero although the tree holds a file.
    std::atomic<bool> cancel { true };
    EXPECT_EQ(CountFolderTree(tree.root(), HiddenNames::Count, &cancel), FolderTotals {});

    if (::geteuid() == 0)
        return; // permissions do not stop root
    tree.file(QStringLiteral("locked/secret"), bytes(50));
    QFile::setPermissions(tree.path(QStringLiteral("locked")), QFileDevice::Permissions());
    // The 50 bytes behind the locked folder are left out, and the 3 bytes of its neighbour still
    // count.
    EXPECT_EQ(FolderSize(tree.root()), 3u);
    // Gives the owner back the rights needed to list the folder and delete what is in it.
    QFile::setPermissions(
        tree.path(QStringLiteral("locked")), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
