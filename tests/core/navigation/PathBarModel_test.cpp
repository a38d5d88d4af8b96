/*
 * Checks the text logic behind a path bar, with no widget involved. segments cuts a path into a
 * fixed number of captions, and levelText and shownPath put captions together again into the path
 * of one level or of the whole, so the tests check both directions against each other.
 * resolveTyped turns typed text into a folder to open, or an empty string if there is none, and
 * completeTyped extends the last name from a list of folder names. These cases are plain tables
 * that pass in the home, the shown folder and the names, so they do not depend on the machine's
 * folders.
 */
#include "core/navigation/PathBarModel.h"

#include "core/namespace/ClassIds.h"
#include "core/namespace/FileName.h"

#include <gtest/gtest.h>

namespace {

// Drops the unused captions for comparison. An empty one between two filled ones would vanish here
// too, which is why the caller also checks that everything past the expected count is empty.
QStringList shown(const QStringList &captions)
{
    QStringList out;
    for (const QString &c : captions)
        if (!c.isEmpty())
            out.append(c);
    return out;
}

} // namespace

// The first caption is the root with two leading blanks. Each later one keeps its slash except the
// last, so "/home/me/" gives "home/" and "me". Runs of slashes count as one, and a remote address
// without a path still gets a slash after its server.
TEST(PathBarModel, Segments)
{
    struct Case
    {
        QString path;
        QStringList expected;
    };
    const Case cases[] = {
        { "", {} },
        { "/", { "  /" } },
        { "/home", { "  /", "home" } },
        { "/home/me/", { "  /", "home/", "me" } },
        { "/usr/share/doc", { "  /", "usr/", "share/", "doc" } },
        { "//usr///lib", { "  /", "usr/", "lib" } },
        // Quotes are ordinary characters of a name.
        { "/srv/Bob's/x", { "  /", "srv/", "Bob's/", "x" } },
        { "/srv/\"q\" a/b", { "  /", "srv/", "\"q\" a/", "b" } },
        { "/srv/ a /b", { "  /", "srv/", " a /", "b" } },
        // Display names of virtual folders and other texts are one segment.
        { "计算机", { "  计算机" } },
        { "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", { "  ::{20D04FE0-3AEA-1069-A2D8-08002B30309D}" } },
        // A remote place's address has its server as its root, each folder after it a level.
        { "smb://host/share/", { "  smb://host/", "share" } },
        { "sftp://me@127.0.0.1:2222/home/me/新建 文件夹",
            { "  sftp://me@127.0.0.1:2222/", "home/", "me/", "新建 文件夹" } },
        { "ftp://host", { "  ftp://host/" } },
    };
    for (const Case &c : cases) {
        const QStringList captions = PathBarModel::segments(c.path);
        ASSERT_EQ(captions.size(), PathBarModel::SegmentCount) << c.path.toStdString();
        EXPECT_EQ(shown(captions), c.expected) << c.path.toStdString();
        // The shown segments stand side by side from the first one on.
        for (int i = int(c.expected.size()); i < PathBarModel::SegmentCount; ++i)
            EXPECT_TRUE(captions[i].isEmpty()) << c.path.toStdString() << " segment " << i;
    }
}

