/*
 * Checks how QuickLaunchStore keeps its buttons and their pictures in memory and in two files,
 * bgroup.Dat for the buttons and ilist.Dat for the icons. A button refers to its picture by an
 * index into the icon list, so much of this is about the two staying in step when a button is
 * removed or one file is missing or damaged. Most tests save one store and load another from the
 * same folder. The damage tests build files by hand with sealed() and buttonsBody(), so that a
 * wrong field can sit behind a correct checksum.
 */
#include "core/settings/QuickLaunchStore.h"

#include "TempTree.h"
#include "core/namespace/FileName.h"

#include <QDataStream>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The PNG signature and 16 filler bytes: enough for the store, which does not need a picture that
// can be drawn. The tag tells one picture from another in comparisons.
QByteArray png(char tag)
{
    return QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(16, tag);
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening with WriteOnly empties an existing file first, so nothing of a longer old one is left
// behind. ASSERT_TRUE needs the void return type.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// A file of the right shape around a body the test writes by hand, so damage
// inside a correctly checksummed file can be tried.
QByteArray sealed(const char *magic, quint32 version, const QByteArray &body)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    // Raw writing adds no length in front, as streaming a QByteArray would; the same goes for the
    // body below.
    out.writeRawData(magic, 4);
    out << version;
    out.writeRawData(body.constData(), int(body.size()));
    // The checksum covers magic, version and body, and is worked out before its own two bytes are
    // appended.
    out << quint16(qChecksum(QByteArrayView(data), Qt::ChecksumIso3309));
    return data;
}

// The count is passed apart from the items so that it can disagree with them, and the tail adds
// bytes the count does not account for.
QByteArray buttonsBody(
    quint32 count, const std::vector<std::pair<QString, qint32>> &items, const QByteArray &tail = QByteArray())
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << count;
    for (const auto &[caption, index] : items)
        out << caption << index;
    return body + tail;
}

} // namespace

TEST(QuickLaunchStore, RemovedButtonKeepsItsPictureAndTheRestSurviveARestart)
{
    TempTree tree;
    QuickLaunchStore store;
    // append() returns the button's position on the bar, which is not its picture's index once a
    // button has been removed.
    EXPECT_EQ(store.append(QStringLiteral("/opt/A"), png('a')), 0);
    EXPECT_EQ(store.append(QStringLiteral("/opt/B 文件"), png('b')), 1);
    EXPECT_EQ(store.append(QStringLiteral("/opt/C"), png('c')), 2);
    ASSERT_TRUE(store.removeAt(1));
    // Two buttons are left after the removal, at 0 and 1, so 2 is already past the end.
    EXPECT_FALSE(store.removeAt(2));
    EXPECT_FALSE(store.removeAt(-1));
    ASSERT_TRUE(store.trySave(tree.root()).ok);

    QuickLaunchStore restored;
    const auto report = restored.tryLoad(tree.root());
    EXPECT_EQ(report.icons.state, QuickLaunchStore::FileState::Loaded);
    EXPECT_EQ(report.buttons.state, QuickLaunchStore::FileState::Loaded);
    // "/opt/C" moves up to position 1 but keeps picture 2. Were b's picture dropped as well, that
    // index would point past the end of the list.
    const std::vector<QuickLaunchItem> expected { { QStringLiteral("/opt/A"), 0 }, { QStringLiteral("/opt/C"), 2 } };
    EXPECT_EQ(restored.items(), expected);
    EXPECT_EQ(restored.icons(), (std::vector<QByteArray> { png('a'), png('b'), png('c') }));

    // The icon list only grows: the next button gets a fresh index.
    EXPECT_EQ(restored.append(QStringLiteral("/opt/D"), png('d')), 2);
    // "/opt/D" is the third button, at position 2, but the fourth picture, at index 3.
    EXPECT_EQ(restored.items().back().imageIndex, 3);
}

