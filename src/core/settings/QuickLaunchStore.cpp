/*
 * Holds the buttons and their pictures in two parallel stores linked by index, and moves them to
 * and from two sealed files. On saving, the encode functions build a body and seal() wraps it with
 * magic, version and checksum; on loading, tryOpen() checks that wrapping before a decode function
 * reads the body. tryLoad() reads both files and then mends the links between them. It also sets
 * m_saveBlocked, which trySave() obeys, so a load decides whether later saves may write.
 */
#include "core/settings/QuickLaunchStore.h"

#include "core/settings/PrivateFile.h"

#include <QDataStream>
#include <QDir>
#include <QFile>

// File layout (all numbers big-endian, QDataStream version Qt 6.0):
//   magic (4 bytes) | quint32 version | body | quint16 CRC-16 (ISO 3309) of all before it
// bgroup.Dat body: quint32 count, then per button: QString caption, qint32 image index (-1: none)
// ilist.Dat body:  quint32 picture size (32), quint32 count, then per picture: QByteArray PNG (empty: none)

namespace {

// Exactly four characters without a terminating zero, so they are written and compared with an
// explicit length.
constexpr char ButtonsMagic[4] = { 'T', 'W', 'Q', 'B' };
constexpr char IconsMagic[4] = { 'T', 'W', 'Q', 'I' };
constexpr quint32 IconSize = 32;
// Far above any real bar; keeps a damaged length from asking for gigabytes.
constexpr qint64 MaxFileSize = 64 * 1024 * 1024;
const QByteArray PngSignature = QByteArray::fromHex("89504e470d0a1a0a");

// Applied to every stream here, for writing and reading alike: the stream version fixes how
// QString and QByteArray are laid out, whichever newer Qt the program runs on.
void prepare(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_6_0);
    stream.setByteOrder(QDataStream::BigEndian);
}

QByteArray seal(const char (&magic)[4], const QByteArray &body)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    prepare(out);
    out.writeRawData(magic, 4);
    out << QuickLaunchStore::FormatVersion;
    out.writeRawData(body.constData(), int(body.size()));
    // The checksum is computed before its own two bytes are appended, so it covers magic, version
    // and body.
    out << quint16(qChecksum(QByteArrayView(data), Qt::ChecksumIso3309));
    return data;
}

// Checks magic, version and checksum; gives the body.
bool tryOpen(const char (&magic)[4], const QByteArray &data, QByteArray &body, QString &reason)
{
    // The header is 4 bytes of magic and 4 of version. Fewer than 10 bytes in all are refused
    // first, which keeps the indexing below within the data.
    constexpr qsizetype headerSize = 8, crcSize = 2;
    if (data.size() < headerSize + crcSize || !data.startsWith(QByteArrayView(magic, 4))) {
        reason = QStringLiteral("不是快速启动栏文件");
        return false;
    }
    QDataStream in(data);
    prepare(in);
    in.skipRawData(4);
    quint32 version = 0;
    in >> version;
    // Tested before the checksum, so a file of another version is reported as such and not as
    // damaged.
    if (version != QuickLaunchStore::FormatVersion) {
        reason = QStringLiteral("不支持的文件版本 %1").arg(version);
        return false;
    }
    const qsizetype sealed = data.size() - crcSize;
    // Puts the two big-endian bytes together, 0x12 and 0x34 giving 0x1234. The casts to quint8
    // keep a byte above 0x7F from being sign-extended.
    const auto stored = quint16((quint8(data[sealed]) << 8) | quint8(data[sealed + 1]));
    if (stored != qChecksum(QByteArrayView(data.constData(), sealed), Qt::ChecksumIso3309)) {
        reason = QStringLiteral("校验和不符，文件已损坏");
        return false;
    }
    // For 30 bytes of data, sealed is 28 and the body is the 20 bytes from offset 8.
    body = data.mid(headerSize, sealed - headerSize);
    return true;
}

const QString damagedBody = QStringLiteral("内容不完整或已损坏");

} // namespace

int QuickLaunchStore::append(const QString &caption, const QByteArray &png)
{
    m_icons.push_back(png);
    // The picture was added first, so its index is the new size less one. An empty png takes a
    // place in the list as well, which keeps this sum right.
    m_items.push_back({ caption, int(m_icons.size()) - 1 });
    return count() - 1;
}

bool QuickLaunchStore::removeAt(int index)
{
    if (index < 0 || index >= count())
        return false;
    // m_icons is left alone, so the two lists may differ in length: after removing the first of
    // two buttons, the other still has index 1 and the next append() gets 2.
    m_items.erase(m_items.begin() + index);
    return true;
}

// Both lists go together, since an index means nothing without its list. m_saveBlocked stays as it
// is; tryLoad() resets it.
void QuickLaunchStore::clear()
{
    m_items.clear();
    m_icons.clear();
}

QByteArray QuickLaunchStore::encodeButtons(const std::vector<QuickLaunchItem> &items)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    prepare(out);
    out << quint32(items.size());
    for (const QuickLaunchItem &item : items)
        out << item.caption << qint32(item.imageIndex);
    return seal(ButtonsMagic, body);
}

QByteArray QuickLaunchStore::encodeIcons(const std::vector<QByteArray> &icons)
{
    QByteArray body;
    QDataStream out(&body, QIODevice::WriteOnly);
    prepare(out);
    out << IconSize << quint32(icons.size());
    for (const QByteArray &png : icons)
        out << png;
    return seal(IconsMagic, body);
}