// A level's text is captions 0 to k run together without the two blanks in front of the root. Just
// those two may be removed: in "/srv/ trail " the blanks belong to the name. Levels above the last
// end in a slash.
TEST(PathBarModel, LevelTexts)
{
    struct Case
    {
        QString path;
        QStringList levels;
    };
    const Case cases[] = {
        { "/", { "/" } },
        { "/usr/share/doc", { "/", "/usr/", "/usr/share/", "/usr/share/doc" } },
        { "/srv/Bob's/x", { "/", "/srv/", "/srv/Bob's/", "/srv/Bob's/x" } },
        // Spaces that belong to a name survive.
        { "/srv/ trail ", { "/", "/srv/", "/srv/ trail " } },
        { "计算机", { "计算机" } },
        { "sftp://host:2222/home/me", { "sftp://host:2222/", "sftp://host:2222/home/", "sftp://host:2222/home/me" } },
    };
    for (const Case &c : cases) {
        const QStringList captions = PathBarModel::segments(c.path);
        for (int k = 0; k < c.levels.size(); ++k)
            EXPECT_EQ(PathBarModel::levelText(captions, k), c.levels[k]) << c.path.toStdString() << " level " << k;
        // The whole path has to equal the text of its deepest level.
        EXPECT_EQ(PathBarModel::shownPath(captions), c.levels.last()) << c.path.toStdString();
    }
}

// With 20 pieces there is one too many: segment 0 becomes "  /d0/", segment 1 is "d1/" and segment
// 19 is "d19". With 60 pieces, 60 - 19 = 41 go into segment 0. Merging must lose nothing, so
// shownPath still returns the full path.
TEST(PathBarModel, DeepPathsMergeTheirFirstLevelsIntoTheFirstSegment)
{
    struct Case
    {
        int depth;
        int mergedPieces;
    };
    // The root segment and 19 pieces fit; each further level goes into segment 0.
    const Case cases[] = { { 18, 0 }, { 19, 0 }, { 20, 1 }, { 21, 2 }, { 60, 41 } };
    for (const Case &c : cases) {
        QStringList pieces;
        QString path;
        for (int i = 0; i < c.depth; ++i) {
            pieces.append(QStringLiteral("d%1").arg(i));
            path += QLatin1Char('/') + pieces.last();
        }
        const QStringList captions = PathBarModel::segments(path);
        ASSERT_EQ(captions.size(), PathBarModel::SegmentCount);
        QString first = "  /";
        for (int i = 0; i < c.mergedPieces; ++i)
            first += pieces[i] + "/";
        EXPECT_EQ(captions[0], first) << c.depth;
        // The last name sits at index depth until the bar is full, and at 19 from then on.
        EXPECT_EQ(captions[int(std::min(c.depth, 19))], pieces.last()) << c.depth;
        EXPECT_EQ(PathBarModel::shownPath(captions), path) << c.depth;
        // Every segment still opens a real ancestor of the path.
        for (int k = 0; k < PathBarModel::SegmentCount; ++k) {
            // At depth 18 segment 19 is empty, and its level must still not reach outside the
            // path.
            const QString level = PathBarModel::levelText(captions, k);
            EXPECT_TRUE(path.startsWith(level)) << c.depth << " level " << k;
        }
        const int last = std::min(c.depth, 19);
        // The segment before the last opens the parent folder, also when the path was merged: for
        // 20 pieces that is everything up to and including "d18/".
        EXPECT_EQ(PathBarModel::levelText(captions, last - 1), path.left(path.lastIndexOf('/') + 1)) << c.depth;
    }
}

