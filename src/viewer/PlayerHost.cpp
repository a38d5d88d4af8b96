/*
 * Plays sound and video on a thread of its own and mirrors the player's state on the window
 * thread. Commands travel through post to the Backend, which creates the QMediaPlayer when first
 * needed; state changes come back through report, and video frames through the Link both sides
 * share. play raises a generation number, and reports or frames that arrive with an older one are
 * dropped. The Link is held by both sides and by calls under way, so a late call finds a null host
 * instead of a dangling one. Ending goes through ender, whether the application closes or the host
 * is destroyed first.
 */
#include "viewer/PlayerHost.h"
#include "core/system/PostedCall.h"

#include "core/system/Workers.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>
#include <mutex>

// What the player's thread reports to.
struct PlayerHost::Link
{
    QPointer<PlayerHost> host; // window thread only
    bool ended = false; // window thread only: the player is gone or going
    std::mutex mutex;
    QImage frame; // the newest frame not yet taken, under mutex
    int frameGeneration = 0; // under mutex
    bool framePosted = false; // under mutex
};

// The player itself, living on the player's thread with everything it makes: the framework's
// pipeline and its message watch run in that thread's own event loop.
class PlayerHost::Backend : public QObject
{
public:
    explicit Backend(std::shared_ptr<Link> link)
        : m_link(std::move(link))
    {
    }
    // Deleted here and not left to the QObject parent, which would get to it only after the
    // members are gone: m_kept has to outlast the player, and m_link must still be there for
    // anything it signals while ending.
    ~Backend() override { delete m_player; }

    void play(int generation, const QUrl &source, QMediaPlayer::Loops loops, std::shared_ptr<const void> kept)
    {
        // Set before the player is touched, so what setSource and play set off is reported under
        // the new number.
        m_generation = generation;
        // Clearing before anything was played must not start the framework.
        if (!m_player && source.isEmpty())
            return;
        ensurePlayer();
        m_player->setLoops(loops);
        m_player->setSource(source);
        // The player holds the new source now, and nothing of the one before.
        m_kept = std::move(kept);
        // An empty source ends here: setSource has unloaded the one before, and there is nothing
        // to start.
        if (!source.isEmpty())
            m_player->play();
    }
    QMediaPlayer *player()
    {
        ensurePlayer();
        return m_player;
    }

private:
    // The framework starts only when sound or video is first played.
    void ensurePlayer()
    {
        if (m_player)
            return;
        // Made here and not in the constructor, which runs on the window thread: these objects
        // belong to the thread that creates them.
        m_player = new QMediaPlayer(this);
        m_audio = new QAudioOutput(this);
        m_player->setAudioOutput(m_audio);
        m_sink = new QVideoSink(this);
        m_player->setVideoSink(m_sink);
        connect(m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) { postFrame(frame); });
        // The handlers below copy the value into the call they report. On the window thread the
        // host's field is set before the signal goes out, so a slot that asks the host already
        // gets the new value.
        connect(m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            report([state](PlayerHost &host) {
                host.m_state = state;
                emit host.playbackStateChanged(state);
            });
        });
        connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            report([status](PlayerHost &host) {
                host.m_status = status;
                emit host.mediaStatusChanged(status);
            });
        });
        connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
            report([duration](PlayerHost &host) {
                host.m_duration = duration;
                emit host.durationChanged(duration);
            });
        });
        connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
            report([position](PlayerHost &host) {
                host.m_position = position;
                emit host.positionChanged(position);
            });
        });
        connect(m_player, &QMediaPlayer::hasVideoChanged, this, [this](bool video) {
            report([video](PlayerHost &host) {
                host.m_hasVideo = video;
                emit host.hasVideoChanged(video);
            });
        });
        connect(m_player, &QMediaPlayer::metaDataChanged, this, [this] {
            // The tags are fetched here, on the player's thread, and travel as a copy; the window
            // thread does not touch the player.
            report([tags = m_player->metaData()](PlayerHost &host) {
                host.m_metaData = tags;
                emit host.metaDataChanged();
            });
        });
        connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &) {
            if (error != QMediaPlayer::NoError)
                report([error](PlayerHost &host) { emit host.errorOccurred(error); });
        });
        // Not sent through report: that the player exists holds for any source, so this must
        // arrive even when the window has moved on.
        postCall(qApp, [link = m_link] {
            if (PlayerHost *host = link->host.data()) {
                host->m_ready = true;
                emit host->ready();
            }
        });
    }

    // Runs on the window thread, unless the window has moved on to another source meanwhile.
    void report(std::function<void(PlayerHost &)> f)
    {
        // The number is captured now and compared on arrival: a duration reported for source 3 is
        // dropped when the window is already at 4.
        postCall(qApp, [link = m_link, generation = m_generation, f = std::move(f)] {
            PlayerHost *host = link->host.data();
            if (host && host->m_generation == generation)
                f(*host);
        });
    }

    void postFrame(const QVideoFrame &frame)
    {
        // Converted before the lock is taken, so that takeFrame never makes the window thread wait
        // for it.
        QImage image = frame.toImage();
        std::lock_guard lock(m_link->mutex);
        m_link->frame = std::move(image);
        m_link->frameGeneration = m_generation;
        // The call already on its way will pick up this newer frame. A busy window thread thus
        // skips frames instead of piling them up.
        if (m_link->framePosted)
            return;
        m_link->framePosted = true;
        postCall(qApp, [link = m_link] {
            if (PlayerHost *host = link->host.data())
                host->takeFrame();
        });
    }

    std::shared_ptr<Link> m_link;
    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoSink *m_sink = nullptr;
    int m_generation = 0; // of the source played last
    std::shared_ptr<const void> m_kept; // what the source played last names; let go after the player
};

