#include "viewer/MediaPane.h"
#include "core/system/PostedCall.h"

#include "core/namespace/NameDisplay.h"
#include "core/namespace/PathParts.h"
#include "core/system/FileContent.h"
#include "core/system/MediaSupport.h"
#include "core/system/Workers.h"
#include "viewer/AnimationPlayer.h"
#include "viewer/MediaCodecs.h"
#include "viewer/PictureDecoder.h"
#include "viewer/PlayerHost.h"
#include "viewer/PlayerSource.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaMetaData>
#include <QPainter>
#include <QPointer>
#include <QSlider>
#include <QStackedLayout>
#include <QStyle>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

// Paints one image, and serves for stills, animation frames and video frames alike. A null image
// leaves just the background.
class MediaPane::PictureView : public QWidget
{
public:
    using QWidget::QWidget;
    void setImage(const QImage &image)
    {
        m_image = image;
        update();
    }
    const QImage &image() const { return m_image; }

protected:
    // Shrunk to fit, never enlarged, centred.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // Uses the widget's background role, which is how the video area gets its dark surround.
        painter.fillRect(rect(), palette().brush(backgroundRole()));
        if (m_image.isNull())
            return;
        // Layout sizes count device-independent pixels: an 800 × 600 image with ratio 2 takes up
        // 400 × 300. In a 200 × 200 widget it is then scaled to 200 × 150 and drawn 25 down from
        // the top.
        QSize size = m_image.deviceIndependentSize().toSize();
        if (size.width() > width() || size.height() > height())
            size.scale(this->size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

namespace {

// Stills are decoded two at a time at most: a decode the user has left stops at
// its next read, and one slow decode does not hold up the picture shown now.
QThreadPool &pictureThreads()
{
    // Created on first use and not deleted, so no pool destructor waits for a running decode when
    // the program exits.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

// Minutes are not carried into hours, and part seconds are dropped: 3725000 ms gives 62:05.
QString clock(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    return QString::asprintf("%02lld:%02lld", seconds / 60, seconds % 60);
}

} // namespace

MediaPane::MediaPane(QWidget *parent)
    : QWidget(parent)
{
    m_pages = new QStackedLayout(this);
    m_picturePage = new QWidget(this);
    auto *pictureColumn = new QVBoxLayout(m_picturePage);
    pictureColumn->setContentsMargins(0, 0, 0, 0);
    pictureColumn->setSpacing(0);
    m_picture = new PictureView(m_picturePage);
    m_pictureCaption = new QLabel(m_picturePage);
    m_pictureCaption->setAlignment(Qt::AlignCenter);
    m_pictureCaption->setContentsMargins(4, 2, 4, 2);
    pictureColumn->addWidget(m_picture, 1);
    pictureColumn->addWidget(m_pictureCaption);
    m_pages->addWidget(m_picturePage);

    m_playerPage = new QWidget(this);
    auto *column = new QVBoxLayout(m_playerPage);
    column->setContentsMargins(0, 0, 0, 0);
    // Frames are painted by the pane itself: an embedded native video window
    // does not survive being hidden and shown again in a stack of pages.
    m_video = new PictureView(m_playerPage);
    m_video->setBackgroundRole(QPalette::Dark);
    m_audioLabel = new QLabel(m_playerPage);
    m_audioLabel->setAlignment(Qt::AlignCenter);
    m_audioLabel->setWordWrap(true);
    column->addWidget(m_video, 1);
    column->addWidget(m_audioLabel, 1);
    m_controls = new QWidget(m_playerPage);
    auto *row = new QHBoxLayout(m_controls);
    row->setContentsMargins(4, 2, 4, 2);
    m_playButton = new QToolButton(m_controls);
    m_playButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_tracker = new QSlider(Qt::Horizontal, m_controls);
    m_time = new QLabel(m_controls);
    row->addWidget(m_playButton);
    row->addWidget(m_tracker, 1);
    row->addWidget(m_time);
    column->addWidget(m_controls);
    m_pages->addWidget(m_playerPage);

    m_message = new QLabel(this);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    m_pages->addWidget(m_message);

    // Some files leave the player loading without end and without an error: after a while
    // that counts as one, so the pane does not claim to play what it cannot.
    m_loadWatch = new QTimer(this);
    m_loadWatch->setSingleShot(true);
    m_loadWatch->setInterval(8000);
    connect(m_loadWatch, &QTimer::timeout, this, [this] {
        if (!m_player || m_player->mediaStatus() != QMediaPlayer::LoadingMedia || isShowingMessage())
            return;
        m_player->play(QUrl(), QMediaPlayer::Once);
        explainPlayerError(int(QMediaPlayer::FormatError));
    });

    m_redecode = new QTimer(this);
    m_redecode->setSingleShot(true);
    m_redecode->setInterval(250);
    connect(m_redecode, &QTimer::timeout, this, [this] {
        if (!m_picturePath.isEmpty())
            decodePicture(m_generation);
    });

    connect(m_playButton, &QToolButton::clicked, this, [this] {
        if (!m_player)
            return;
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->resume();
    });
    connect(m_tracker, &QSlider::sliderMoved, this, [this](int value) {
        if (m_player)
            m_player->setPosition(value);
    });
    connect(m_tracker, &QSlider::actionTriggered, this, [this](int action) {
        if (m_player && action != QAbstractSlider::SliderMove)
            m_player->setPosition(m_tracker->sliderPosition());
    });
    updatePlayButton();
}

MediaPane::~MediaPane()
{
    stopDecode();
}

// The player and its thread start only when sound or video is first shown.
void MediaPane::ensurePlayer()
{
    if (m_player)
        return;
    m_player = new PlayerHost(this);
    connect(m_player, &PlayerHost::frameChanged, this, [this](const QImage &frame) { m_video->setImage(frame); });
    // What the framework has installed is known once the player has set it up.
    connect(m_player, &PlayerHost::ready, this, [this] {
        if (!m_audioPath.isEmpty() && !m_playerContents)
            readPlayerContents();
    });
    connect(m_player, &PlayerHost::playbackStateChanged, this, &MediaPane::updatePlayButton);
    connect(m_player, &PlayerHost::durationChanged, this, [this](qint64 duration) {
        m_tracker->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
        updateTime();
        updateAudioText();
    });
    connect(m_player, &PlayerHost::positionChanged, this, [this](qint64 position) {
        if (!m_tracker->isSliderDown())
            m_tracker->setValue(int(std::min<qint64>(position, INT_MAX)));
        updateTime();
    });
    connect(m_player, &PlayerHost::hasVideoChanged, this, [this](bool video) {
        m_video->setVisible(video);
        m_audioLabel->setVisible(!video);
    });
    connect(m_player, &PlayerHost::metaDataChanged, this, &MediaPane::updateAudioText);
    connect(m_player, &PlayerHost::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status != QMediaPlayer::LoadingMedia && status != QMediaPlayer::NoMedia)
            m_loadWatch->stop();
    });
    connect(m_player, &PlayerHost::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError)
            explainPlayerError(int(error));
    });
}

