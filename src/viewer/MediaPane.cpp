#include "viewer/MediaPane.h"

#include <QAudioOutput>
#include <QBuffer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMediaPlayer>
#include <QMovie>
#include <QPainter>
#include <QSlider>
#include <QStackedLayout>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>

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
        painter.fillRect(rect(), palette().brush(backgroundRole()));
        if (m_image.isNull())
            return;
        QSize size = m_image.size();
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

QString clock(qint64 ms)
{
    const qint64 seconds = ms / 1000;
    return QString::asprintf("%02lld:%02lld", seconds / 60, seconds % 60);
}

} // namespace

MediaPane::MediaPane(QWidget *parent) : QWidget(parent)
{
    m_pages = new QStackedLayout(this);
    m_picture = new PictureView(this);
    m_pages->addWidget(m_picture);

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

    connect(m_playButton, &QToolButton::clicked, this, [this] {
        if (!m_player)
            return;
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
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
    if (m_player)
        m_player->stop();
}

// The player and its back end start only when sound or video is first shown.
void MediaPane::ensurePlayer()
{
    if (m_player)
        return;
    m_player = new QMediaPlayer(this);
    m_audio = new QAudioOutput(this);
    m_player->setAudioOutput(m_audio);
    m_sink = new QVideoSink(this);
    m_player->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        m_video->setImage(frame.toImage());
    });
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &MediaPane::updatePlayButton);
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
        m_tracker->setRange(0, int(std::min<qint64>(duration, INT_MAX)));
        updateTime();
    });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
        if (!m_tracker->isSliderDown())
            m_tracker->setValue(int(std::min<qint64>(position, INT_MAX)));
        updateTime();
    });
    connect(m_player, &QMediaPlayer::hasVideoChanged, this, [this](bool video) {
        m_video->setVisible(video);
        m_audioLabel->setVisible(!video);
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &reason) {
        showMessage(QStringLiteral("无法播放此文件。\n") + reason);
    });
}

bool MediaPane::showPicture(const uchar *data, qint64 size)
{
    clear();
    m_buffer = new QBuffer(this);
    m_buffer->setData(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    m_buffer->open(QIODevice::ReadOnly);
    QImageReader reader(m_buffer);
    const bool animated = reader.supportsAnimation() && reader.imageCount() != 1;
    m_buffer->seek(0);
    if (animated) {
        m_movie = new QMovie(m_buffer, QByteArray(), this);
        if (m_movie->isValid()) {
            connect(m_movie, &QMovie::frameChanged, this, [this] { m_picture->setImage(m_movie->currentImage()); });
            m_movie->start();
            m_pages->setCurrentWidget(m_picture);
            return true;
        }
        delete m_movie;
        m_movie = nullptr;
        m_buffer->seek(0);
    }
    QImageReader still(m_buffer);
    still.setAutoTransform(true);
    const QImage image = still.read();
    if (image.isNull())
        return false;
    m_picture->setImage(image);
    m_pages->setCurrentWidget(m_picture);
    return true;
}

void MediaPane::showPlayer(const QString &path)
{
    clear();
    m_audioLabel->setText(QStringLiteral("音频：") + QFileInfo(path).fileName());
    m_video->setVisible(false);
    m_audioLabel->setVisible(true);
    m_tracker->setVisible(m_showTracker);
    m_pages->setCurrentWidget(m_playerPage);
    ensurePlayer();
    m_player->setLoops(m_loop ? QMediaPlayer::Infinite : QMediaPlayer::Once);
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
}

void MediaPane::showMessage(const QString &text)
{
    m_message->setText(text);
    m_pages->setCurrentWidget(m_message);
}

void MediaPane::clear()
{
    if (m_player) {
        m_player->stop();
        m_player->setSource(QUrl());
    }
    if (m_movie) {
        m_movie->stop();
        delete m_movie;
        m_movie = nullptr;
    }
    delete m_buffer;
    m_buffer = nullptr;
    m_picture->setImage(QImage());
    m_video->setImage(QImage());
    m_tracker->setValue(0);
    m_time->clear();
    m_pages->setCurrentWidget(m_picture);
}

void MediaPane::setShowControls(bool show)
{
    m_controls->setVisible(show);
}

void MediaPane::setShowTracker(bool show)
{
    m_showTracker = show;
    m_tracker->setVisible(show);
}

void MediaPane::updatePlayButton()
{
    const bool playing = m_player && m_player->playbackState() == QMediaPlayer::PlayingState;
    m_playButton->setText(playing ? QStringLiteral("暂停") : QStringLiteral("播放"));
    m_playButton->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

void MediaPane::updateTime()
{
    if (m_player)
        m_time->setText(clock(m_player->position()) + QStringLiteral(" / ") + clock(m_player->duration()));
}
