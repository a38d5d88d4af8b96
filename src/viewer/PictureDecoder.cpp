/*
 * Turns picture files into images that fit a box and can be told to give up between reads. decode
 * handles stills and returns just the canvas size for an animated file; readAnimation then goes
 * over such a file and hands its frames to a callback. Both read through StoppableFile, so a stop
 * reaches the format decoder as a failed read, and stopped() tells it apart from real damage. A
 * known size is weighed against free memory before pixels are decoded. Calls share two things: the
 * process-wide allocation limit and the override of the free memory.
 */
#include "viewer/PictureDecoder.h"

#include "core/folderinfo/MemoryStatus.h"
#include "core/system/FileContent.h"

#include <QFile>
#include <QImageReader>
#include <atomic>
#include <mutex>

namespace {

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

// The file as the decoders read it: a read asked for after stop turned true
// fails, and every decoder gives up at a failed read.
class StoppableFile : public QIODevice
{
public:
    StoppableFile(const QString &path, const PictureDecoder::StopCheck &stop)
        : m_path(path)
        , m_stop(stop)
    {
    }

    bool open(OpenMode mode) override
    {
        // The base class is opened last, so the device counts as open only once the file beneath
        // it is.
        if (mode != QIODevice::ReadOnly || !FileContent::openExact(m_file, m_path))
            return false;
        return QIODevice::open(mode);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_file.size(); }
    // readData goes on from where m_file stands, so the base class's position and the file's have
    // to move together.
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && m_file.seek(pos); }
    bool stopped() const { return m_stopped; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The first true is kept: later reads fail without asking m_stop again. An empty m_stop
        // never refuses a read.
        if (m_stopped || (m_stop && m_stop())) {
            m_stopped = true;
            return -1;
        }
        return m_file.read(data, maxSize);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QString m_path;
    QFile m_file;
    // A reference, not a copy: the check passed in has to outlive this object, as the parameters
    // of decode and readAnimation do.
    const PictureDecoder::StopCheck &m_stop;
    bool m_stopped = false;
};

// The size of the picture as a whole. A GIF's reader gives the first frame's, which may be a
// dot on a canvas of thousands of pixels; the canvas stands in the file's screen descriptor.
QSize canvasOf(QImageReader &reader, QIODevice &file)
{
    // peek leaves the position where it was, so the reader's own reading is not disturbed.
    const QByteArray head = file.peek(10);
    if (head.size() == 10 && (head.startsWith("GIF87a") || head.startsWith("GIF89a"))) {
        // Two bytes, the low one first: 0x80 0x02 is 128 + 2 * 256 = 640.
        const auto at = [&](int i) { return int(uchar(head[i])) | int(uchar(head[i + 1])) << 8; };
        return QSize(at(6), at(8));
    }
    return reader.size();
}

QSize fittedInto(const QSize &full, const QSize &box)
{
    // Shrinks but never enlarges: 4000 × 1000 in a box of 800 × 600 becomes 800 × 200, while 300 ×
    // 200 stays as it is. An invalid box sets no limit. The last line keeps thin pictures visible:
    // 10000 × 5 would shrink to 800 × 0 and comes out as 800 × 1.
    QSize fitted = full;
    if (fitted.isValid() && box.isValid() && (fitted.width() > box.width() || fitted.height() > box.height()))
        fitted.scale(box, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1));
}

// -1 means no override, so tooLarge asks the machine. Atomic, because decodes on several threads
// may read it.
std::atomic<qint64> g_availableOverride { -1 };

bool tooLarge(qint64 needed)
{
    const qint64 given = g_availableOverride.load();
    const quint64 available = given >= 0 ? quint64(given) : MemoryStatus::current().availPhys;
    // With 1000 MB free, 500 MB passes and 501 MB is refused. A free memory of 0 refuses nothing.
    return available > 0 && quint64(needed) > available / 2;
}

} // namespace

namespace PictureDecoder {

// Every picture whose size is known is checked against the free memory before
// it is decoded, so the limit only has to let those through: it is raised once,
// to half the machine's memory, and never lowered again under another decode's feet.
void raiseAllocationLimit()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const quint64 total = MemoryStatus::current().totalPhys;
        // The reader's limit is an int in megabytes: 16 GB gives 16384 / 2 = 8192.
        const qint64 half = qint64(std::min<quint64>(total / 2 / (1024 * 1024), INT_MAX));
        // A limit of 0 already means unlimited for Qt, and setting a number would tighten it.
        if (QImageReader::allocationLimit() > 0 && half > QImageReader::allocationLimit())
            QImageReader::setAllocationLimit(int(half));
    });
}

void setAvailableMemoryOverride(std::optional<quint64> bytes)
{
    g_availableOverride.store(bytes ? qint64(*bytes) : -1);
}