// Said from the error alone until a worker has read what the file holds; then naming what is missing.
void MediaPane::explainPlayerError(int error)
{
    // Kept so that readPlayerContents can reword the message if its result arrives after the
    // error. If the contents came first, the full text is given at once.
    m_playerError = error;
    showMessage(playerErrorText(error, m_playerContents.value_or(MediaCodecs::Contents())));
}

// What the file holds is read on a worker while the player starts. A file whose container the
// framework has no reader for is never played: the player would wait for it without end.
void MediaPane::readPlayerContents()
{
    const QString path = m_audioPath;
    const int generation = m_generation;
    QPointer<MediaPane> self(this);
    auto ticket = std::make_shared<Workers::Ticket>(std::function<void()>());
    QThreadPool::globalInstance()->start([self, path, generation, ticket] {
        const MediaCodecs::Contents contents = MediaCodecs::read(path);
        const QList<MediaSupport::MissingPart> missing = MediaSupport::missingFor(contents.container, contents.codecs);
        const bool unreadable = std::any_of(
            missing.begin(), missing.end(), [](const MediaSupport::MissingPart &part) { return part.codec.isEmpty(); });
        postCall(qApp, [self, generation, contents, unreadable] {
            if (!self || self->m_generation != generation)
                return;
            self->m_playerContents = contents;
            if (unreadable) {
                self->m_player->play(QUrl(), QMediaPlayer::Once);
                self->showMessage(playerErrorText(int(QMediaPlayer::FormatError), contents));
            } else if (MediaCodecs::timesAreBroken(contents)) {
                // Played as it stands, the film ends before it is seen: both this player and the
                // framework's own show every picture at once.
                self->m_player->play(QUrl(), QMediaPlayer::Once);
                self->showMessage(QStringLiteral("无法正常播放此影片：文件中 %1 帧画面的播放时间合计只有 %2 "
                                                 "毫秒，画面没有各自的时间（制作此文件的程序未写入），"
                                                 "播放时会一闪而过。")
                                      .arg(contents.videoFrames)
                                      .arg(contents.videoMilliseconds));
            } else if (self->m_playerError) {
                self->showMessage(playerErrorText(*self->m_playerError, contents));
            }
        });
    });
}

