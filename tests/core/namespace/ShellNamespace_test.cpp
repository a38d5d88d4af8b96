/*
 * Runs the shell namespace against real folders: MakeRootItem turns a text into a root item, its
 * ShellFolder() enumerates children as item ID lists, and a parent item with one child list makes
 * the next TShellFolder. That object is then asked for names, renamed or read for column texts. A
 * child's absolute list is its parent's absolute list with its own item joined on, and several
 * tests walk or rebuild the list to check this. The tests share no state; the files they need are
 * made in a TempTree or FatVolume local to the test, before the folder is enumerated.
 */
#include "FatVolume.h"
#include "TempTree.h"
#include "core/namespace/ClassIds.h"
#include "core/namespace/FileSystemFolder.h"
#include "core/namespace/NameDisplay.h"
#include "core/namespace/TShellFolder.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Takes ownership of the raw pointer from MakeRootItem. A text that names no folder gives null, so
// callers assert on the result before they use it.
std::unique_ptr<TShellFolder> root(const QString &text, QString *error = nullptr)
{
    return std::unique_ptr<TShellFolder>(MakeRootItem(text, error));
}

// Names are the in-folder form, not whole paths, and come back sorted so that expectations do not
// depend on the order of enumeration. A failed enumeration is recorded, but the function goes on
// and returns whatever was listed.
std::vector<QString> childNames(TShellFolder &folder, quint32 flags)
{
    std::vector<IdListPtr> children;
    EXPECT_TRUE(folder.ShellFolder()->EnumObjects(flags, children));
    std::vector<QString> names;
    for (const IdListPtr &c : children)
        names.push_back(folder.ShellFolder()->GetDisplayNameOf(c.get(), SHGDN::InFolder));
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// The folder name holds blanks, both kinds of quotes, a dollar sign, a semicolon and Chinese
// characters, so any quoting or splitting of the text on its way to an item would show. The
// parsing name must give back the whole path, the shown name just its last part.
TEST(ShellNamespace, PathsParseToComputerVolumeAndNames)
{
    TempTree tree;
    tree.file("a b/引号'\"$;/file.txt", "x");
    QString folder = tree.path("a b/引号'\"$;");
    auto item = root(folder);
    ASSERT_TRUE(item);
    EXPECT_EQ(item->ParsingName(), folder);
    EXPECT_EQ(item->ShownName(), QStringLiteral("引号'\"$;"));
    EXPECT_TRUE(item->IsFolderItem());
    // The absolute list starts at Computer and a volume.
    EXPECT_EQ(IdItem::kind(item->FullId()), IdItem::VirtualFolder);
    EXPECT_EQ(IdItem::kind(NextIdItem(item->FullId())), IdItem::Volume);
    EXPECT_EQ(childNames(*item, SHCONTF::Folders | SHCONTF::NonFolders), std::vector<QString> { "file.txt" });
}

// Refusal means two things at once: a null item and an error that quotes the text in its displayed
// form.
TEST(ShellNamespace, TextsThatNameNoFolderFail)
{
    TempTree tree;
    QString file = tree.file("plain.txt", "x");
    tree.folder("dir");
    // An existing plain file is refused like a missing path, since a root must be a folder. The
    // text with an embedded NUL begins with a folder that does exist: a system call stops at the
    // NUL and would see just "dir", so the part after it must not be dropped silently.
    const QString texts[] = { QString(), QStringLiteral("relative/path"), tree.path("missing"), file,
        tree.path("dir") + QChar(0) + "/etc", ClassIds::ControlPanel, ClassIds::Printers,
        QStringLiteral("::{00000000-0000-0000-0000-000000000000}"), QStringLiteral("rfControlPanel"),
        QStringLiteral("rfPrinters") };
    for (const QString &t : texts) {
        QString error;
        EXPECT_FALSE(root(t, &error)) << t.toStdString();
        EXPECT_EQ(error, QStringLiteral("无法转到“%1”：没有这个文件夹。").arg(NameDisplay::shown(t)));
    }
}

// The "rf" names and the class id texts both match without regard to case, and the item reports
// the class id in its usual spelling as its parsing name, whichever way it was asked for.
TEST(ShellNamespace, SpecialNamesInAnyCase)
{
    struct Case
    {
        const char *text;
        QString parsing;
    };
    const Case cases[] = {
        { "rfMyComputer", ClassIds::Computer },
        { "RFMYCOMPUTER", ClassIds::Computer },
        { "rfdesktop", ClassIds::Desktop },
        { "rfRecycleBin", ClassIds::RecycleBin },
        { "rfNetwork", ClassIds::Network },
    };
    for (const Case &c : cases) {
        auto item = root(QString::fromLatin1(c.text));
        ASSERT_TRUE(item) << c.text;
        EXPECT_EQ(item->ParsingName(), c.parsing) << c.text;
    }
    auto computer = root(ClassIds::Computer.toLower());
    ASSERT_TRUE(computer);
    EXPECT_EQ(computer->ShownName(), QStringLiteral("计算机"));
}

// Expects the volume mounted at "/" to be the first child of Computer. Its shown name ends in the
// mount point in brackets, while its parsing name is the bare path.
TEST(ShellNamespace, ComputerListsTheRootVolumeAndGoesDownIntoIt)
{
    auto computer = root(ClassIds::Computer);
    ASSERT_TRUE(computer);
    std::vector<IdListPtr> volumes;
    ASSERT_TRUE(computer->ShellFolder()->EnumObjects(SHCONTF::Folders, volumes));
    ASSERT_FALSE(volumes.empty());
    // Unlike the items built for renaming further down, this one is given its bound folder as the
    // third argument.
    TShellFolder first(
        computer.get(), volumes.front().get(), computer->ShellFolder()->BindToObject(volumes.front().get()));
    EXPECT_EQ(first.ParsingName(), QStringLiteral("/"));
    EXPECT_TRUE(first.IsFolderItem());
    EXPECT_TRUE(first.ShownName().endsWith(QStringLiteral("(/)")));
    // Going up from a volume root reaches Computer, from Computer the desktop.
    IdListPtr up(DuplicateIdList(first.FullId()));
    DropLastIdItem(up.get());
    EXPECT_TRUE(SameIdList(up.get(), computer->FullId()));
    DropLastIdItem(up.get());
    // With both items dropped, the two-byte terminator is what remains: the empty list is the
    // desktop itself.
    EXPECT_EQ(IdListSize(up.get()), 2u);
}

TEST(ShellNamespace, DesktopHoldsTheVirtualFoldersFirst)
{
    auto desktop = root(QStringLiteral("rfDesktop"));
    ASSERT_TRUE(desktop);
    std::vector<IdListPtr> children;
    ASSERT_TRUE(desktop->ShellFolder()->EnumObjects(SHCONTF::Folders | SHCONTF::NonFolders, children));
    // The desktop may hold more entries after these, so just a lower bound is checked; it must be
    // an assertion because the next lines index the first three.
    ASSERT_GE(children.size(), 3u);
    EXPECT_EQ(desktop->ShellFolder()->GetDisplayNameOf(children[0].get(), SHGDN::ForParsing), ClassIds::Computer);
    EXPECT_EQ(desktop->ShellFolder()->GetDisplayNameOf(children[1].get(), SHGDN::ForParsing), ClassIds::RecycleBin);
    EXPECT_EQ(desktop->ShellFolder()->GetDisplayNameOf(children[2].get(), SHGDN::ForParsing), ClassIds::Network);
}

// A name that begins with a dot counts as hidden and is left out, file or folder, unless
// IncludeHidden is given. A link to a folder is listed among the folders, under the name of the
// link and not of its target.
TEST(ShellNamespace, HiddenAndFolderFiltersOfEnumeration)
{
    TempTree tree;
    tree.file(".hidden", "");
    tree.file("shown.txt", "");
    tree.folder("sub");
    tree.folder(".dot");
    tree.symlink("link-to-sub", tree.path("sub"));
    auto item = root(tree.root());
    ASSERT_TRUE(item);
    EXPECT_EQ(childNames(*item, SHCONTF::NonFolders), std::vector<QString> { "shown.txt" });
    EXPECT_EQ(childNames(*item, SHCONTF::Folders), (std::vector<QString> { "link-to-sub", "sub" }));
    EXPECT_EQ(childNames(*item, SHCONTF::Folders | SHCONTF::NonFolders | SHCONTF::IncludeHidden),
        (std::vector<QString> { ".dot", ".hidden", "link-to-sub", "shown.txt", "sub" }));
}

// The four refused names are one already taken, one with a slash, an empty one and "..". The same
// item is used for the good rename afterwards, so a refusal must also leave the item usable.
TEST(ShellNamespace, RenameRefusesTakenNamesAndSlashesAndKeepsTheList)
{
    TempTree tree;
    tree.file("one.txt", "1");
    tree.file("two.txt", "2");
    auto folder = root(tree.root());
    ASSERT_TRUE(folder);
    std::vector<IdListPtr> children;
    folder->ShellFolder()->EnumObjects(SHCONTF::NonFolders, children);
    std::unique_ptr<TShellFolder> one;
    for (const IdListPtr &c : children)
        if (FileSystemFolder::nameOf(c.get()) == "one.txt")
            one = std::make_unique<TShellFolder>(folder.get(), c.get(), nullptr);
    ASSERT_TRUE(one);

    for (const QString &bad : { QStringLiteral("two.txt"), QStringLiteral("a/b"), QString(), QStringLiteral("..") }) {
        QString error;
        EXPECT_FALSE(one->RenameTo(bad, &error)) << bad.toStdString();
        EXPECT_TRUE(error.startsWith(QStringLiteral("无法重命名为“%1”。").arg(bad)));
    }
    // The POSIX rename call replaces an existing file without asking, so the refusal alone proves
    // too little: the content of two.txt must still be its own.
    QFile two(tree.path("two.txt"));
    ASSERT_TRUE(two.open(QIODevice::ReadOnly));
    EXPECT_EQ(two.readAll(), "2");

    ASSERT_TRUE(one->RenameTo(QStringLiteral("新 名字.txt")));
    EXPECT_TRUE(QFile::exists(tree.path("新 名字.txt")));
    EXPECT_EQ(one->ParsingName(), tree.path("新 名字.txt"));
    // After a rename the item must carry a new ID in both its relative and its absolute list. The
    // expected list is rebuilt from the parent, and the sizes are asserted first because memcmp
    // would otherwise read past the end of the shorter one.
    IdListPtr expected(JoinIdLists(folder->FullId(), one->ItemId()));
    ASSERT_EQ(IdListSize(one->FullId()), IdListSize(expected.get()));
    EXPECT_EQ(std::memcmp(one->FullId(), expected.get(), IdListSize(expected.get())), 0);
}

// abc.txt → ABC.txt: where the volume ignores case the name that "exists" is the file itself, so
// the rename is done; where it does not, ABC.txt is another file and the rename is refused.
TEST(ShellNamespace, RenameToAnotherCaseOfItsOwnName)
{
    FatVolume fat(FatVolume::Kind::Fat), exfat(FatVolume::Kind::ExFat);
    TempTree plain;
    struct Case
    {
        QString folder;
        QString driver;
        bool ignoresCase;
    };
    const Case cases[] = { { fat.root(), fat.driver(), true }, { exfat.root(), exfat.driver(), true },
        { plain.root(), "a case-sensitive folder", false } };
    for (const Case &c : cases) {
        // GTEST_SKIP returns from the whole test, not from this pass of the loop. The message
        // comes from the volume that failed: if the first is mounted, the reason is taken from the
        // second.
        if (c.driver.isEmpty())
            GTEST_SKIP() << (fat.mounted() ? exfat : fat).whyNot().toStdString();
        SCOPED_TRACE(c.driver.toStdString());
        for (const char *kind : { "file", "folder" }) {
            SCOPED_TRACE(kind);
            // The folder is emptied for each kind, as the entries left by the "file" pass would
            // spoil the exact list of names expected in the "folder" pass.
            QDir(c.folder).removeRecursively();
            QDir().mkpath(c.folder);
            const bool folder = QByteArray(kind) == "folder";
            const QString from = folder ? "docs" : "abc.txt", to = folder ? "Docs" : "ABC.txt";
            if (folder) {
                QDir().mkpath(c.folder + "/" + from + "/inside");
            } else {
                // The destructor at the end of this block closes the file, so its 7 bytes are
                // written before the rename.
                QFile f(c.folder + "/" + from);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("content");
            }
            if (!c.ignoresCase) {
                // Makes the rival under the target name. The rival file stays empty and the rival
                // folder has no "inside", which is how the last check tells it from the original.
                QFile other(c.folder + "/" + to);
                ASSERT_TRUE(folder ? QDir().mkdir(c.folder + "/" + to) : other.open(QIODevice::WriteOnly));
            }
            auto parent = root(c.folder);
            ASSERT_TRUE(parent);
            std::vector<IdListPtr> children;
            parent->ShellFolder()->EnumObjects(SHCONTF::Folders | SHCONTF::NonFolders, children);
            std::unique_ptr<TShellFolder> item;
            for (const IdListPtr &child : children)
                if (FileSystemFolder::nameOf(child.get()) == from)
                    item = std::make_unique<TShellFolder>(parent.get(), child.get(), nullptr);
            ASSERT_TRUE(item);
            QString error;
            EXPECT_EQ(item->RenameTo(to, &error), c.ignoresCase) << error.toStdString();
            // Hidden entries are included so that an intermediate name left over from a rename in
            // two steps would be seen.
            QStringList names = QDir(c.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
            names.sort();
            if (c.ignoresCase) {
                EXPECT_EQ(names, QStringList { to });
                EXPECT_EQ(item->ParsingName(), c.folder + "/" + to);
            } else {
                // Capitals sort before small letters, so the target name comes first and the
                // untouched original is last.
                EXPECT_EQ(names, (QStringList { to, from }));
                EXPECT_TRUE(error.contains("已存在同名的文件或文件夹")) << error.toStdString();
            }
            // The last name is the original item in both outcomes: the renamed entry where it is
            // alone, the old name where the rename was refused. Its content must have survived,
            // "inside" for a folder and the 7 bytes of "content" for a file.
            EXPECT_TRUE(folder ? QFileInfo(c.folder + "/" + names.last() + "/inside").isDir()
                               : QFileInfo(c.folder + "/" + names.last()).size() == 7);
        }
    }
}

// Column texts are not fetched on demand: until LoadColumnDetails has run, tryColumnText returns
// false with an error that begins with the item's name. Column 1 is the size, and 2048 bytes /
// 1024 gives "2.00 KB".
TEST(ShellNamespace, ColumnTextsNeedLoading)
{
    TempTree tree;
    tree.file("data.bin", QByteArray(2048, 'x'));
    auto folder = root(tree.root());
    std::vector<IdListPtr> children;
    folder->ShellFolder()->EnumObjects(SHCONTF::NonFolders, children);
    ASSERT_EQ(children.size(), 1u);
    TShellFolder item(folder.get(), children[0].get(), nullptr);
    QString text, error;
    EXPECT_FALSE(item.tryColumnText(1, text, &error));
    EXPECT_EQ(error, QStringLiteral("data.bin: Missing call to LoadColumnDetails"));
    item.LoadColumnDetails(folder.get(), 4);
    ASSERT_TRUE(item.tryColumnText(1, text, &error));
    EXPECT_EQ(text, QStringLiteral("2.00 KB"));
}
