#include "viewer/AnimationPlayer.h"
#include "core/system/PostedCall.h"

#include "core/system/Workers.h"
#include "viewer/PictureDecoder.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Frames read ahead of the one shown.
constexpr size_t kAhead = 4;
// The first loop is kept whole when its frames, shrunk, take no more than this.
constexpr qint64 kKeepBytes = 64 * 1024 * 1024;

int showFor(int milliseconds)
{
    // A frame without a time of its own shows as long as browsers let it.
    return milliseconds <= 0 ? 100 : std::max(milliseconds, 10);
}

} // namespace

struct AnimationPlayer::Frame
{
    QImage image; // null: the end of a loop
    int milliseconds = 0;
    // At the end of the first loop: the window thread holds every frame, and the loops still to play.
    bool whole = false;
    int loopsLeft = 0; // -1 for ever
};

struct AnimationPlayer::Shared
{
    std::mutex mutex;
    std::condition_variable room;
    std::deque<Frame> frames; // read, not yet shown
    bool stop = false;
    bool finished = false; // the reader ended
    QString error; // why no frame could be read
    bool posted = false; // a call to take the frames is on its way to the window thread
    QPointer<AnimationPlayer> owner; // read on the window thread only
};

AnimationPlayer::AnimationPlayer(const QString &path, const QSize &box, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->owner = this;
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_due = true;
        showNext();
    });
    std::shared_ptr<Shared> shared = m_shared;
    // Held while the reader runs, so the close sequence stops it and waits for it.
    auto ticket = std::make_shared<Workers::Ticket>([shared] {
        std::lock_guard lock(shared->mutex);
        shared->stop = true;
        shared->room.notify_all();
    });
    std::thread([shared, path, box, ticket] { readLoops(shared, path, box); }).detach();
}

AnimationPlayer::~AnimationPlayer()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->stop = true;
    m_shared->room.notify_all();
}

void AnimationPlayer::takeFrames()
{
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->posted = false;
    }
    if (m_due)
        showNext();
}

void AnimationPlayer::showNext()
{
    if (!m_running)
        return;
    Frame frame;
    if (m_holdsAll) {
        if (m_replayAt == m_kept.size()) {
            if (m_loopsLeft == 0) {
                m_running = false;
                return;
            }
            if (m_loopsLeft > 0)
                --m_loopsLeft;
            m_replayAt = 0;
        }
        frame = m_kept[m_replayAt++];
    } else {
        for (;;) {
            std::unique_lock lock(m_shared->mutex);
            if (m_shared->frames.empty()) {
                // Shown as soon as it comes; at the end, the last frame stays.
                if (m_shared->finished) {
                    m_running = false;
                    const QString error = m_shared->error;
                    lock.unlock();
                    if (m_shown == 0)
                        emit failed(error.isEmpty() ? QStringLiteral("无法显示此图片：图片无法解码。") : error);
                }
                return;
            }
            frame = std::move(m_shared->frames.front());
            m_shared->frames.pop_front();
            m_shared->room.notify_all();
            lock.unlock();
            if (!frame.image.isNull())
                break;
            if (frame.whole) {
                m_holdsAll = true;
                m_loopsLeft = frame.loopsLeft;
                m_replayAt = m_kept.size();
                showNext();
                return;
            }
            // The first loop did not fit: from here on every loop is read from the file.
            m_keeping = false;
            m_kept.clear();
            m_kept.shrink_to_fit();
        }
        // Kept as long as the reader, summing the same frames, will find the loop small enough.
        if (m_keeping) {
            m_keptBytes += frame.image.sizeInBytes();
            m_keeping = m_keptBytes <= kKeepBytes;
            if (m_keeping)
                m_kept.push_back(frame);
            else
                m_kept.clear();
        }
    }
    ++m_shown;
    m_due = false;
    m_timer->start(showFor(frame.milliseconds));
    emit frameShown(frame.image);
}

void AnimationPlayer::readLoops(const std::shared_ptr<Shared> &shared, const QString &path, const QSize &box)
{
    const auto post = [&shared] {
        // Called with the mutex held.
        if (shared->posted)
            return;
        shared->posted = true;
        postCall(qApp, [shared] {
            if (AnimationPlayer *owner = shared->owner.data())
                owner->takeFrames();
        });
    };
    const PictureDecoder::StopCheck stopped = [&shared] {
        std::lock_guard lock(shared->mutex);
        return shared->stop;
    };
    int loops = 1;
    qint64 firstLoopBytes = 0;
    for (int loop = 0; loop < loops; ++loop) {
        const PictureDecoder::AnimationPass pass
            = PictureDecoder::readAnimation(path, box, stopped, [&](QImage image, int milliseconds) {
                  std::unique_lock lock(shared->mutex);
                  shared->room.wait(lock, [&] { return shared->stop || shared->frames.size() < kAhead; });
                  if (shared->stop)
                      return false;
                  if (loop == 0)
                      firstLoopBytes += image.sizeInBytes();
                  shared->frames.push_back({ std::move(image), milliseconds });
                  post();
                  return true;
              });
        std::lock_guard lock(shared->mutex);
        if (pass.stopped || shared->stop)
            return;
        if (pass.frames == 0) {
            if (loop == 0)
                shared->error = pass.error;
            break;
        }
        if (loop == 0)
            loops = pass.loopCount < 0 ? INT_MAX : pass.loopCount + 1;
        Frame end;
        // The window thread kept the first loop whole: it plays the rest from there.
        end.whole = loop == 0 && firstLoopBytes <= kKeepBytes;
        end.loopsLeft = loops == INT_MAX ? -1 : loops - 1;
        shared->frames.push_back(end);
        post();
        if (end.whole)
            break;
    }
    std::lock_guard lock(shared->mutex);
    shared->finished = true;
    post();
}
