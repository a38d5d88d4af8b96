#include "viewer/ThumbnailFile.h"

#include "core/namespace/FileName.h"
#include "core/settings/PrivateFile.h"
#include "core/system/FileContent.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

namespace {

// Twice the largest size of the thumbnail specification (xx-large, 1024), for programs that round up.
constexpr int kLargestEdge = 2048;

// What is read of a thumbnail file at most: a cache file is small.
constexpr qint64 kLargestFile = 16 * 1024 * 1024;

QByteArray readSmallFile(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly) || in.size() > kLargestFile)
        return {};
    return in.readAll();
}

ThumbnailCache::Stamp stampOf(const QImageReader &reader, const QImage &image)
{
    auto text = [&](const QString &key) { return image.isNull() ? reader.text(key) : image.text(key); };
    return ThumbnailCache::stampFrom(
        text(QStringLiteral("Thumb::URI")), text(QStringLiteral("Thumb::MTime")), text(QStringLiteral("Thumb::Size")));
}

bool makeFolders(const QString &path)
{
    // The cache and each of its folders are 0700, the thumbnail specification says; a folder another
    // program made with a looser mode is left as it is.
    const QString folder = QFileInfo(path).path();
    if (QFileInfo(folder).isDir())
        return true;
    const QString root = ThumbnailCache::root();
    for (QString step = root; step.size() <= folder.size();) {
        QString reason;
        if (!QFileInfo(step).isDir() && !PrivateFile::tryMakePrivateFolder(step, &reason))
            return false;
        if (step.size() == folder.size())
            break;
        const int next = folder.indexOf(QLatin1Char('/'), int(step.size()) + 1);
        step = next < 0 ? folder : folder.left(next);
    }
    return QFileInfo(folder).isDir();
}

quint32 crc32(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray bigEndian(quint32 v)
{
    const char bytes[] = { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
    return QByteArray(bytes, 4);
}

// The keys as plain tEXt chunks right after the header, where every reader of the cache
// looks (some read no compressed text, nor text after the picture); the Qt writer would
// compress the longer ones.
QByteArray withText(const QByteArray &png, const ThumbnailFile::Keys &keys)
{
    constexpr qsizetype kAfterHeader = 8 + 4 + 4 + 13 + 4;
    if (png.size() < kAfterHeader || png.mid(12, 4) != "IHDR")
        return {};
    QByteArray chunks;
    for (const auto &[key, value] : keys) {
        const QByteArray body = "tEXt" + key.toLatin1() + '\0' + value.toLatin1();
        chunks += bigEndian(quint32(body.size() - 4)) + body + bigEndian(crc32(body));
    }
    return png.left(kAfterHeader) + chunks + png.mid(kAfterHeader);
}

bool writePng(const QString &path, QImage image, const ThumbnailCache::Original &file, const ThumbnailFile::Keys &extra)
{
    if (!path.startsWith(ThumbnailCache::root() + QLatin1Char('/')) || !makeFolders(path))
        return false;
    image = image.convertToFormat(QImage::Format_ARGB32);
    // URIs are ASCII, as are the numbers and the program's name.
    ThumbnailFile::Keys keys { { QStringLiteral("Thumb::URI"), QString::fromLatin1(file.uri) },
        { QStringLiteral("Thumb::MTime"), QString::number(file.mtime) } };
    if (file.size >= 0)
        keys.emplace_back(QStringLiteral("Thumb::Size"), QString::number(file.size));
    keys.emplace_back(QStringLiteral("Software"), QStringLiteral("Tarnwick"));
    keys.insert(keys.end(), extra.begin(), extra.end());
    QByteArray plain;
    QBuffer buffer(&plain);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image))
        return false;
    const QByteArray bytes = withText(plain, keys);
    if (bytes.isEmpty())
        return false;
    // A cache file needs no flush: a thumbnail lost in a crash is made again.
    return FileContent::writeReplacing(FileName::encode(path), bytes, nullptr);
}

} // namespace

namespace ThumbnailFile {

std::optional<ThumbnailCache::Stamp> readStamp(const QString &file)
{
    const QByteArray bytes = readSmallFile(file);
    if (!bytes.startsWith("\x89PNG"))
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();
    if (!size.isValid())
        return std::nullopt;
    ThumbnailCache::Stamp stamp = stampOf(reader, QImage());
    if (stamp.uri.isEmpty() && size.width() <= kLargestEdge && size.height() <= kLargestEdge) {
        // Text written after the picture is only known once the picture is read.
        stamp = stampOf(reader, reader.read());
    }
    return stamp;
}

QImage readImage(const QString &file)
{
    const QByteArray bytes = readSmallFile(file);
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kLargestEdge || size.height() > kLargestEdge)
        return {};
    return reader.read();
}

bool write(const QString &path, const QImage &image, const ThumbnailCache::Original &file, const Keys &extra)
{
    return !image.isNull() && writePng(path, image, file, extra);
}

bool writeFailure(const QString &path, const ThumbnailCache::Original &file)
{
    QImage dot(1, 1, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    return writePng(path, dot, file, {});
}

} // namespace ThumbnailFile
