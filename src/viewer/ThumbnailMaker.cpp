#include "viewer/ThumbnailMaker.h"

#include "core/namespace/FileTypes.h"
#include "core/system/FileContent.h"
#include "viewer/PlayerSource.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImageReader>
#include <QMediaPlayer>
#include <QMutex>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>
#include <mutex>
#include <poppler-qt6.h>

namespace {

using StopCheck = PictureDecoder::StopCheck;

// A picture whose decode holds more than this takes its turn alone, so that the workers
// together never hold several such pictures at once.
constexpr qint64 kLargeDecode = 64 * 1024 * 1024;
// Past this the decode is not tried for a thumbnail: a picture whose decoder would hold
// more than half a gigabyte (a 16000 × 16000 canvas, a 30000 × 30000 TIFF) is a failure of
// its own; a photograph of 100 megapixels still gets one.
constexpr qint64 kLargestDecode = 512LL * 1024 * 1024;

QMutex g_largeDecode;

ThumbnailMaker::Made picture(const QString &path, int edge, const StopCheck &stop)
{
    ThumbnailMaker::Made made;
    const QSize box(edge, edge);
    QSize full;
    {
        // The header alone says how much the decoder would hold. A GIF's reader gives its
        // first frame's size, but composes every frame on the canvas of its screen descriptor.
        QFile file;
        if (FileContent::openExact(file, path)) {
            const QByteArray head = file.peek(10);
            if (head.size() == 10 && (head.startsWith("GIF87a") || head.startsWith("GIF89a"))) {
                const auto at = [&](int i) { return int(uchar(head[i])) | int(uchar(head[i + 1])) << 8; };
                full = QSize(at(6), at(8));
            } else {
                QImageReader probe(&file);
                full = probe.size();
            }
        }
    }
    qint64 needed = 0;
    if (full.isValid()) {
        needed = PictureDecoder::bytesNeeded(full, full.scaled(box, Qt::KeepAspectRatio));
        if (needed > kLargestDecode) {
            made.error = QStringLiteral("图片太大（%1 × %2 像素）").arg(full.width()).arg(full.height());
            return made;
        }
    }
    std::unique_lock<QMutex> turn(g_largeDecode, std::defer_lock);
    if (needed > kLargeDecode)
        turn.lock();
    const DecodedPicture decoded = PictureDecoder::decode(path, box, stop);
    made.stopped = decoded.stopped;
    made.error = decoded.stopped ? QString() : decoded.error;
    made.image = decoded.image;
    if (decoded.fullSize.isValid()) {
        made.keys.emplace_back(QStringLiteral("Thumb::Image::Width"), QString::number(decoded.fullSize.width()));
        made.keys.emplace_back(QStringLiteral("Thumb::Image::Height"), QString::number(decoded.fullSize.height()));
    }
    return made;
}

// A frame from a tenth of the way in (the first is often black), else the first; the
// player lives on this worker and its own event loop. The place is sought once the film is
// loaded and before it plays; a seek can still break the framework's stream now and then
// (under load), and then the film is loaded anew and sought again, at last played from
// its start.
ThumbnailMaker::Made videoFrame(const QString &path, int edge, const StopCheck &stop)
{
    ThumbnailMaker::Made made;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QMediaPlayer player;
    QVideoSink sink;
    player.setVideoSink(&sink);
    QImage first;
    QImage chosen;
    qint64 target = -1;
    bool playing = false;
    bool resought = false;
    bool reloading = false;
    int tries = 0;
    QString failure;
    auto start = [&](bool seek) {
        const qint64 duration = player.duration();
        // Seekable is only told once the film plays; a film whose length is known is taken to be.
        target = seek && duration > 0 ? duration / 10 : -1;
        if (target > 0)
            player.setPosition(target);
        player.play();
        playing = true;
    };
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, &loop, [&](const QVideoFrame &frame) {
        if (!frame.isValid() || !chosen.isNull())
            return;
        // Frames from before the place sought may still come; a key frame may lie a little before it.
        const qint64 at = frame.startTime();
        const qint64 slack = std::min<qint64>(1000, target / 2);
        if (target <= 0 || at < 0 || at / 1000 >= target - slack) {
            chosen = frame.toImage();
            loop.quit();
        } else {
            if (first.isNull())
                first = frame.toImage();
            // The seek before playing may not have been taken: once more, now that it plays.
            if (!resought) {
                resought = true;
                player.setPosition(target);
            }
        }
    });
    QObject::connect(&player, &QMediaPlayer::errorOccurred, &loop, [&](QMediaPlayer::Error, const QString &text) {
        // Twice more seeking, then from the start.
        if (++tries <= 3 && playing) {
            // Loaded anew once this report has returned: the player is still unwinding the error.
            playing = false;
            resought = false;
            QTimer::singleShot(0, &loop, [&, source = player.source()] {
                reloading = true;
                player.setSource(QUrl());
                player.setSource(source);
                reloading = false;
                if (tries == 3)
                    start(false);
            });
            return;
        }
        failure = text.isEmpty() ? QStringLiteral("无法播放") : text;
        loop.quit();
    });
    QObject::connect(&player, &QMediaPlayer::mediaStatusChanged, &loop, [&](QMediaPlayer::MediaStatus status) {
        if (reloading)
            return;
        if (status == QMediaPlayer::InvalidMedia) {
            failure = QStringLiteral("不支持此文件的格式");
            loop.quit();
        } else if (status == QMediaPlayer::EndOfMedia) {
            loop.quit();
        } else if (status == QMediaPlayer::LoadedMedia && !playing) {
            if (!player.hasVideo()) {
                failure = QStringLiteral("文件中没有视频");
                loop.quit();
                return;
            }
            start(true);
        }
    });
    bool late = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        late = clock.elapsed() > ThumbnailMaker::kDeadlineMs;
        if (late || (stop && stop()))
            loop.quit();
        // A film that never says it is loaded is played as it is.
        else if (!playing && clock.elapsed() > 2000)
            start(false);
    });
    poll.start(40);
    const PlayerSource source(path);
    player.setSource(source.url());
    loop.exec();
    player.stop();
    player.setSource(QUrl());
    if (chosen.isNull())
        chosen = first;
    if (!chosen.isNull()) {
        made.image = chosen.scaled(QSize(edge, edge), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (player.duration() > 0)
            made.keys.emplace_back(QStringLiteral("Thumb::Movie::Length"), QString::number(player.duration() / 1000));
    } else if (stop && stop()) {
        made.stopped = true;
    } else if (!failure.isEmpty()) {
        made.error = failure;
    } else {
        made.error = late ? QStringLiteral("超时") : QStringLiteral("没有画面");
    }
    return made;
}

