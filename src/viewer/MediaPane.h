#pragma once

#include "viewer/MediaCodecs.h"
#include "viewer/PictureDecoder.h"

#include <QImage>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class AnimationPlayer;
class PlayerHost;
class QLabel;
class QSlider;
class QStackedLayout;
class QTimer;
class QToolButton;

// Pictures (animated ones play) and sound or video with a play/pause button
// and a position slider.
class MediaPane : public QWidget
{
    Q_OBJECT
public:
    explicit MediaPane(QWidget *parent = nullptr);
    ~MediaPane() override;

    // Pictures are read on workers, shrunk to the pane: a still once, an animation frame by frame
    // on a thread of its own. Neither reads a mapping: a file shortened while it is shown ends
    // the picture, not the program.
    void showPicture(const QString &path);
    void showPlayer(const QString &path);
    void showMessage(const QString &text);
    void clear();

    void setShowControls(bool show);
    void setShowTracker(bool show);
    void setLoop(bool loop) { m_loop = loop; }

    bool isAnimated() const { return m_animation != nullptr; }
    // The animation playing, or null.
    AnimationPlayer *animation() const { return m_animation; }
    // The still picture as shown, or null while it is decoded.
    QImage picture() const;
    // The line under a picture (its size) and the lines of the sound pane.
    QString pictureCaption() const;
    QString audioText() const;
    QString message() const;
    bool isShowingMessage() const;

    // A player error as the user reads it: what the framework lacks for what the file holds, when
    // something is known to be missing, else what kind of error it was.
    static QString playerErrorText(int error, const MediaCodecs::Contents &contents);
    // None until sound or video was first shown.
    PlayerHost *player() const { return m_player; }
    QToolButton *playButton() const { return m_playButton; }
    QSlider *tracker() const { return m_tracker; }

    // What decodes stills, on a worker; tests put one of their own here.
    using Decoder
        = std::function<DecodedPicture(const QString &path, const QSize &box, const PictureDecoder::StopCheck &stop)>;
    void setDecoder(Decoder decoder) { m_decoder = std::move(decoder); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    class PictureView;

    void ensurePlayer();
    void decodePicture(int generation);
    void playAnimation(const QSize &canvas);
    void explainPlayerError(int error);
    void readPlayerContents();
    // A decode of a picture that is no longer shown, or shown larger now, is told to stop.
    void stopDecode();
    void redecodeIfRoomier();
    void updateAudioText();
    void updatePlayButton();
    void updateTime();

    QStackedLayout *m_pages = nullptr;
    QWidget *m_picturePage = nullptr;
    PictureView *m_picture = nullptr;
    QLabel *m_pictureCaption = nullptr;
    QWidget *m_playerPage = nullptr;
    PictureView *m_video = nullptr;
    QLabel *m_audioLabel = nullptr;
    QWidget *m_controls = nullptr;
    QToolButton *m_playButton = nullptr;
    QSlider *m_tracker = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_message = nullptr;
    PlayerHost *m_player = nullptr;
    AnimationPlayer *m_animation = nullptr;
    QString m_audioPath;
    std::optional<MediaCodecs::Contents> m_playerContents; // of the file played, once read
    std::optional<int> m_playerError;
    QString m_picturePath;
    QSize m_pictureFullSize;
    QTimer *m_redecode = nullptr;
    QTimer *m_loadWatch = nullptr;
    Decoder m_decoder;
    std::shared_ptr<std::atomic<bool>> m_decodeStop; // of the decode running or queued last
    int m_generation = 0;
    bool m_loop = false;
    bool m_showTracker = true;
};
