#include "viewer/PictureDecoder.h"

#include "core/MemoryStatus.h"

#include <QFile>
#include <QImageReader>
#include <mutex>

namespace {

// The reader's allocation limit is one setting for the process: pictures are
// decoded one at a time, each with the limit raised as far as it needs.
std::mutex g_limitLock;

QString readerError(QImageReader::ImageReaderError error)
{
    switch (error) {
    case QImageReader::FileNotFoundError:
        return QStringLiteral("无法显示此图片：文件已不存在。");
    case QImageReader::DeviceError:
        return QStringLiteral("无法显示此图片：读取文件时出错。");
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("无法显示此图片：不支持此图片格式。");
    case QImageReader::InvalidDataError:
        return QStringLiteral("无法显示此图片：图片数据已损坏或不完整。");
    default:
        return QStringLiteral("无法显示此图片：图片无法解码。");
    }
}

} // namespace

namespace PictureDecoder {

qint64 bytesNeeded(const QSize &fullSize, const QSize &fitted)
{
    return (qint64(fullSize.width()) * fullSize.height() + qint64(fitted.width()) * fitted.height()) * 4;
}

DecodedPicture decode(const QString &path, const QSize &box)
{
    DecodedPicture result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("无法显示此图片：文件无法打开。");
        return result;
    }
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    result.fullSize = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        result.fullSize.transpose();
    QSize fitted = result.fullSize;
    if (fitted.isValid() && box.isValid() && (fitted.width() > box.width() || fitted.height() > box.height()))
        fitted.scale(box, Qt::KeepAspectRatio);
    fitted = fitted.expandedTo(QSize(1, 1));
    if (result.fullSize.isValid()) {
        const qint64 needed = bytesNeeded(result.fullSize, fitted);
        const MemoryStatus memory = MemoryStatus::current();
        if (memory.availPhys > 0 && quint64(needed) > memory.availPhys / 2) {
            result.error = QStringLiteral("无法显示此图片：图片太大（%1 × %2 像素），内存不足。")
                               .arg(result.fullSize.width())
                               .arg(result.fullSize.height());
            return result;
        }
        QSize scaled = fitted;
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            scaled.transpose();
        if (scaled != reader.size())
            reader.setScaledSize(scaled);
        std::lock_guard guard(g_limitLock);
        const int previous = QImageReader::allocationLimit();
        const int neededMb = int(std::min<qint64>(needed / (1024 * 1024) + 1, INT_MAX));
        if (previous > 0 && neededMb > previous)
            QImageReader::setAllocationLimit(neededMb);
        result.image = reader.read();
        QImageReader::setAllocationLimit(previous);
    } else {
        result.image = reader.read();
        if (!result.image.isNull())
            result.fullSize = result.image.size();
    }
    if (result.image.isNull())
        result.error = readerError(reader.error());
    else if (result.image.width() > fitted.width() || result.image.height() > fitted.height())
        result.image = result.image.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return result;
}

} // namespace PictureDecoder
