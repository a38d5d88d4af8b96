#pragma once

#include <QImage>
#include <QWidget>

class QLabel;
class QMediaPlayer;
class QAudioOutput;
class QMovie;
class QBuffer;
class QSlider;
class QStackedLayout;
class QToolButton;
class QVideoSink;

// Pictures (animated ones play) and sound or video with a play/pause button
// and a position slider.
class MediaPane : public QWidget
{
    Q_OBJECT
public:
    explicit MediaPane(QWidget *parent = nullptr);
    ~MediaPane() override;

    // The bytes are not owned and must outlive the picture.
    bool showPicture(const uchar *data, qint64 size);
    void showPlayer(const QString &path);
    void showMessage(const QString &text);
    void clear();

    void setShowControls(bool show);
    void setShowTracker(bool show);
    void setLoop(bool loop) { m_loop = loop; }

    bool isAnimated() const { return m_movie != nullptr; }
    // None until sound or video was first shown.
    QMediaPlayer *player() const { return m_player; }
    QToolButton *playButton() const { return m_playButton; }
    QSlider *tracker() const { return m_tracker; }

private:
    class PictureView;

    void ensurePlayer();
    void updatePlayButton();
    void updateTime();

    QStackedLayout *m_pages = nullptr;
    PictureView *m_picture = nullptr;
    QWidget *m_playerPage = nullptr;
    PictureView *m_video = nullptr;
    QVideoSink *m_sink = nullptr;
    QLabel *m_audioLabel = nullptr;
    QWidget *m_controls = nullptr;
    QToolButton *m_playButton = nullptr;
    QSlider *m_tracker = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_message = nullptr;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QMovie *m_movie = nullptr;
    QBuffer *m_buffer = nullptr;
    bool m_loop = false;
    bool m_showTracker = true;
};
