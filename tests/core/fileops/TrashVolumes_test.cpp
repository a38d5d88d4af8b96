/*
 * Takes files through the whole life of a trash entry on real file systems: move to the trash,
 * find the record, then restore or erase it. Most tests run one body for the places in kPlaces, so
 * the home trash and the trash of a mounted volume must obey the same rules. Two tests mount a
 * ScratchVolume of their own and skip if that fails. The fixture keeps the home trash in a
 * temporary tree, and entryFrom leads from an original path back to its entry.
 */
#include "core/fileops/Trash.h"
#include "core/namespace/FileName.h"

#include "ScratchVolume.h"
#include "TempTree.h"
#include "TrashFixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

using namespace TrashFixtures;

namespace {

// The trash folder at a volume's top carries this number in its name, as in .Trash-1000 for user
// 1000.
const QString kUid = QString::number(::getuid());

// Gives the part after the last slash. Without a slash lastIndexOf returns -1, so mid(0) yields
// the whole text; a path ending in a slash yields an empty name.
QString fileNameOf(const QString &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// Finds the entry recorded for an original path, or nullopt. The paths are compared as bytes,
// since some names in these tests are not valid UTF-8.
std::optional<Trash::Entry> entryFrom(const QString &originalPath)
{
    std::optional<Trash::Entry> found;
    for (const Trash::Entry &e : Trash::entries()) {
        if (FileName::encode(e.originalPath) == FileName::encode(originalPath)) {
            // The loop runs on after the first match so that a second listing of the same path
            // fails the test. A break would hide it.
            EXPECT_FALSE(found) << "listed twice: " << e.storedPath.toStdString();
            found = e;
        }
    }
    return found;
}

// An empty volume means no mount: files of that place are expected in the home trash, and their
// recorded paths are absolute.
const std::initializer_list<Place> kPlaces { { "home", std::nullopt }, { "tmpfs", ScratchVolume::Kind::Tmpfs },
    { "ext4", ScratchVolume::Kind::Ext4Image } };

// The order of the members matters: home is built from a path in t, and members are destroyed in
// reverse, so the tree outlives it.
struct TrashVolumes : ::testing::Test
{
    TempTree t;
    HomeTrashIn home { t.path("data") };
};

TEST_F(TrashVolumes, EveryWritableVolumeIsListed)
{
    onEachPlace(kPlaces, t.path("docs"), [&](const Place &place, const QString &root) {
        const QString file = writeFile(root + "/dir/a b.txt", "data");
        ASSERT_TRUE(Trash::moveToTrash(file));
        const std::optional<Trash::Entry> e = entryFrom(file);
        ASSERT_TRUE(e) << "the trashed file is not listed";
        // On a volume the file must stay on that volume, in the folder at its top, and not be
        // copied to the home trash.
        EXPECT_TRUE(
            e->storedPath.startsWith(place.volume ? root + "/.Trash-" + kUid + "/files/" : t.path("data/Trash/files/")))
            << e->storedPath.toStdString();
        EXPECT_EQ(e->name, "a b.txt");
        EXPECT_FALSE(e->damaged);
        EXPECT_EQ(e->size, 4);
        EXPECT_TRUE(Trash::restore(*e));
        EXPECT_EQ(readFile(file), "data");
    });
}

TEST_F(TrashVolumes, AReadOnlyVolumeHasNoTrash)
{
    ScratchVolume volume(ScratchVolume::Kind::Ext4Image, 8);
    if (!volume.mounted())
        GTEST_SKIP() << "needs root to mount a volume";
    // Written while the volume still accepts writes; the switch to read-only has to come after it.
    const QString file = writeFile(volume.root() + "/a.txt", "a");
    ASSERT_TRUE(volume.setReadOnly(true));
    // No trash is reported as an empty path, and the move then fails with ENOTSUP and leaves the
    // file where it was.
    EXPECT_EQ(Trash::trashFolderFor(file), QString());
    EXPECT_EQ(Trash::moveToTrash(file).error, ENOTSUP);
    EXPECT_EQ(readFile(file), "a");
}

TEST_F(TrashVolumes, NamesKeepTheirBytes)
{
    const QByteArray longChinese = QByteArray("\xE6\x8A\xA5").repeated(85); // 255 bytes, no extension
    // Three names are exactly 255 bytes long: 251 + 4, 85 * 3 and 250 + 5. Their info files would
    // need 10 bytes more for .trashinfo, so these names cannot be stored unshortened. The others
    // carry bytes that are easily mangled: a percent sign, quotes, a newline and a byte that is no
    // UTF-8.
    const QByteArray names[] = {
        "bad\xff.txt",
        "a b.txt",
        "quo\"te's.txt",
        "100%.txt",
        "%41%2F.txt",
        "报告 (终稿).txt",
        "new\nline",
        QByteArray(251, 'l') + ".txt",
        longChinese,
        QByteArray(250, 'r') + "\xff.bin",
    };
    onEachPlace(kPlaces, t.path("docs"), [&](const Place &place, const QString &root) {
        for (const QByteArray &name : names) {
            SCOPED_TRACE(name.toStdString());
            // The same name twice: the second gets its own stored name, which must still fit.
            for (const char *folder : { "/one/", "/two/" }) {
                // The content includes the folder, so two files of the same name can be told apart
                // after the move.
                const QString file = writeFile(root + folder + FileName::decode(name), name + folder);
                const QString trash = Trash::trashFolderFor(file);
                ASSERT_FALSE(trash.isEmpty());
                ASSERT_TRUE(Trash::moveToTrash(file));
                EXPECT_FALSE(exists(file));
                const std::optional<Trash::Entry> e = entryFrom(file);
                ASSERT_TRUE(e);
                // The entry shows the original name, even where the stored name was shortened or
                // numbered.
                EXPECT_EQ(FileName::encode(e->name), name);
                EXPECT_TRUE(e->storedPath.startsWith(trash + "/files/"));
                // The info file is measured because its name has the extra suffix and reaches the
                // limit of 255 bytes before the stored file does.
                EXPECT_LE(FileName::encode(fileNameOf(e->infoPath)).size(), 255);
                EXPECT_EQ(readFile(e->storedPath), name + folder);
                // Path= holds every byte percent-encoded, relative to the volume's top on a volume.
                const QByteArray recorded
                    = place.volume ? FileName::encode(file.mid(root.size() + 1)) : FileName::encode(file);
                // For 100%.txt in /one/ on a volume the line is Path=one/100%25.txt: the slash
                // stays, the percent sign is escaped. The newlines on both sides make the whole
                // line match, not just a part of it.
                EXPECT_TRUE(readFile(e->infoPath).contains("\nPath=" + recorded.toPercentEncoding("/") + "\n"))
                    << readFile(e->infoPath).toStdString();
            }
            // Both files are in the trash before either is restored, so each record has to lead to
            // its own stored file.
            for (const char *folder : { "/one/", "/two/" }) {
                const QString file = root + folder + FileName::decode(name);
                const std::optional<Trash::Entry> e = entryFrom(file);
                ASSERT_TRUE(e);
                ASSERT_TRUE(Trash::restore(*e)) << e->storedPath.toStdString();
                EXPECT_EQ(readFile(file), name + folder);
                EXPECT_FALSE(exists(e->infoPath));
            }
        }
        // A long name is shortened at a character, never inside one.
        const QString file = writeFile(root + "/" + FileName::decode(longChinese), "x");
        ASSERT_TRUE(Trash::moveToTrash(file));
        const std::optional<Trash::Entry> e = entryFrom(file);
        ASSERT_TRUE(e);
        // Each character of this name takes 3 bytes. A cut at a length that is no multiple of 3
        // would leave part of a character behind.
        EXPECT_FALSE(FileName::hasRawBytes(e->storedPath));
        EXPECT_TRUE(Trash::erase(*e));
    });
}

TEST_F(TrashVolumes, RestoreStaysOnTheVolume)
{
    ScratchVolume volume(ScratchVolume::Kind::Tmpfs, 8);
    if (!volume.mounted())
        GTEST_SKIP() << "needs root to mount a volume";
    const QString root = volume.root();
    const QString trash = root + "/.Trash-" + kUid;
    const QString outside = t.path("outside");
    // Lies outside the volume; the link made next leads to it from the volume's top.
    makeFolders(t.path("linked"));
    ::symlink(FileName::encode(t.path("linked")).constData(), FileName::encode(root + "/link").constData());
    // Occupies the place that the taken.txt case wants to restore to.
    writeFile(root + "/dir/taken.txt", "mine");
    // Enough ".." to reach "/" from the mount point, whatever its depth.
    const QByteArray climb = QByteArray("../").repeated(40) + FileName::encode(outside).mid(1);

    // Damaged means the recorded path itself is rejected, which shows as soon as the entry is
    // listed. Refused means the path reads well but the file system stands in the way, through a
    // link that leaves the volume or a file already there, and this shows when restore is tried.
    enum class Outcome { Restored, Damaged, Refused };
    struct Case
    {
        // Serves as the stored name and also as the file's content, so a restored file can be
        // traced to its case.
        const char *stored;
        QByteArray pathLine;
        Outcome outcome;
        int error;
        QString where; // where the file is afterwards, when restored
    } cases[] = {
        { "rel.txt", "Path=" + climb + "/rel.txt", Outcome::Damaged, EINVAL, {} },
        { "abs.txt", "Path=" + FileName::encode(outside) + "/abs.txt", Outcome::Damaged, EINVAL, {} },
        { "enc.txt", "Path=dir%2F..%2F..%2Fenc.txt", Outcome::Damaged, EINVAL, {} },
        { "through-link.txt", "Path=link/x.txt", Outcome::Refused, EXDEV, {} },
        { "below-link.txt", "Path=link/new/x.txt", Outcome::Refused, EXDEV, {} },
        { "taken.txt", "Path=dir/taken.txt", Outcome::Refused, EEXIST, {} },
        { "deep.txt", "Path=new/deeper/deep.txt", Outcome::Restored, 0, root + "/new/deeper/deep.txt" },
        { "ok.txt", "Path=" + FileName::encode(root) + "/dir/ok.txt", Outcome::Restored, 0, root + "/dir/ok.txt" },
    };
    // Each entry is a pair that must share its name: files/NAME and info/NAME.trashinfo.
    for (const Case &c : cases) {
        writeFile(trash + "/files/" + c.stored, c.stored);
        writeFile(trash + "/info/" + c.stored + ".trashinfo",
            "[Trash Info]\n" + c.pathLine + "\nDeletionDate=2024-01-02T03:04:05\n");
    }
    // A list taken once, before the loop: restoring or erasing one entry does not disturb the
    // others in it.
    const std::vector<Trash::Entry> listed = Trash::entriesOf({ trash, root, false });
    ASSERT_EQ(listed.size(), std::size(cases));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        // The order of the listing is not relied on. Matching by the end of the path works because
        // no stored name here is the ending of another; a new row must keep that so.
        const auto e = std::find_if(
            listed.begin(), listed.end(), [&](const Trash::Entry &e) { return e.storedPath.endsWith(c.stored); });
        ASSERT_NE(e, listed.end());
        EXPECT_EQ(e->damaged, c.outcome == Outcome::Damaged);
        // A damaged entry has no original path to take a name from and shows its stored name. For
        // through-link.txt, which is not damaged, the name is x.txt, from the recorded path.
        EXPECT_EQ(e->name, e->damaged ? QString(c.stored) : fileNameOf(e->originalPath));
        EXPECT_EQ(e->originalPath.isEmpty(), e->damaged);

        const Trash::Result r = Trash::restore(*e);
        EXPECT_EQ(r.error, c.error) << r.reason().toStdString();
        if (c.outcome == Outcome::Restored) {
            EXPECT_EQ(readFile(c.where), c.stored);
            EXPECT_FALSE(exists(e->infoPath));
            continue;
        }
        // Refused: nothing moved, nothing made, and a reason in the user's language.
        EXPECT_EQ(readFile(e->storedPath), c.stored);
        EXPECT_TRUE(exists(e->infoPath));
        EXPECT_FALSE(r.why.isEmpty());
        // The words looked for mean damaged, already there and volume, one for each kind of
        // refusal.
        EXPECT_TRUE(r.reason().contains(c.outcome == Outcome::Damaged ? "损坏"
                : c.error == EEXIST                                   ? "已有"
                                                                      : "卷"))
            << r.reason().toStdString();
        EXPECT_FALSE(exists(outside));
        EXPECT_FALSE(exists(t.path("linked/x.txt")));
        // The below-link case would need this folder made first, so it shows that the link is
        // noticed before any parent is created.
        EXPECT_FALSE(exists(t.path("linked/new")));
        EXPECT_EQ(readFile(root + "/dir/taken.txt"), "mine");
        // What cannot be restored can still be erased.
        EXPECT_TRUE(Trash::erase(*e));
        EXPECT_FALSE(exists(e->storedPath));
        EXPECT_FALSE(exists(e->infoPath));
    }
    EXPECT_TRUE(Trash::entriesOf({ trash, root, false }).empty());
}

TEST_F(TrashVolumes, StoredItemsAreKnownByTheirPath)
{
    onEachPlace(kPlaces, t.path("docs"), [&](const Place &, const QString &root) {
        const QString file = writeFile(root + "/docs/x.txt", "x");
        const QString folder = root + "/docs/folder";
        writeFile(folder + "/inner.txt", "inner");
        const QString trash = Trash::trashFolderFor(file);
        ASSERT_TRUE(Trash::moveToTrash(file));
        ASSERT_TRUE(Trash::moveToTrash(folder));
        const QString stored = trash + "/files/x.txt";
        const QString storedFolder = trash + "/files/folder";

        const std::optional<Trash::Entry> e = Trash::entryForStoredPath(stored);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->originalPath, file);
        EXPECT_EQ(e->infoPath, trash + "/info/x.txt.trashinfo");
        // A trailing slash must not keep a folder from being found.
        ASSERT_TRUE(Trash::entryForStoredPath(storedFolder + "/"));
        EXPECT_TRUE(Trash::entryForStoredPath(storedFolder)->isFolder);
        // An entry is an item directly in files/. Something deeper, a name that does not exist,
        // the info file, the trash folder itself and an ordinary folder give none.
        for (const QString &no : { storedFolder + "/inner.txt", trash + "/files/none.txt",
                 trash + "/info/x.txt.trashinfo", trash, root + "/docs" })
            EXPECT_FALSE(Trash::entryForStoredPath(no)) << no.toStdString();

        // This test is wider than being an entry: the trash folder, its files/ and info/ parts and
        // the content of stored folders count as well.
        for (const QString &inside : { stored, storedFolder, storedFolder + "/inner.txt", trash + "/files", trash,
                 trash + "/info/x.txt.trashinfo" })
            EXPECT_TRUE(Trash::isInsideTrash(inside)) << inside.toStdString();
        // Folders named like a trash folder count only where a trash folder can be: at a volume's top.
        const QString fake = writeFile(root + "/docs/.Trash-" + kUid + "/files/y.txt", "y");
        writeFile(root + "/docs/.Trash-" + kUid + "/info/y.txt.trashinfo", "[Trash Info]\nPath=docs/y.txt\n");
        for (const QString &outside : { root + "/docs", fake, root + "/docs/files/z", root })
            EXPECT_FALSE(Trash::isInsideTrash(outside)) << outside.toStdString();
        // Even with a matching info file beside it, a stored path in the wrong place is no entry.
        EXPECT_FALSE(Trash::entryForStoredPath(fake));

        // Deleting what is in the trash never puts it there a second time.
        EXPECT_EQ(Trash::moveToTrash(stored).error, EINVAL);
        EXPECT_EQ(Trash::moveToTrash(storedFolder + "/inner.txt").error, EINVAL);
        EXPECT_EQ(readFile(stored), "x");
        // The name a second x.txt would be given, so its absence shows that the refused move left
        // no copy.
        EXPECT_FALSE(exists(trash + "/files/x.2.txt"));
        EXPECT_TRUE(Trash::moveToTrash(fake)) << "an ordinary folder that only looks like a trash";

        EXPECT_TRUE(Trash::erase(*e));
        EXPECT_FALSE(Trash::entryForStoredPath(stored));
        // Erase takes only what is in a trash.
        Trash::Entry notInTrash;
        // Nothing but the stored path is filled in, so the refusal has to come from where that
        // path lies.
        notInTrash.storedPath = root + "/docs";
        EXPECT_EQ(Trash::erase(notInTrash).error, EINVAL);
        EXPECT_TRUE(exists(root + "/docs"));
    });
}

} // namespace
