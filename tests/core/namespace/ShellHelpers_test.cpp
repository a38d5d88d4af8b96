/*
 * Checks the helpers that stand between paths, id lists and the texts shown for them. Name
 * handling is tested with NamingFolder, a stub whose answers are fixed. The path and file
 * information tests use real files in a TempTree, and go through the desktop folder to turn a list
 * back into its path. Failures are part of the contract: a null list with a message, or
 * information reset to its defaults.
 */
#include "core/namespace/ShellHelpers.h"

#include "core/namespace/ClassIds.h"
#include "core/namespace/FileTypes.h"
#include "core/namespace/TShellFolder.h"

#include "TempTree.h"

#include <gtest/gtest.h>

namespace {

// A folder that answers names only, to show what DisplayNameOf makes of them.
class NamingFolder final : public ShellFolderIntf
{
public:
    explicit NamingFolder(QString name)
        : m_name(std::move(name))
    {
    }
    bool EnumObjects(quint32, std::vector<IdListPtr> &) override { return false; }
    QString GetDisplayNameOf(PCItemIdList, quint32 flags) override
    {
        // Parsing names get a fixed answer that differs from m_name, so a test can tell whether
        // the flags reached the folder. The item is ignored.
        return flags == SHGDN::ForParsing ? QStringLiteral("/parsing") : m_name;
    }
    quint32 GetAttributesOf(PCItemIdList, quint32) override { return 0; }
    ShellFolderPtr BindToObject(PCItemIdList) override { return nullptr; }
    bool columnHeading(int, ColumnHeading &) override { return false; }
    bool GetDetailsOf(PCItemIdList, int, QString &) override { return false; }
    SortKey sortKey(int, PCItemIdList) override { return {}; }
    QString iconNameOf(PCItemIdList, bool) override { return QString(); }

private:
    QString m_name;
};

} // namespace

TEST(ShellHelpers, truncateAfterKeepsEntriesUpToTheIndex)
{
    struct Case
    {
        QStringList list;
        int index;
        QStringList expected;
    };
    const QStringList abcd { QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D") };
    // The index names the last entry kept: 1 keeps A and B, 0 keeps A alone. An index at or past
    // the end, such as 3 or 7 for four entries, changes nothing. The list of one entry survives
    // -1, and an empty list stays empty.
    const std::vector<Case> cases = {
        { abcd, 1, { QStringLiteral("A"), QStringLiteral("B") } },
        { abcd, 3, abcd },
        { abcd, 7, abcd },
        { abcd, 0, { QStringLiteral("A") } },
        { { QStringLiteral("only") }, -1, { QStringLiteral("only") } },
        { {}, 0, {} },
    };
    for (const Case &c : cases) {
        QStringList list = c.list;
        TruncateAfter(list, c.index);
        EXPECT_EQ(list, c.expected) << c.list.join(',').toStdString() << " @" << c.index;
    }
}

TEST(ShellHelpers, displayNameOfAsksTheFolder)
{
    struct Case
    {
        ShellFolderPtr folder;
        quint32 flags;
        QString expected;
    };
    const IdListPtr item = IdItem::make(IdItem::File, QStringLiteral("x"));
    // Without a folder a fixed text comes back rather than a crash or an empty name. The question
    // marks go from "?1?2 a?b", leaving "12 ab", but stay in "?a?b", so they must not be stripped
    // from every name alike.
    const std::vector<Case> cases = {
        { nullptr, SHGDN::Normal, QStringLiteral("parentfolder = nil") },
        { std::make_shared<NamingFolder>(QStringLiteral("报告.txt")), SHGDN::Normal, QStringLiteral("报告.txt") },
        { std::make_shared<NamingFolder>(QStringLiteral("?1?2 a?b")), SHGDN::Normal, QStringLiteral("12 ab") },
        { std::make_shared<NamingFolder>(QStringLiteral("?a?b")), SHGDN::Normal, QStringLiteral("?a?b") },
        { std::make_shared<NamingFolder>(QString()), SHGDN::Normal, QString() },
        { std::make_shared<NamingFolder>(QStringLiteral("n")), SHGDN::ForParsing, QStringLiteral("/parsing") },
    };
    for (const Case &c : cases)
        EXPECT_EQ(DisplayNameOf(c.folder, item.get(), c.flags).toStdString(), c.expected.toStdString());
}

TEST(ShellHelpers, pathToIdListNamesThePathOrSaysWhy)
{
    TempTree tree;
    const QString file = tree.file(QStringLiteral("sub dir/报告 1.txt"), "x");
    // Each text makes the round trip: path to id list, then the parsing name that the desktop
    // folder gives for that list. The four cover a file with a space and Chinese characters in its
    // path, a folder, the root and a virtual folder named by its class id.
    for (const QString &path :
        { file, tree.path(QStringLiteral("sub dir")), QStringLiteral("/"), ClassIds::Computer }) {
        SCOPED_TRACE(path.toStdString());
        QString error;
        IdListPtr list(PathToIdList(path, &error));
        ASSERT_TRUE(list);
        EXPECT_TRUE(error.isEmpty());
        EXPECT_EQ(DisplayNameOf(DesktopFolderIntf(), list.get(), SHGDN::ForParsing), path);
    }
    QString error;
    EXPECT_EQ(PathToIdList(tree.path(QStringLiteral("missing")), &error), nullptr);
    EXPECT_TRUE(error.contains(tree.path(QStringLiteral("missing"))));
    // The error argument may be left out. A relative path is refused, not resolved against the
    // current directory.
    EXPECT_EQ(PathToIdList(QStringLiteral("relative/path")), nullptr);
}

TEST(ShellHelpers, getFileInfoDescribesKnownPathsAndZeroesUnknownOnes)
{
    TempTree tree;
    const QString file = tree.file(QStringLiteral("notes.txt"), "x");
    const QString folder = tree.folder(QStringLiteral("photos"));

    // One info is used for all the calls, so each call must overwrite what the last one left. The
    // final comparison depends on this: for a missing path even the values from Computer have to
    // be gone.
    ShellFileInfo info;
    GetFileInfo(file, true, info);
    EXPECT_EQ(info.displayName, QStringLiteral("notes.txt"));
    EXPECT_EQ(info.typeName, FileTypes::typeName(QStringLiteral("notes.txt"), false));
    EXPECT_EQ(info.iconName, FileTypes::iconName(QStringLiteral("notes.txt"), false));
    // The index and the name must lead to the same icon, since a caller may use either one.
    EXPECT_EQ(SystemImageList::nameAt(info.iconIndex), info.iconName);
    EXPECT_TRUE(info.attributes & SFGAO::FileSystem);
    EXPECT_FALSE(info.attributes & SFGAO::Folder);

    GetFileInfo(folder, false, info);
    EXPECT_EQ(info.displayName, QStringLiteral("photos"));
    EXPECT_EQ(info.typeName, QStringLiteral("文件夹"));
    EXPECT_TRUE(info.attributes & SFGAO::Folder);

    GetFileInfo(ClassIds::Computer, false, info);
    EXPECT_FALSE(info.displayName.isEmpty());
    EXPECT_TRUE(info.attributes & SFGAO::Folder);

    GetFileInfo(tree.path(QStringLiteral("missing")), false, info);
    EXPECT_EQ(info, ShellFileInfo());
}
