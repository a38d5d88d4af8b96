/*
 * Runs a TrashFolder over real trash directories and compares everything it lists with what was
 * thrown away. HomeTrashIn has to stand before the first moveToTrash, since the expected home
 * entries lie below the "data" folder it is given. Files go in through Trash, come out as id lists
 * from EnumObjects, and listed() turns those into rows keyed by stored path. The stored path is
 * the link between the parts: the same text finds a row, builds an item and looks up the Trash
 * entry to restore or erase.
 */
#include "core/fileops/Trash.h"
#include "core/namespace/FileName.h"
#include "core/namespace/TrashFolder.h"

#include "ScratchVolume.h"
#include "TempTree.h"
#include "TrashFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

using namespace TrashFixtures;

namespace {

// What the 回收站 list shows: stored path -> name and original folder.
struct Row
{
    QString name;
    QString from;
    bool operator==(const Row &) const = default;
};

// Failed expectations here are recorded but do not stop the caller, which still gets the rows
// gathered so far.
std::map<QString, Row> listed(TrashFolder &folder, const QString &below)
{
    std::vector<IdListPtr> children;
    EXPECT_TRUE(folder.EnumObjects(SHCONTF::Folders | SHCONTF::NonFolders, children));
    std::map<QString, Row> rows;
    for (const IdListPtr &child : children) {
        const QString stored = folder.GetDisplayNameOf(child.get(), SHGDN::ForParsing);
        // The folder lists every trash it finds, so entries outside the test's own directories are
        // left out by path prefix.
        if (!stored.startsWith(below))
            continue;
        Row row;
        row.name = folder.GetDisplayNameOf(child.get(), SHGDN::InFolder);
        // Column 1 holds the original folder, or the damaged notice when the entry's information
        // cannot be used.
        EXPECT_TRUE(folder.GetDetailsOf(child.get(), 1, row.from));
        rows[stored] = row;
    }
    return rows;
}

TEST(TrashFolder, ListsEveryTrashAndShowsDamagedEntries)
{
    ScratchVolume volume(ScratchVolume::Kind::Tmpfs, 8);
    if (!volume.mounted())
        GTEST_SKIP() << "needs root to mount a volume";
    TempTree t;
    HomeTrashIn home(t.path("data"));
    const QString homeFile = writeFile(t.path("docs/报告.txt"), "home");
    const QString volumeFile = writeFile(volume.root() + "/dir/卷上.txt", "volume");
    ASSERT_TRUE(Trash::moveToTrash(homeFile));
    ASSERT_TRUE(Trash::moveToTrash(volumeFile));
    // The trash at the top of a volume carries the user's numeric id, for example ".Trash-1000"
    // for user 1000.
    const QString volumeTrash = volume.root() + "/.Trash-" + QString::number(::getuid());
    writeFile(volumeTrash + "/files/crafted.txt", "x");
    // The Path climbs out of the volume with "..", so the entry must still be listed under its
    // stored name, but with the damaged notice in place of a folder.
    writeFile(volumeTrash + "/info/crafted.txt.trashinfo", "[Trash Info]\nPath=../../../../etc/crafted.txt\n");

    TrashFolder folder;
    const std::map<QString, Row> expected {
        { t.path("data/Trash/files/报告.txt"), { "报告.txt", t.path("docs") } },
        { volumeTrash + "/files/卷上.txt", { "卷上.txt", volume.root() + "/dir" } },
        { volumeTrash + "/files/crafted.txt", { "crafted.txt", "（信息已损坏）" } },
    };
    std::map<QString, Row> rows = listed(folder, t.path("data/Trash"));
    // merge() moves over only keys that rows does not have yet. Comparing whole maps then also
    // catches an unexpected extra row, not just a missing one.
    rows.merge(listed(folder, volume.root()));
    EXPECT_EQ(rows, expected);
}

TEST(TrashFolder, AReloadShowsWhatIsThereNow)
{
    TempTree t;
    HomeTrashIn home(t.path("data"));
    const QString first = writeFile(t.path("one/x.txt"), "one");
    ASSERT_TRUE(Trash::moveToTrash(first));
    TrashFolder folder;
    const QString stored = t.path("data/Trash/files/x.txt");
    ASSERT_EQ(listed(folder, t.path("data")), (std::map<QString, Row> { { stored, { "x.txt", t.path("one") } } }));

    // Restored, then another x.txt thrown away: the same stored name now stands for another file.
    const IdListPtr item(IdItem::make(IdItem::TrashEntry, stored));
    // The item is built from nothing but the stored path. Here it leads to the first file, and at
    // the erase below the same item leads to the second, so the first, already back in its place,
    // must keep its content "one".
    ASSERT_TRUE(Trash::restore(TrashFolder::entryOf(item.get())));
    const QString second = writeFile(t.path("two/x.txt"), "two");
    ASSERT_TRUE(Trash::moveToTrash(second));
    EXPECT_EQ(listed(folder, t.path("data")), (std::map<QString, Row> { { stored, { "x.txt", t.path("two") } } }));
    ASSERT_TRUE(Trash::erase(TrashFolder::entryOf(item.get())));
    EXPECT_TRUE(listed(folder, t.path("data")).empty());
    EXPECT_EQ(readFile(first), "one");
}

} // namespace

namespace {

TEST(TrashFolder, ItemsWhoseNamesAreNotTextActOnThemselves)
{
    TempTree t;
    HomeTrashIn home(t.path("data"));
    // Two names that show alike: raw bytes, and a real "?" where they would be replaced.
    const QString raw = writeFile(t.path("docs/") + FileName::decode("bad\xff.txt"), "raw");
    const QString literal = writeFile(t.path("docs/bad?.txt"), "literal");
    const QString gbk = writeFile(t.path("docs/") + FileName::decode("\xd6\xd0\xce\xc4") + "/inner.txt", "gbk");
    // For the GBK name it is the folder that is thrown away, not inner.txt, so a directory with
    // undecodable bytes is covered too.
    for (const QString &path : { raw, literal, QFileInfo(gbk).path() })
        ASSERT_TRUE(Trash::moveToTrash(path));

    TrashFolder folder;
    const std::map<QString, Row> rows = listed(folder, t.path("data"));
    // Were the raw name and the literal "?" name turned into the same text, they would share one
    // key and only two rows would be left.
    ASSERT_EQ(rows.size(), 3u);
    for (const auto &[stored, row] : rows) {
        SCOPED_TRACE(stored.toStdString());
        // The listed path must lead back to the exact bytes on disk; a replaced character would
        // name a file that is not there.
        EXPECT_NE(FileSystemOps::entryOf(stored).type, FileSystemOps::EntryType::Missing);
        const std::optional<Trash::Entry> entry = Trash::entryForStoredPath(stored);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(row.from, t.path("docs"));
        EXPECT_FALSE(entry->damaged);
    }
    // Erasing the raw one leaves the one that only looks the same.
    const QString rawStored = t.path("data/Trash/files/") + FileName::decode("bad\xff.txt");
    ASSERT_TRUE(rows.count(rawStored));
    // The dereference relies on the loop above, which ends the test if any listed path has no
    // entry.
    ASSERT_TRUE(Trash::erase(*Trash::entryForStoredPath(rawStored)));
    EXPECT_EQ(FileSystemOps::entryOf(rawStored).type, FileSystemOps::EntryType::Missing);
    EXPECT_NE(FileSystemOps::entryOf(t.path("data/Trash/files/bad?.txt")).type, FileSystemOps::EntryType::Missing);
}

} // namespace