// Reads into a local list and hands it over only when the whole body has passed, so items is
// unchanged on failure.
bool QuickLaunchStore::tryDecodeButtons(const QByteArray &data, std::vector<QuickLaunchItem> &items, QString &reason)
{
    QByteArray body;
    if (!tryOpen(ButtonsMagic, data, body, reason))
        return false;
    QDataStream in(body);
    prepare(in);
    quint32 count = 0;
    in >> count;
    // Each button takes at least 8 bytes, so a count beyond that is damage.
    if (in.status() != QDataStream::Ok || count > quint32(body.size() / 8)) {
        reason = damagedBody;
        return false;
    }
    std::vector<QuickLaunchItem> read;
    // The count has been bounded by the body's size above, so a damaged one cannot ask for a huge
    // reservation.
    read.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        QuickLaunchItem item;
        qint32 imageIndex = 0;
        in >> item.caption >> imageIndex;
        // Only the lower limit of the index can be tested here; the upper one depends on the icon
        // list and is handled in tryLoad().
        if (in.status() != QDataStream::Ok || item.caption.isEmpty() || imageIndex < -1) {
            reason = damagedBody;
            return false;
        }
        item.imageIndex = imageIndex;
        read.push_back(std::move(item));
    }
    // Bytes left over mean that the count does not match the content.
    if (!in.atEnd()) {
        reason = damagedBody;
        return false;
    }
    items = std::move(read);
    return true;
}

bool QuickLaunchStore::tryDecodeIcons(const QByteArray &data, std::vector<QByteArray> &icons, QString &reason)
{
    QByteArray body;
    if (!tryOpen(IconsMagic, data, body, reason))
        return false;
    QDataStream in(body);
    prepare(in);
    quint32 size = 0, count = 0;
    in >> size >> count;
    // Each picture takes at least its 4-byte length, so a body of 48 bytes allows a count of 12 at
    // most.
    if (in.status() != QDataStream::Ok || size != IconSize || count > quint32(body.size() / 4)) {
        reason = damagedBody;
        return false;
    }
    std::vector<QByteArray> read;
    read.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        QByteArray png;
        in >> png;
        // Only the first bytes are compared; the picture itself is not decoded. An empty entry is
        // valid and stands for a button without a picture.
        if (in.status() != QDataStream::Ok || (!png.isEmpty() && !png.startsWith(PngSignature))) {
            reason = damagedBody;
            return false;
        }
        read.push_back(std::move(png));
    }
    if (!in.atEnd()) {
        reason = damagedBody;
        return false;
    }
    icons = std::move(read);
    return true;
}

QuickLaunchStore::LoadReport QuickLaunchStore::tryLoad(const QString &folder)
{
    // Done first, so a missing or refused file leaves its list empty instead of keeping the
    // earlier content.
    clear();
    LoadReport report;
    const QDir dir(folder);
    report.icons.path = dir.filePath(IconsFileName);
    report.buttons.path = dir.filePath(ButtonsFileName);

    m_saveBlocked = false;
    auto load = [this](FileReport &file, auto decode) {
        QByteArray data;
        switch (PrivateFile::tryRead(file.path, MaxFileSize, &data, &file.reason)) {
        case PrivateFile::ReadState::Missing:
            // The state stays Missing, which neither sets anything aside nor blocks saving.
            return;
        case PrivateFile::ReadState::Read:
            if (decode(data, file.reason)) {
                file.state = FileState::Loaded;
                return;
            }
            break;
        case PrivateFile::ReadState::Unreadable:
            break;
        }
        file.state = FileState::Damaged;
        // One file that cannot be moved blocks the saving of both.
        if (!PrivateFile::trySetAside(file.path, &file.asidePath, &file.asideError))
            m_saveBlocked = true;
    };
    load(report.icons,
        [this](const QByteArray &data, QString &reason) { return tryDecodeIcons(data, m_icons, reason); });
    load(report.buttons,
        [this](const QByteArray &data, QString &reason) { return tryDecodeButtons(data, m_items, reason); });

    // Needs both files loaded. With two pictures, index 1 stays and index 2 becomes -1; with no
    // icon list every button loses its picture.
    for (QuickLaunchItem &item : m_items) {
        if (item.imageIndex >= int(m_icons.size()))
            item.imageIndex = -1;
    }
    return report;
}

QuickLaunchStore::SaveReport QuickLaunchStore::trySave(const QString &folder) const
{
    SaveReport report;
    if (m_saveBlocked) {
        // ok stays true here, so a caller has to look at skipped to learn that nothing was
        // written.
        report.skipped = true;
        return report;
    }
    const QDir dir(folder);
    const std::pair<QString, QByteArray> files[] = {
        { dir.filePath(IconsFileName), encodeIcons(m_icons) },
        { dir.filePath(ButtonsFileName), encodeButtons(m_items) },
    };
    // Both files are attempted: a failure of one should not cost the other.
    for (const auto &[path, data] : files) {
        QString reason;
        // tryReplace() stands first in the condition, so it runs for the second file even after a
        // failure, while the report keeps the first one.
        if (!PrivateFile::tryReplace(path, data, &reason) && report.ok) {
            report.ok = false;
            report.path = path;
            report.reason = reason;
        }
    }
    return report;
}