// Text that does not start with a slash, a home sign, a known scheme or a display name is taken
// relative to the shown folder: "../up" from "/srv/data" gives "/srv/up". Blanks are not trimmed,
// so "  /usr/share" is relative too. An empty result means there is nothing to open, as for a
// foreign host or an http address.
TEST(PathBarModel, TypedPaths)
{
    const QString home = "/home/me";
    // Hides the helper function of the same name inside this test.
    const QString shown = "/srv/data";
    struct Case
    {
        QString typed;
        QString folder;
    };
    const Case cases[] = {
        { "/usr/share", "/usr/share" },
        { "/usr/share/  ", "/usr/share/  " }, // a name may end in blanks
        { "  /usr/share", "/srv/data/  /usr/share" }, // or begin with them
        { "~", "/home/me" },
        { "~/文档", "/home/me/文档" },
        { "~other", "/srv/data/~other" }, // no other user's home: a name like any other
        { "file:///tmp/a%20b", "/tmp/a b" },
        { "file://localhost/etc", "/etc" },
        { "FILE:///etc", "/etc" },
        { "file:///tmp/%FF", "/tmp/" + FileName::decode(QByteArray("\xFF")) },
        { "file://elsewhere/etc", "" },
        { "http://example.org/", "" },
        { "计算机", ClassIds::Computer },
        { "回收站", ClassIds::RecycleBin },
        { "网络", ClassIds::Network },
        { "桌面", ClassIds::Desktop },
        { ClassIds::Computer, ClassIds::Computer },
        { "sub/dir", "/srv/data/sub/dir" },
        { "../up", "/srv/up" },
        { "/a//b/./c/../d", "/a/b/d" },
        // ".." above "/" is "/", as the system reads it.
        { "/../etc", "/etc" },
        { "/..", "/" },
        { "/../../..", "/" },
        { "/a/../../b/..", "/" },
        { "../../../..", "/" },
        { "", "" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(PathBarModel::resolveTyped(c.typed, home, shown), c.folder) << c.typed.toStdString();
    // The shown folder is a class id here, not a path, so a relative name cannot be joined to it.
    EXPECT_EQ(PathBarModel::resolveTyped("sub", home, ClassIds::Computer), "") << "nothing to be relative to";

    // "~name" from that user's home, when there is such a user; else a name as a shell keeps it.
    const auto homeOf = [](const QString &user) { return user == "ann" ? QString("/home/ann") : QString(); };
    const Case users[] = {
        { "~ann", "/home/ann" },
        { "~ann/", "/home/ann" },
        { "~ann/照片", "/home/ann/照片" },
        { "~nobody-here/x", "/srv/data/~nobody-here/x" },
        { "~/x", "/home/me/x" },
        { "a/~ann", "/srv/data/a/~ann" },
    };
    // The tilde has a meaning just at the start of the text, so "a/~ann" stays a relative path,
    // and a plain "~" still uses home rather than the lookup.
    for (const Case &c : users)
        EXPECT_EQ(PathBarModel::resolveTyped(c.typed, home, shown, homeOf), c.folder) << c.typed.toStdString();
}

// The text after the last slash is compared with the names. Exact case is tried first, so "mu"
// finds "music-old" alone; case is ignored only if that finds nothing, as with "MUS". One match is
// completed and gets a slash, several are extended as far as they agree, and none leaves the text
// alone. ".config" is missing from the list for an empty prefix and offered once the dot is typed.
TEST(PathBarModel, TabCompletesFolderNames)
{
    const QStringList names { "Documents", "Downloads", "Music", "music-old", ".config", "下载" };
    struct Case
    {
        QString typed;
        QString completed;
        QStringList matches;
    };
    const Case cases[] = {
        { "/home/me/Mu", "/home/me/Music/", { "Music" } },
        { "/home/me/Do", "/home/me/Do", { "Documents", "Downloads" } }, // they share no more
        { "/home/me/Doc", "/home/me/Documents/", { "Documents" } },
        { "/home/me/mu", "/home/me/music-old/", { "music-old" } }, // as typed first
        { "/home/me/MUS", "/home/me/MUS", { "Music", "music-old" } }, // case ignored: only when nothing else
        { "/home/me/", "/home/me/", { "Documents", "Downloads", "Music", "music-old", "下载" } },
        { "/home/me/.c", "/home/me/.config/", { ".config" } },
        { "/home/me/下", "/home/me/下载/", { "下载" } },
        { "/home/me/x", "/home/me/x", {} },
    };
    for (const Case &c : cases) {
        // A new list for each case, so that matches from the one before cannot satisfy the
        // comparison.
        QStringList matches;
        EXPECT_EQ(PathBarModel::completeTyped(c.typed, names, &matches), c.completed) << c.typed.toStdString();
        EXPECT_EQ(matches, c.matches) << c.typed.toStdString();
    }
}
