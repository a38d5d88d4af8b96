#include "core/index/IndexUse.h"

#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

QStringList lockFiles(const QString &folder)
{
    return QDir(folder).entryList({ ".user-*" }, QDir::Files | QDir::Hidden);
}

} // namespace

// Uses in one process stand for programs (or windows) that share the index.
TEST(IndexUse, OnlyTheLastUseToLeaveRemovesTheFiles)
{
    TempTree tree;
    int removed = 0;
    const auto remove = [&] { ++removed; };
    IndexUse first(tree.root());
    IndexUse second(tree.root());
    EXPECT_EQ(first.users(), 2);
    EXPECT_EQ(lockFiles(tree.root()).size(), 2);

    EXPECT_FALSE(first.leave(remove));
    EXPECT_EQ(removed, 0);
    EXPECT_FALSE(first.leave(remove)) << "a use leaves once";
    EXPECT_EQ(second.users(), 1);
    {
        IndexUse third(tree.root()); // starts and ends without closing: it removes nothing
        EXPECT_EQ(second.users(), 2);
    }
    EXPECT_EQ(second.users(), 1);
    EXPECT_TRUE(second.leave(remove));
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(lockFiles(tree.root()), QStringList {});
}

// The lock file of a use whose process ended without leaving (killed) is held by no one:
// it neither counts nor stays.
TEST(IndexUse, ALockFileNobodyHoldsDoesNotCount)
{
    TempTree tree;
    tree.file(".user-999999-1");
    IndexUse use(tree.root());
    EXPECT_EQ(use.users(), 1);
    int removed = 0;
    EXPECT_TRUE(use.leave([&] { ++removed; }));
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(lockFiles(tree.root()), QStringList {});

    // Without a folder there is no one else to wait for.
    IndexUse alone { QString() };
    EXPECT_TRUE(alone.leave([&] { ++removed; }));
    EXPECT_EQ(removed, 2);
}
