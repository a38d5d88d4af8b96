/*
 * Checks the text list that ListFolderTree makes of a folder tree, and the wildcard match
 * MatchesDirectoryPattern by itself. The fixture builds the same small tree on disk for each of
 * its tests, which mostly walk it through listed and compare whole lists, so order counts as much
 * as content. A folder whose entries match gets a heading, its path with a final slash, and then
 * those entries; its sub-folders follow depth first, whether or not their own names match. The
 * remaining tests cover the attribute bits, unusual names, folders that cannot be read, and
 * cancelling.
 */
#include "core/folderinfo/ListFolderTree.h"

#include "RerunTest.h"
#include "TempTree.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

constexpr quint32 Default = FileAttribute::Normal; // the window's check boxes at start

// Lines with the fixture's root written as "R/", so expectations read as the list does.
QStringList listed(const TempTree &tree, const QString &pattern, quint32 request, ListLines lines = ListLines::Names,
    const QString &start = QString())
{
    QStringList list;
    // An empty start stands for the fixture's root, since a default argument cannot refer to
    // another parameter.
    ListFolderTree(start.isEmpty() ? tree.root() : start, pattern, list, request, lines);
    // Only the root together with its slash is replaced: a heading ending in "/docs/" becomes
    // "R/docs/", while an indented bare name stays as it is.
    for (QString &line : list)
        line.replace(tree.root() + QLatin1Char('/'), QStringLiteral("R/"));
    return list;
}

// R/
//   Makefile  readme.md  .hidden.txt  linkdir -> docs  linkfile.txt -> docs/x.txt
//   docs/      x.txt  Y.TXT  notes.md
//   docs.txt/  inner.txt            (a folder whose name matches *.txt)
//   .secret/   s.txt
//   empty/
//   deep/no/   z.txt
class ListFolderTreeTest : public ::testing::Test
{
protected:
    // Googletest makes a new fixture object for each test, so a test may add files or change
    // permissions without affecting the others.
    void SetUp() override
    {
        tree.file(QStringLiteral("Makefile"));
        tree.file(QStringLiteral("readme.md"));
        tree.file(QStringLiteral(".hidden.txt"));
        tree.file(QStringLiteral("docs/x.txt"));
        // The capitals show that neither matching nor sorting heeds case: "*.txt" finds this file,
        // and it is listed after x.txt.
        tree.file(QStringLiteral("docs/Y.TXT"));
        tree.file(QStringLiteral("docs/notes.md"));
        tree.file(QStringLiteral("docs.txt/inner.txt"));
        tree.file(QStringLiteral(".secret/s.txt"));
        tree.folder(QStringLiteral("empty"));
        tree.file(QStringLiteral("deep/no/z.txt"));
        // Points back into the tree, so a walk that entered links would list the files of docs a
        // second time under "R/linkdir/".
        tree.symlink(QStringLiteral("linkdir"), tree.path(QStringLiteral("docs")));
        tree.symlink(QStringLiteral("linkfile.txt"), tree.path(QStringLiteral("docs/x.txt")));
    }
    TempTree tree;
};

} // namespace

// The pattern has to cover the whole name, without regard to case. A final ".*" also accepts a
// name that has no dot, so "data" matches "data.*". Each "?" takes one character, not one byte, as
// 一 shows. In "a*a*a*a" the stars may be empty but the four letters may not: "aaaa" matches and
// "aaa" does not.
TEST(MatchesDirectoryPattern, WildcardsOfTheDirectorySearch)
{
    const struct
    {
        const char *name;
        const char *pattern;
        bool matches;
    } cases[] = {
        { "Makefile", "*.*", true },
        { "a.b.c", "*.*", true },
        { "notes.TXT", "*.txt", true },
        { "notes.txt.bak", "*.txt", false },
        { "notes.tx", "*.txt", false },
        { "x.txt", "?.txt", true },
        { "xy.txt", "?.txt", false },
        { "abc", "a*.*", true },
        { "bbc", "a*.*", false },
        { "aaaa", "a*a*a*a", true },
        { "aaa", "a*a*a*a", false },
        { "报告.TXT", "*.txt", true },
        { "报告一.txt", "报告?.txt", true },
        { "anything", "", false },
        { "a.c", "a.?", true },
        { "data", "data.*", true },
        { "data.csv", "data", false },
        { "x", "*", true },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(MatchesDirectoryPattern(QString::fromUtf8(c.name), QString::fromUtf8(c.pattern)), c.matches)
            << c.name << " ~ " << c.pattern;
    }
}

