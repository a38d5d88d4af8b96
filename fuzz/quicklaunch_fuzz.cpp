// The quick-launch files: any bytes are refused or read whole; what is read
// writes back to the same bytes' meaning, and a loaded bar never names a picture
// it does not hold.
//
// Input: one byte of options, then the bodies of bgroup.Dat and ilist.Dat, split
// where the option byte's upper seven bits say (0 to 127 of 127 parts). Each is
// sealed as the files are (magic, version, CRC), so the reader gets past the
// checksum; with bit 0 of the option byte set, they are read as they are.
#include "FuzzSupport.h"
#include "core/settings/QuickLaunchStore.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <cstdint>

namespace {

QByteArray sealed(const char *magic, QByteArrayView body)
{
    QByteArray data(magic, 4);
    data += QByteArray("\0\0\0\1", 4); // format version 1, big-endian
    data += body;
    const quint16 crc = qChecksum(QByteArrayView(data), Qt::ChecksumIso3309);
    data += char(crc >> 8);
    data += char(crc & 0xFF);
    return data;
}

void write(const QString &path, const QByteArray &data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool raw = data[0] & 1;
    const QByteArrayView body(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype split = body.size() * (data[0] >> 1) / 127;
    const QByteArrayView buttonsBody = body.first(split);
    const QByteArrayView iconsBody = body.sliced(split);
    const QByteArray buttonsFile = raw ? buttonsBody.toByteArray() : sealed("TWQB", buttonsBody);
    const QByteArray iconsFile = raw ? iconsBody.toByteArray() : sealed("TWQI", iconsBody);

    std::vector<QuickLaunchItem> items;
    QString reason;
    if (QuickLaunchStore::tryDecodeButtons(buttonsFile, items, reason)) {
        std::vector<QuickLaunchItem> again;
        FUZZ_CHECK(
            QuickLaunchStore::tryDecodeButtons(QuickLaunchStore::encodeButtons(items), again, reason) && again == items,
            "buttons do not read back: %s", qPrintable(reason));
        for (const QuickLaunchItem &item : items)
            FUZZ_CHECK(!item.caption.isEmpty() && item.imageIndex >= -1, "a button read as no button");
    }
    std::vector<QByteArray> icons;
    if (QuickLaunchStore::tryDecodeIcons(iconsFile, icons, reason)) {
        std::vector<QByteArray> again;
        FUZZ_CHECK(
            QuickLaunchStore::tryDecodeIcons(QuickLaunchStore::encodeIcons(icons), again, reason) && again == icons,
            "pictures do not read back: %s", qPrintable(reason));
    }

    const QString folder = FuzzFolder();
    write(QDir(folder).filePath(QuickLaunchStore::ButtonsFileName), buttonsFile);
    write(QDir(folder).filePath(QuickLaunchStore::IconsFileName), iconsFile);
    QuickLaunchStore store;
    store.tryLoad(folder);
    for (const QuickLaunchItem &item : store.items())
        FUZZ_CHECK(item.imageIndex >= -1 && item.imageIndex < int(store.icons().size()), "picture %d of %zu",
            item.imageIndex, store.icons().size());
    return 0;
}