// A caption is a path as FileName holds it: bytes that are not UTF-8 stay their escapes in the
// file, which is the same format an older bgroup.Dat has, so both read the other's.
TEST(QuickLaunchStore, CaptionsKeepTheBytesOfTheirNames)
{
    TempTree tree;
    QuickLaunchStore store;
    // Each path breaks UTF-8 in its own way: a pair of bytes from another encoding, stray bytes
    // around a valid character, and the three-byte form of a lone surrogate, which UTF-8 forbids.
    // Encoding the restored caption must give the same bytes again.
    const QByteArray paths[] = { "/opt/\xd6\xd0.txt", "/opt/bad\xff\xf0\x9f\x93\x82\xa0", "/opt/\xed\xb2\x80" };
    for (const QByteArray &path : paths)
        store.append(FileName::decode(path), png('p'));
    ASSERT_TRUE(store.trySave(tree.root()).ok);
    QuickLaunchStore restored;
    restored.tryLoad(tree.root());
    ASSERT_EQ(restored.count(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FileName::encode(restored.items()[std::size_t(i)].caption), paths[i]) << i;
    // A file of the form written before reads the same.
    writeAll(tree.path(QuickLaunchStore::ButtonsFileName),
        sealed("TWQB", 1, buttonsBody(1, { { FileName::decode(paths[1]), 0 } })));
    // Loading into a store that already holds three buttons replaces them, it does not add to
    // them.
    restored.tryLoad(tree.root());
    ASSERT_EQ(restored.count(), 1);
    EXPECT_EQ(FileName::encode(restored.items()[0].caption), paths[1]);
}

TEST(QuickLaunchStore, MissingFilesLeaveAnEmptyBar)
{
    TempTree tree;
    QuickLaunchStore store;
    // The store is filled first to show that loading from an empty folder clears it, rather than
    // leaving the old bar in place.
    store.append(QStringLiteral("/left/over"), png('x'));
    const auto report = store.tryLoad(tree.root());
    EXPECT_EQ(report.icons.state, QuickLaunchStore::FileState::Missing);
    EXPECT_EQ(report.buttons.state, QuickLaunchStore::FileState::Missing);
    EXPECT_TRUE(store.items().empty());
    EXPECT_TRUE(store.icons().empty());
}

TEST(QuickLaunchStore, ButtonsWithoutTheirPicturesLoseTheIndexSoANewDropCannotLendItsIcon)
{
    TempTree tree;
    QuickLaunchStore store;
    store.append(QStringLiteral("/a"), png('a'));
    store.append(QStringLiteral("/b"), png('b'));
    ASSERT_TRUE(store.trySave(tree.root()).ok);

    // An empty array stands for no icon file at all, the other for one with unusable contents.
    // bgroup.Dat stays valid in both rounds.
    for (const QByteArray &icons : { QByteArray(), QByteArray("damaged") }) {
        SCOPED_TRACE(icons.isEmpty() ? "ilist.Dat missing" : "ilist.Dat damaged");
        const QString iconsPath = tree.path(QuickLaunchStore::IconsFileName);
        QFile::remove(iconsPath);
        if (!icons.isEmpty())
            writeAll(iconsPath, icons);

        QuickLaunchStore restored;
        const auto report = restored.tryLoad(tree.root());
        EXPECT_EQ(report.icons.state,
            icons.isEmpty() ? QuickLaunchStore::FileState::Missing : QuickLaunchStore::FileState::Damaged);
        // Without the icon list the saved indexes 0 and 1 mean nothing, so both become -1, which
        // stands for no picture.
        const std::vector<QuickLaunchItem> expected { { QStringLiteral("/a"), -1 }, { QStringLiteral("/b"), -1 } };
        EXPECT_EQ(restored.items(), expected);
        EXPECT_EQ(restored.append(QStringLiteral("/c"), png('c')), 2);
        EXPECT_EQ(restored.items()[0].imageIndex, -1);
        // The icon list is empty again, so the new picture gets index 0. Had "/a" kept its old 0,
        // it would now show the picture of "/c".
        EXPECT_EQ(restored.items()[2].imageIndex, 0);
    }
}

TEST(QuickLaunchStore, DamagedButtonsFileIsRefusedAsAWhole)
{
    QuickLaunchStore good;
    good.append(QStringLiteral("/usr/bin/a"), png('a'));
    good.append(QStringLiteral("/home/me/音乐"), png('b'));
    const QByteArray valid = QuickLaunchStore::encodeButtons(good.items());

    QByteArray flipped = valid;
    // Magic, version and count take 12 bytes, so byte 14 lies in the length of the first caption.
    // "/usr/bin/a" is 20 bytes as UTF-16, and the flipped bit makes that 16404.
    flipped[14] = char(flipped[14] ^ 0x40);
    const std::vector<std::pair<QString, qint32>> one { { QStringLiteral("/x"), 0 } };

    // The cases made with sealed() have a correct checksum, so the decoder must reject them by
    // their contents: the version, a count that runs past the data, bytes left over, an index
    // below -1 or an empty caption. The huge count also shows that the count must not be relied on
    // before the data bears it out.
    const struct
    {
        const char *name;
        QByteArray data;
    } cases[] = {
        { "empty file", QByteArray() },
        { "truncated", valid.left(valid.size() - 5) },
        { "one bit flipped", flipped },
        { "foreign file", QByteArray("TPF0") + valid.mid(4) },
        { "icon file in its place", QuickLaunchStore::encodeIcons({ png('a') }) },
        { "newer version", sealed("TWQB", 2, buttonsBody(1, one)) },
        { "count beyond the content", sealed("TWQB", 1, buttonsBody(5, one)) },
        { "huge count", sealed("TWQB", 1, buttonsBody(0xffffffffu, one)) },
        { "bytes after the last button", sealed("TWQB", 1, buttonsBody(1, one, QByteArray(3, 'z'))) },
        { "image index below -1", sealed("TWQB", 1, buttonsBody(1, { { QStringLiteral("/x"), -7 } })) },
        { "empty caption", sealed("TWQB", 1, buttonsBody(1, { { QString(), 0 } })) },
    };

    TempTree tree;
    ASSERT_TRUE(good.trySave(tree.root()).ok);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Filled beforehand, so that a decoder which cleared or partly filled the list before
        // failing would be caught by the size check.
        std::vector<QuickLaunchItem> items { { QStringLiteral("/untouched"), 0 } };
        QString reason;
        EXPECT_FALSE(QuickLaunchStore::tryDecodeButtons(c.data, items, reason));
        EXPECT_FALSE(reason.isEmpty());
        EXPECT_EQ(items.size(), 1u);

        writeAll(tree.path(QuickLaunchStore::ButtonsFileName), c.data);
        QuickLaunchStore restored;
        const auto report = restored.tryLoad(tree.root());
        EXPECT_EQ(report.buttons.state, QuickLaunchStore::FileState::Damaged);
        EXPECT_TRUE(restored.items().empty());
        // Damage to the buttons does not spread: ilist.Dat from the save above still loads.
        EXPECT_EQ(report.icons.state, QuickLaunchStore::FileState::Loaded);
    }

    // The hand-made form matches what the store writes, so the cases above are near misses.
    std::vector<QuickLaunchItem> items;
    QString reason;
    EXPECT_TRUE(QuickLaunchStore::tryDecodeButtons(sealed("TWQB", 1, buttonsBody(1, one)), items, reason))
        << reason.toStdString();
    EXPECT_EQ(items, (std::vector<QuickLaunchItem> { { QStringLiteral("/x"), 0 } }));
}