std::function<void()> PlayerHost::ender(const std::shared_ptr<Link> &link, QObject *backend, QThread *thread)
{
    // Used twice, by Workers at close and by the destructor; whichever comes first sets ended, and
    // the other then leaves the deleted backend alone. The closure holds the link but no
    // PlayerHost, so it works without one.
    return [link, backend, thread] {
        if (link->ended)
            return;
        link->ended = true;
        // The player has to be deleted on the thread it lives on, and before quit, while that
        // thread's event loop still runs.
        postCall(backend, [backend, thread] {
            delete backend;
            thread->quit();
        });
    };
}

PlayerHost::PlayerHost(QObject *parent)
    : QObject(parent)
    , m_link(std::make_shared<Link>())
{
    m_link->host = this;
    // Without a parent, because the thread may outlive this host while the player ends; it deletes
    // itself once finished.
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("MediaPlayer"));
    m_backend = new Backend(m_link);
    m_backend->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    // At close the player ends with every other worker, even while this window lives on.
    Workers::track(m_thread, ender(m_link, m_backend, m_thread));
    m_thread->start();
}

PlayerHost::~PlayerHost()
{
    // Does not wait for the player to end. Calls still coming from its thread find link->host null
    // and do nothing.
    ender(m_link, m_backend, m_thread)();
}

void PlayerHost::post(std::function<void(Backend &)> f)
{
    // Once ended is set the backend may be deleted at any moment, so its pointer must not be used
    // any more.
    if (m_link->ended)
        return;
    // The call captures the backend and not this, since the host may be gone when it runs.
    Backend *backend = m_backend;
    postCall(backend, [backend, f = std::move(f)] { f(*backend); });
}

void PlayerHost::play(const QUrl &source, QMediaPlayer::Loops loops, std::shared_ptr<const void> kept)
{
    // Raised first, so reports of the old source still under way no longer match when they arrive.
    const int generation = ++m_generation;
    m_source = source;
    // Needs m_source set already: it picks the status by whether the source is empty.
    resetState();
    // kept travels inside the call, so what the source names stays alive even if the caller lets
    // go of it before the player's thread gets here.
    post([generation, source, loops, kept = std::move(kept)](
             Backend &backend) mutable { backend.play(generation, source, loops, std::move(kept)); });
}

void PlayerHost::resume()
{
    // Without a source the command is dropped, here and in the two methods below: player() would
    // otherwise start the framework for nothing.
    if (!m_source.isEmpty())
        post([](Backend &backend) { backend.player()->play(); });
}

void PlayerHost::pause()
{
    if (!m_source.isEmpty())
        post([](Backend &backend) { backend.player()->pause(); });
}

void PlayerHost::setPosition(qint64 milliseconds)
{
    // m_position is left alone; it follows when the player reports the new position.
    if (!m_source.isEmpty())
        post([milliseconds](Backend &backend) { backend.player()->setPosition(milliseconds); });
}

void PlayerHost::takeFrame()
{
    QImage frame;
    int generation = 0;
    {
        std::lock_guard lock(m_link->mutex);
        // Cleared under the same lock that takes the frame: a frame stored after this posts a call
        // of its own, so none is left lying.
        m_link->framePosted = false;
        frame = std::move(m_link->frame);
        m_link->frame = QImage();
        generation = m_link->frameGeneration;
    }
    // Emitted outside the lock, so a slow slot does not hold up postFrame on the player's thread.
    if (generation == m_generation && !frame.isNull())
        emit frameChanged(frame);
}

// A new source starts from nothing at once, whatever the player is still busy with.
void PlayerHost::resetState()
{
    // Does not wait for the player to say that it is loading. Below, a signal goes out only for a
    // value that really changes: a source replaced while still at position 0 emits no
    // positionChanged.
    const QMediaPlayer::MediaStatus status = m_source.isEmpty() ? QMediaPlayer::NoMedia : QMediaPlayer::LoadingMedia;
    if (m_state != QMediaPlayer::StoppedState) {
        m_state = QMediaPlayer::StoppedState;
        emit playbackStateChanged(m_state);
    }
    if (m_status != status) {
        m_status = status;
        emit mediaStatusChanged(m_status);
    }
    if (m_duration != 0) {
        m_duration = 0;
        emit durationChanged(0);
    }
    if (m_position != 0) {
        m_position = 0;
        emit positionChanged(0);
    }
    if (m_hasVideo) {
        m_hasVideo = false;
        emit hasVideoChanged(false);
    }
    if (!m_metaData.isEmpty()) {
        m_metaData.clear();
        emit metaDataChanged();
    }
}