// Missing parts take precedence over the error code, which decides the text just when nothing is
// known to be missing.
QString MediaPane::playerErrorText(int error, const MediaCodecs::Contents &contents)
{
    const QList<MediaSupport::MissingPart> missing = MediaSupport::missingFor(contents.container, contents.codecs);
    if (!missing.isEmpty()) {
        QStringList parts;
        QStringList packages;
        for (const MediaSupport::MissingPart &part : missing) {
            parts << (part.codec.isEmpty()
                    ? QStringLiteral("%1 格式的读取组件").arg(MediaCodecs::containerName(part.container))
                    : QStringLiteral("%1的解码器").arg(MediaCodecs::codecName(part.codec)));
            // Several codecs can come from one package, which is then named once.
            if (!packages.contains(part.package))
                packages << part.package;
        }
        // Both values go in with a single arg call, so a percent sign inside the first is not
        // taken for a place marker.
        return QStringLiteral("无法播放此文件：缺少 %1。\n请安装 %2。")
            .arg(parts.join(QStringLiteral("、")), packages.join(QStringLiteral("、")));
    }
    // The player's own reason is in English and names the pipeline, not the file: it is left out.
    switch (QMediaPlayer::Error(error)) {
    case QMediaPlayer::ResourceError:
        return QStringLiteral("无法播放此文件：文件无法读取或已损坏。");
    case QMediaPlayer::AccessDeniedError:
        return QStringLiteral("无法播放此文件：没有读取权限。");
    case QMediaPlayer::NetworkError:
        return QStringLiteral("无法播放此文件：读取时出错。");
    case QMediaPlayer::FormatError:
        return QStringLiteral("无法播放此文件：不支持此文件的格式，或缺少对应的解码器。");
    default:
        return QStringLiteral("无法播放此文件。");
    }
}