TEST(QuickLaunchStore, DamagedIconFileIsRefused)
{
    // An empty picture is allowed and keeps its place, so the index of the one after it stays 2.
    const QByteArray valid = QuickLaunchStore::encodeIcons({ png('a'), QByteArray(), png('c') });
    std::vector<QByteArray> icons;
    QString reason;
    ASSERT_TRUE(QuickLaunchStore::tryDecodeIcons(valid, icons, reason));
    EXPECT_EQ(icons, (std::vector<QByteArray> { png('a'), QByteArray(), png('c') }));

    QByteArray notPngBody;
    {
        QDataStream out(&notPngBody, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        // The body is the picture size, the number of pictures, then each picture with its length
        // in front. Size and count are right here, so only the missing PNG signature can be the
        // reason for refusal.
        out << quint32(32) << quint32(1) << QByteArray("GIF89a....");
    }
    QByteArray wrongSizeBody;
    {
        QDataStream out(&wrongSizeBody, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        // The reverse case: the picture would pass, but 48 is not the size the store takes.
        out << quint32(48) << quint32(1) << png('a');
    }
    const struct
    {
        const char *name;
        QByteArray data;
    } cases[] = {
        { "truncated", valid.left(valid.size() - 1) },
        { "buttons file in its place", QuickLaunchStore::encodeButtons({ { QStringLiteral("/x"), 0 } }) },
        { "picture that is not PNG", sealed("TWQI", 1, notPngBody) },
        { "other picture size", sealed("TWQI", 1, wrongSizeBody) },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(QuickLaunchStore::tryDecodeIcons(c.data, icons, reason));
    }
}

TEST(QuickLaunchStore, FailedSaveNamesTheFileThatFailed)
{
    TempTree tree;
    QuickLaunchStore store;
    store.append(QStringLiteral("/a"), png('a'));
    // Neither file can be written here, and the icon file is the one reported. The store does not
    // create the missing folder.
    const auto missingFolder = store.trySave(tree.path(QStringLiteral("no/such/folder")));
    EXPECT_FALSE(missingFolder.ok);
    EXPECT_TRUE(missingFolder.path.endsWith(QuickLaunchStore::IconsFileName));
    EXPECT_FALSE(missingFolder.reason.isEmpty());

    // A folder standing where bgroup.Dat should go: ilist.Dat is still written, the failure named.
    TempTree other;
    other.folder(QuickLaunchStore::ButtonsFileName);
    store.append(QStringLiteral("/b"), png('b'));
    const auto blocked = store.trySave(other.root());
    EXPECT_FALSE(blocked.ok);
    EXPECT_TRUE(blocked.path.endsWith(QuickLaunchStore::ButtonsFileName));
    // A failure on the buttons file does not undo the icon file, which is complete and holds both
    // pictures.
    EXPECT_EQ(readAll(other.path(QuickLaunchStore::IconsFileName)), QuickLaunchStore::encodeIcons(store.icons()));
}