// Sub-folders are visited in the sorted order of their names, case ignored. With "*.txt", deep
// holds only the folder no, which does not match, so "R/deep/" gets no heading although
// "R/deep/no/" is reached through it; with "*.*" the entry no matches and the heading appears. The
// folder empty has no entries and so never gets a heading.
TEST_F(ListFolderTreeTest, HeadingsAndEntriesDepthFirst)
{
    const struct
    {
        const char *name;
        QString pattern;
        quint32 request;
        // Names indents each entry by four spaces below its heading; FullPaths writes the entry's
        // whole path without an indent.
        ListLines lines;
        QStringList expected;
    } cases[] = {
        // Nothing at the top matches but the folder docs.txt and the link; sub-folders still visited.
        { "text files", QStringLiteral("*.txt"), Default, ListLines::Names,
            { "R/", "    docs.txt", "    linkfile.txt", "R/deep/no/", "    z.txt", "R/docs/", "    x.txt", "    Y.TXT",
                "R/docs.txt/", "    inner.txt" } },
        { "hidden files and folders with the hidden bit", QStringLiteral("*.txt"), Default | FileAttribute::Hidden,
            ListLines::Names,
            { "R/", "    .hidden.txt", "    docs.txt", "    linkfile.txt", "R/.secret/", "    s.txt", "R/deep/no/",
                "    z.txt", "R/docs/", "    x.txt", "    Y.TXT", "R/docs.txt/", "    inner.txt" } },
        { "full paths", QStringLiteral("*.md"), Default, ListLines::FullPaths,
            { "R/", "R/readme.md", "R/docs/", "R/docs/notes.md" } },
        { "everything; folders and links listed like files, links not entered", QStringLiteral("*.*"), Default,
            ListLines::Names,
            { "R/", "    deep", "    docs", "    docs.txt", "    empty", "    linkdir", "    linkfile.txt",
                "    Makefile", "    readme.md", "R/deep/", "    no", "R/deep/no/", "    z.txt", "R/docs/",
                "    notes.md", "    x.txt", "    Y.TXT", "R/docs.txt/", "    inner.txt" } },
        { "nothing matches", QStringLiteral("*.pdf"), Default, ListLines::Names, {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listed(tree, c.pattern, c.request, c.lines), c.expected);
    }
}

TEST_F(ListFolderTreeTest, OnlyTheHiddenBitChangesTheList)
{
    const QStringList base = listed(tree, QStringLiteral("*.*"), Default);
    // Zero is among the requests: even with no bit set, ordinary files and folders are listed.
    for (quint32 request : { 0u, FileAttribute::ReadOnly, FileAttribute::Archive, FileAttribute::System,
             FileAttribute::ReadOnly | FileAttribute::Archive | FileAttribute::System }) {
        EXPECT_EQ(listed(tree, QStringLiteral("*.*"), request), base) << "request " << request;
    }
    // Hidden is passed without Normal here, so the bit has its effect alone; what it adds is
    // checked in the test above.
    EXPECT_NE(listed(tree, QStringLiteral("*.*"), FileAttribute::Hidden), base);
}

TEST_F(ListFolderTreeTest, StartFolderWithFinalSlashGetsNoSecond)
{
    // If another slash were added after the one given, the lines would begin with "R//" once the
    // root is replaced.
    const QStringList lines = listed(tree, QStringLiteral("*.md"), Default, ListLines::FullPaths, tree.root() + "/");
    EXPECT_EQ(lines, (QStringList { "R/", "R/readme.md", "R/docs/", "R/docs/notes.md" }));
}

// A line break was written "?", so "two\nlines.txt" listed as the "two?lines.txt" beside it:
// names stay as they are, for the window to show each on one line its own way.
TEST_F(ListFolderTreeTest, ALineBreakInANameIsKeptAsItIs)
{
    tree.file(QStringLiteral("deep/two\nlines.txt"));
    tree.file(QStringLiteral("deep/two?lines.txt"));
    const QStringList lines = listed(tree, QStringLiteral("*.txt"), Default, ListLines::FullPaths);
    // Joining with "|" keeps the line break inside a name apart from the breaks between lines in
    // the failure message.
    EXPECT_TRUE(lines.contains(QStringLiteral("R/deep/two\nlines.txt"))) << lines.join('|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("R/deep/two?lines.txt"))) << lines.join('|').toStdString();
}

TEST_F(ListFolderTreeTest, UnreadableFolderContributesNothing)
{
    if (ranAsUnprivilegedUser())
        return; // permissions do not stop root
    const QString docs = tree.path(QStringLiteral("docs"));
    ASSERT_EQ(::chmod(QFile::encodeName(docs).constData(), 0), 0);
    // The folder is closed only during this call. Its permissions are restored before the
    // comparison, because an ordinary user could not empty it while they are 0.
    const QStringList lines = listed(tree, QStringLiteral("*.txt"), Default);
    ::chmod(QFile::encodeName(docs).constData(), 0755);
    // The walk carries on past docs to "R/docs.txt/". The link linkfile.txt is still listed
    // although its target inside docs cannot be reached at that moment.
    EXPECT_EQ(lines,
        (QStringList {
            "R/", "    docs.txt", "    linkfile.txt", "R/deep/no/", "    z.txt", "R/docs.txt/", "    inner.txt" }));
}

TEST_F(ListFolderTreeTest, MissingStartFolderAndCancelGiveNoLines)
{
    EXPECT_TRUE(listed(tree, QStringLiteral("*.*"), Default, ListLines::Names, tree.path("gone")).isEmpty());

    std::atomic<bool> cancel { true };
    QStringList list;
    // With cancel set beforehand not even the root's heading is written. The callback of the
    // control may be left empty.
    ListFolderTree(tree.root(), QStringLiteral("*.*"), list, Default, ListLines::Names, { &cancel, {} });
    EXPECT_TRUE(list.isEmpty());

    // Cancelled after the first folder: the walk stops there.
    cancel = false;
    // The callback cancels at the first progress report, by which time the root's heading is
    // already in the list.
    ListFolderTreeControl control { &cancel, [&](qint64) { cancel = true; } };
    // Reuses the list, which the check above showed to be empty, so its first line comes from this
    // walk.
    ListFolderTree(tree.root(), QStringLiteral("*.*"), list, Default, ListLines::Names, control);
    EXPECT_EQ(list.first(), tree.root() + "/");
    // Looks for the heading of docs, not its entry: the entry in the root's own part is the
    // indented name and may be present.
    EXPECT_FALSE(list.contains(tree.root() + "/docs/"));
}
