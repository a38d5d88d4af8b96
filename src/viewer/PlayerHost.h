#pragma once

#include <QImage>
#include <QMediaMetaData>
#include <QMediaPlayer>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>

class QThread;

// Sound and video playback on a thread of its own. The media framework changes a pipeline's
// state synchronously: leaving a file that failed waits a whole second for a state that never
// comes, leaving a film that plays waits for its decoders to stop. None of that runs on the
// window thread: the calls here are queued to the player in order, and what it reports comes
// back here, where the window reads the player's state as last reported. Reports of a file
// that is no longer the source are dropped.
class PlayerHost : public QObject
{
    Q_OBJECT
public:
    explicit PlayerHost(QObject *parent = nullptr);
    // The player ends on its own thread; nothing here waits for it.
    ~PlayerHost() override;

    // Plays the file, once or for ever; an empty source ends what plays. kept lives until the
    // player has let go of the source (what the source names, see PlayerSource).
    void play(const QUrl &source, QMediaPlayer::Loops loops, std::shared_ptr<const void> kept = {});
    void resume();
    void pause();
    void setPosition(qint64 milliseconds);

    // Whether the media framework has been set up by the player: what it has installed can be asked.
    bool isReady() const { return m_ready; }
    QUrl source() const { return m_source; }
    QMediaPlayer::PlaybackState playbackState() const { return m_state; }
    QMediaPlayer::MediaStatus mediaStatus() const { return m_status; }
    qint64 position() const { return m_position; }
    qint64 duration() const { return m_duration; }
    bool hasVideo() const { return m_hasVideo; }
    QMediaMetaData metaData() const { return m_metaData; }

signals:
    void ready();
    void playbackStateChanged(QMediaPlayer::PlaybackState state);
    void mediaStatusChanged(QMediaPlayer::MediaStatus status);
    void durationChanged(qint64 duration);
    void positionChanged(qint64 position);
    void hasVideoChanged(bool video);
    void metaDataChanged();
    void errorOccurred(QMediaPlayer::Error error);
    // A video frame, made into a picture on the player's side; frames the window has not taken
    // yet are replaced by newer ones rather than queued.
    void frameChanged(const QImage &frame);

private:
    class Backend;
    struct Link;
    friend class Backend;

    // Runs f with the player on its thread.
    void post(std::function<void(Backend &)> f);
    void takeFrame();
    // Ends the player on its own thread, then the thread; once only.
    static std::function<void()> ender(const std::shared_ptr<Link> &link, QObject *backend, QThread *thread);
    void resetState();

    std::shared_ptr<Link> m_link;
    QThread *m_thread = nullptr;
    Backend *m_backend = nullptr; // lives on m_thread; reached only through post()
    int m_generation = 0; // of the source the window shows
    QUrl m_source;
    QMediaPlayer::PlaybackState m_state = QMediaPlayer::StoppedState;
    QMediaPlayer::MediaStatus m_status = QMediaPlayer::NoMedia;
    qint64 m_position = 0;
    qint64 m_duration = 0;
    bool m_hasVideo = false;
    QMediaMetaData m_metaData;
    bool m_ready = false;
};
