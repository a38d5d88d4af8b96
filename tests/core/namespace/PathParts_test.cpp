/*
 * Checks path handling on plain text: trimming, splitting, joining and the test for being inside a
 * folder. None of the paths is created on disk first, so the answers rest on the slashes and names
 * alone.
 */
#include "core/namespace/PathParts.h"

#include <gtest/gtest.h>

namespace {

TEST(PathParts, trimsJoinsAndSplitsPaths)
{
    struct Case
    {
        const char *path;
        const char *trimmed;
        const char *parent;
        const char *name;
    };
    const Case cases[] = {
        { "/", "/", "/", "" },
        { "//", "/", "/", "" },
        { "/a", "/a", "/", "a" },
        { "/a/b", "/a/b", "/a", "b" },
        { "/a/b//", "/a/b", "/a", "b" },
        { "/文件夹/报告.txt", "/文件夹/报告.txt", "/文件夹", "报告.txt" },
    };
    // Parent and name are asked of the untrimmed path, so final slashes must not count as an empty
    // last name: "/a/b//" gives "/a" and "b". The root is its own parent and has an empty name.
    for (const Case &c : cases) {
        const QString path = QString::fromUtf8(c.path);
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PathParts::withoutFinalSlash(path), QString::fromUtf8(c.trimmed));
        EXPECT_EQ(PathParts::parentOf(path), QString::fromUtf8(c.parent));
        EXPECT_EQ(PathParts::nameOf(path), QString::fromUtf8(c.name));
    }
    EXPECT_EQ(PathParts::joined(QStringLiteral("/"), QStringLiteral("a")), QStringLiteral("/a"));
    EXPECT_EQ(PathParts::joined(QStringLiteral("/a"), QStringLiteral("b")), QStringLiteral("/a/b"));
    EXPECT_EQ(PathParts::joined(QStringLiteral("/a/"), QStringLiteral("b")), QStringLiteral("/a/b"));
    EXPECT_EQ(PathParts::withFinalSlash(QStringLiteral("/a")), QStringLiteral("/a/"));
    EXPECT_EQ(PathParts::withFinalSlash(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_EQ(PathParts::withFinalSlash(QByteArray("/a")), QByteArray("/a/"));
}

TEST(PathParts, insideMeansBelowTheFolderNotBesideIt)
{
    EXPECT_TRUE(PathParts::isInside(QStringLiteral("/a/b"), QStringLiteral("/a")));
    EXPECT_TRUE(PathParts::isInside(QStringLiteral("/a/b"), QStringLiteral("/a/")));
    EXPECT_TRUE(PathParts::isInside(QStringLiteral("/a"), QStringLiteral("/")));
    // "/ab" begins with the text "/a" but lies beside that folder, so comparing beginnings is not
    // enough: a slash must follow the folder's name. A folder is not inside itself either.
    EXPECT_FALSE(PathParts::isInside(QStringLiteral("/ab"), QStringLiteral("/a")));
    EXPECT_FALSE(PathParts::isInside(QStringLiteral("/a"), QStringLiteral("/a")));
}

} // namespace