void MediaPane::updateAudioText()
{
    if (m_audioPath.isEmpty())
        return;
    QStringList lines;
    lines << QStringLiteral("音频：") + NameDisplay::shown(PathParts::nameOf(m_audioPath));
    if (m_player && m_player->duration() > 0)
        lines << QStringLiteral("时长：") + clock(m_player->duration());
    if (m_player) {
        const QMediaMetaData tags = m_player->metaData();
        struct Tag
        {
            QMediaMetaData::Key key;
            const char *label;
        };
        for (const Tag &tag :
            { Tag { QMediaMetaData::Title, "标题：" }, Tag { QMediaMetaData::ContributingArtist, "艺术家：" },
                Tag { QMediaMetaData::AlbumArtist, "专辑艺术家：" }, Tag { QMediaMetaData::AlbumTitle, "专辑：" } }) {
            const QVariant value = tags.value(tag.key);
            const QString text = value.typeId() == QMetaType::QStringList
                ? value.toStringList().join(QStringLiteral("、"))
                : value.toString();
            if (!text.trimmed().isEmpty())
                lines << QString::fromUtf8(tag.label) + text.trimmed();
        }
    }
    m_audioLabel->setText(lines.join(QLatin1Char('\n')));
}

void MediaPane::showPicture(const QString &path)
{
    clear();
    m_pages->setCurrentWidget(m_picturePage);
    const int generation = ++m_generation;
    m_pictureCaption->setText(QStringLiteral("正在读取图片……"));
    m_picturePath = path;
    // A page shown for the first time is laid out only when its layout request is
    // handled; until then it has a made-up size, and the picture would be decoded for that.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    decodePicture(generation);
}

// The frames are shrunk to the pane as it is now; the caption gives the canvas, not a frame.
void MediaPane::playAnimation(const QSize &canvas)
{
    const QSize box = m_picture->size().expandedTo(QSize(64, 64)) * m_picture->devicePixelRatioF();
    m_animation = new AnimationPlayer(m_picturePath, box, this);
    m_pictureFullSize = canvas;
    if (canvas.isValid())
        m_pictureCaption->setText(QStringLiteral("%1 × %2 像素，动画").arg(canvas.width()).arg(canvas.height()));
    connect(m_animation, &AnimationPlayer::frameShown, this, [this](const QImage &frame) {
        QImage image = frame;
        image.setDevicePixelRatio(m_picture->devicePixelRatioF());
        m_picture->setImage(image);
    });
    connect(m_animation, &AnimationPlayer::failed, this, &MediaPane::showMessage);
}

void MediaPane::stopDecode()
{
    // Asks the worker to stop without waiting for it. The worker shares ownership of the flag, so
    // letting go of it here does not pull it away.
    if (m_decodeStop)
        m_decodeStop->store(true);
    m_decodeStop.reset();
}

void MediaPane::decodePicture(int generation)
{
    stopDecode();
    PictureDecoder::raiseAllocationLimit();
    const QSize box = (m_picture->size().expandedTo(QSize(64, 64)) * m_picture->devicePixelRatioF());
    const QString path = m_picturePath;
    const Decoder decoder = m_decoder ? m_decoder : Decoder([](const QString &p, const QSize &b, const auto &stop) {
        return PictureDecoder::decode(p, b, stop);
    });
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_decodeStop = stop;
    // Held while queued and running, so the close sequence stops the decode and waits for it.
    auto ticket = std::make_shared<Workers::Ticket>([stop] { stop->store(true); });
    QPointer<MediaPane> self(this);
    pictureThreads().start([self, path, box, generation, decoder, stop, ticket] {
        DecodedPicture decoded = decoder(path, box, [stop] { return stop->load(); });
        if (decoded.stopped || stop->load())
            return;
        postCall(qApp, [self, generation, decoded = std::move(decoded)] {
            if (!self || self->m_generation != generation)
                return; // another file is shown by now
            if (decoded.animated) {
                if (!self->m_animation)
                    self->playAnimation(decoded.fullSize);
                return;
            }
            if (decoded.image.isNull()) {
                if (self->m_picture->image().isNull()) // a larger decode that failed keeps the smaller one
                    self->showMessage(decoded.error);
                return;
            }
            QImage image = decoded.image;
            image.setDevicePixelRatio(self->m_picture->devicePixelRatioF());
            self->m_picture->setImage(image);
            self->m_pictureFullSize = decoded.fullSize;
            self->m_pictureCaption->setText(
                QStringLiteral("%1 × %2 像素").arg(decoded.fullSize.width()).arg(decoded.fullSize.height()));
            // The pane may have been laid out anew while this decode ran.
            self->redecodeIfRoomier();
        });
    });
}