qint64 bytesNeeded(const QSize &fullSize, const QSize &fitted)
{
    // Four bytes a pixel, in 64 bits because int would overflow: 30000 × 20000 fitted to 900 × 600
    // needs (600,000,000 + 540,000) * 4 = 2,402,160,000.
    return (qint64(fullSize.width()) * fullSize.height() + qint64(fitted.width()) * fitted.height()) * 4;
}

DecodedPicture decode(const QString &path, const QSize &box, const StopCheck &stop)
{
    DecodedPicture result;
    if (stop && stop()) {
        result.stopped = true;
        return result;
    }
    raiseAllocationLimit();
    StoppableFile file(path, stop);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = QStringLiteral("无法显示此图片：文件无法打开。");
        return result;
    }
    QImageReader reader(&file);
    // read() then turns the picture as its orientation says, but size() and setScaledSize() keep
    // to the sides as stored; hence the two transposes below.
    reader.setAutoTransform(true);
    // Counting the frames reads through the file: here, not on the window thread.
    if (reader.supportsAnimation() && reader.imageCount() != 1 && !file.stopped()) {
        result.animated = true;
        result.fullSize = canvasOf(reader, file);
        return result;
    }
    // A stop while counting can leave a meaningless frame count, so it is asked about before the
    // file is taken for a still.
    if (file.stopped()) {
        result.stopped = true;
        return result;
    }
    result.fullSize = reader.size();
    // The Rotate90 bit is also set in Rotate270 and the mirrored quarter turns, so this catches
    // whatever swaps the sides. Stored as 4000 × 3000, such a photo gets the full size 3000 ×
    // 4000.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        result.fullSize.transpose();
    const QSize fitted = fittedInto(result.fullSize, box);
    if (result.fullSize.isValid()) {
        if (tooLarge(bytesNeeded(result.fullSize, fitted))) {
            result.error = QStringLiteral("无法显示此图片：图片太大（%1 × %2 像素），内存不足。")
                               .arg(result.fullSize.width())
                               .arg(result.fullSize.height());
            return result;
        }
        QSize scaled = fitted;
        // Back to the stored sides: that photo in a box of 600 × 600 is fitted to 450 × 600, and
        // the reader is asked for 600 × 450.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90)
            scaled.transpose();
        if (scaled != reader.size())
            reader.setScaledSize(scaled);
        result.image = reader.read();
    } else {
        result.image = reader.read();
        if (!result.image.isNull())
            result.fullSize = result.image.size();
    }
    if (file.stopped()) {
        // Whatever a broken-off read left behind, part of a picture or an error, is dropped.
        result = DecodedPicture();
        result.stopped = true;
        return result;
    }
    if (result.image.isNull())
        result.error = readerError(reader.error());
    else if (result.image.width() > fitted.width() || result.image.height() > fitted.height())
        result.image = result.image.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return result;
}

AnimationPass readAnimation(const QString &path, const QSize &box, const StopCheck &stop, const FrameTaker &take)
{
    AnimationPass pass;
    if (stop && stop()) {
        pass.stopped = true;
        return pass;
    }
    StoppableFile file(path, stop);
    if (!file.open(QIODevice::ReadOnly)) {
        pass.error = QStringLiteral("无法显示此图片：文件无法打开。");
        return pass;
    }
    QImageReader reader(&file);
    pass.canvas = canvasOf(reader, file);
    pass.loopCount = reader.loopCount();
    const QSize fitted = fittedInto(pass.canvas, box);
    // The second term adds one more whole canvas: 1000 × 1000 fitted to 500 × 500 needs 5,000,000
    // + 4,000,000 bytes.
    if (pass.canvas.isValid() && tooLarge(bytesNeeded(pass.canvas, fitted) + bytesNeeded(pass.canvas, QSize(0, 0)))) {
        pass.error = QStringLiteral("无法显示此动画：画面太大（%1 × %2 像素），内存不足。")
                         .arg(pass.canvas.width())
                         .arg(pass.canvas.height());
        return pass;
    }
    for (;;) {
        QImage frame = reader.read();
        // Asked before the null test, because a stop also makes read() fail and would pass for the
        // end of the animation.
        if (file.stopped()) {
            pass.stopped = true;
            return pass;
        }
        if (frame.isNull()) {
            // A null frame is also how the normal end shows. Once a frame was handed over, damage
            // further on ends the pass without an error.
            if (pass.frames == 0)
                pass.error = readerError(reader.error());
            return pass;
        }
        const int delay = reader.nextImageDelay();
        // The decoder's canvas is let go before its next frame is composed, so it is not copied.
        if (frame.width() > fitted.width() || frame.height() > fitted.height())
            frame = frame.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Counted before the call, so a frame that take answers with false is included.
        ++pass.frames;
        if (!take(std::move(frame), delay)) {
            pass.stopped = true;
            return pass;
        }
    }
}

} // namespace PictureDecoder