ThumbnailMaker::Made pdfPage(const QString &path, int edge, const StopCheck &stop)
{
    ThumbnailMaker::Made made;
    QFile file;
    if (!FileContent::openExact(file, path)) {
        made.error = QStringLiteral("文件无法打开");
        return made;
    }
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(&file);
    if (!document || document->isLocked() || document->numPages() < 1) {
        made.error = QStringLiteral("无法读取此文档");
        return made;
    }
    std::unique_ptr<Poppler::Page> page = document->page(0);
    const QSizeF points = page ? page->pageSizeF() : QSizeF();
    if (!page || points.width() <= 0 || points.height() <= 0) {
        made.error = QStringLiteral("无法读取此文档");
        return made;
    }
    // The page drawn at the resolution that makes its longer side the edge: a page of any
    // size costs a picture of the thumbnail's size.
    const double dpi = 72.0 * edge / std::max(points.width(), points.height());
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    QElapsedTimer clock;
    clock.start();
    struct Abort
    {
        const StopCheck *stop;
        QElapsedTimer *clock;
        bool late = false;
    } abort { &stop, &clock };
    auto shouldAbort = [](const QVariant &payload) {
        auto *a = static_cast<Abort *>(payload.value<void *>());
        a->late = a->clock->elapsed() > ThumbnailMaker::kDeadlineMs;
        return a->late || (*a->stop && (*a->stop)());
    };
    QImage image = page->renderToImage(dpi, dpi, -1, -1, -1, -1, Poppler::Page::Rotate0, nullptr, nullptr, shouldAbort,
        QVariant::fromValue(static_cast<void *>(&abort)));
    if (stop && stop()) {
        made.stopped = true;
        return made;
    }
    if (image.isNull() || abort.late) {
        made.error = abort.late ? QStringLiteral("超时") : QStringLiteral("无法绘制此文档");
        return made;
    }
    // A page is paper: what it leaves transparent is white.
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    {
        QPainter painter(&paper);
        painter.drawImage(0, 0, image);
    }
    made.image = paper.scaled(QSize(edge, edge), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    made.keys.emplace_back(QStringLiteral("Thumb::Document::Pages"), QString::number(document->numPages()));
    return made;
}

} // namespace

namespace ThumbnailMaker {

Kind kindOf(const QString &fileName)
{
    const QString mime = FileTypes::mimeName(fileName, false);
    if (mime == QLatin1String("application/pdf"))
        return Kind::Document;
    if (mime.startsWith(QLatin1String("video/")))
        return Kind::Video;
    if (mime.startsWith(QLatin1String("image/"))) {
        static const QList<QByteArray> readable = QImageReader::supportedMimeTypes();
        return readable.contains(mime.toLatin1()) ? Kind::Picture : Kind::None;
    }
    return Kind::None;
}

Made make(const QString &path, Kind kind, int edge, const StopCheck &stop)
{
    QElapsedTimer clock;
    clock.start();
    bool late = false;
    // The deadline stops a picture's decode at its next read, as leaving it would.
    const StopCheck bounded = [&] {
        late = late || clock.elapsed() > kDeadlineMs;
        return late || (stop && stop());
    };
    Made made;
    switch (kind) {
    case Kind::Picture:
        made = picture(path, edge, bounded);
        break;
    case Kind::Video:
        made = videoFrame(path, edge, stop);
        break;
    case Kind::Document:
        made = pdfPage(path, edge, stop);
        break;
    case Kind::None:
        made.error = QStringLiteral("不是图片");
        break;
    }
    if (made.stopped && late && !(stop && stop())) {
        made.stopped = false;
        made.error = QStringLiteral("超时");
    }
    return made;
}

} // namespace ThumbnailMaker