// A picture decoded shrunk to a smaller pane is decoded again for the larger one.
void MediaPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    redecodeIfRoomier();
}

void MediaPane::redecodeIfRoomier()
{
    const QImage &shown = m_picture->image();
    if (m_animation || m_picturePath.isEmpty() || shown.isNull())
        return;
    const QSize now = shown.deviceIndependentSize().toSize();
    const bool shrunk = m_pictureFullSize.width() > now.width() + 1 || m_pictureFullSize.height() > now.height() + 1;
    const bool roomier = m_picture->width() > now.width() + 1 && m_picture->height() > now.height() + 1;
    if (shrunk && roomier)
        m_redecode->start();
}

// While an animation plays this is its latest frame.
QImage MediaPane::picture() const
{
    return m_picture->image();
}

QString MediaPane::pictureCaption() const
{
    return m_pictureCaption->text();
}

QString MediaPane::audioText() const
{
    return m_audioLabel->text();
}

// The text outlives the page: clear does not empty it, so isShowingMessage tells whether it is in
// view.
QString MediaPane::message() const
{
    return m_message->text();
}

bool MediaPane::isShowingMessage() const
{
    return m_pages->currentWidget() == m_message;
}

void MediaPane::showPlayer(const QString &path)
{
    clear();
    m_audioPath = path;
    updateAudioText();
    m_video->setVisible(false);
    m_audioLabel->setVisible(true);
    m_tracker->setVisible(m_showTracker);
    m_pages->setCurrentWidget(m_playerPage);
    ensurePlayer();
    auto source = std::make_shared<PlayerSource>(path);
    m_player->play(source->url(), m_loop ? QMediaPlayer::Infinite : QMediaPlayer::Once, source);
    m_loadWatch->start();
    if (m_player->isReady())
        readPlayerContents();
}

// Only switches the page. Playback, pending work and the generation stay as they are, so a caller
// that wants those ended must do so itself.
void MediaPane::showMessage(const QString &text)
{
    m_message->setText(text);
    m_pages->setCurrentWidget(m_message);
}

void MediaPane::clear()
{
    // No stop first: the player's stop seeks back to the start, and some demuxers take without
    // end to seek a file they cannot index. Dropping the source ends playback without a seek.
    if (m_player && !m_player->source().isEmpty())
        m_player->play(QUrl(), QMediaPlayer::Once);
    delete m_animation;
    m_animation = nullptr;
    ++m_generation;
    stopDecode();
    m_redecode->stop();
    m_loadWatch->stop();
    m_picturePath.clear();
    m_pictureFullSize = QSize();
    m_audioPath.clear();
    m_playerContents.reset();
    m_playerError.reset();
    m_pictureCaption->clear();
    m_picture->setImage(QImage());
    m_video->setImage(QImage());
    m_tracker->setValue(0);
    m_time->clear();
    m_pages->setCurrentWidget(m_picturePage);
}

void MediaPane::setShowControls(bool show)
{
    m_controls->setVisible(show);
}

void MediaPane::setShowTracker(bool show)
{
    // Remembered as well as applied, as showPlayer sets the slider's visibility again for each
    // file.
    m_showTracker = show;
    m_tracker->setVisible(show);
}

void MediaPane::updatePlayButton()
{
    // Without a player this counts as not playing, which gives the button its first label in the
    // constructor.
    const bool playing = m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
    m_playButton->setText(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
    m_playButton->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

void MediaPane::updateTime()
{
    if (m_player)
        m_time->setText(clock(m_player->position()) + QStringLiteral(" / ") + clock(m_player->duration()));
}
