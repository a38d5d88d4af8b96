/*
 * Keeps a queue of paths that a few workers drain one file at a time, posting each image back to
 * the service. want() replaces the queue and starts workers up to the limit; drain() takes files
 * until none is left. Both meet in State under its mutex. Workers share ownership of State, so one
 * still busy when the service is destroyed has valid data and finds the receiver cleared.
 */
#include "viewer/ThumbnailService.h"
#include "core/system/PostedCall.h"

#include "core/system/WorkerPool.h"
#include "core/system/WorkerThreads.h"
#include "core/system/Workers.h"
#include "viewer/PictureDecoder.h"
#include "viewer/ThumbnailLookup.h"
#include "viewer/ThumbnailMaker.h"

#include <QSet>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

namespace {

// A few threads: decoding is memory-bound and the list's own readers need processors too.
WorkerPool &pool()
{
    // A quarter of the processors, held between 2 and 4: 4 processors give 2, 12 give 3, 32 give
    // 4. The constructor computes maxWorkers by the same formula.
    static WorkerPool threads(std::clamp(QThread::idealThreadCount() / 4, 2, 4), std::chrono::seconds(30));
    return threads;
}

// Shared by the worker and the running list. stop is atomic because the lookup polls it without
// the mutex.
struct Job
{
    QString path;
    std::atomic_bool stop { false };
};

} // namespace

struct ThumbnailService::State
{
    std::mutex mutex;
    ThumbnailService *receiver = nullptr; // cleared, under the mutex, as the service goes
    quint64 wish = 0;
    QSize box;
    std::deque<QString> pending;
    std::vector<std::shared_ptr<Job>> running;
    // Turns started or about to start: raised in want() before the pool is called, lowered in the
    // same locked section that finds the queue empty, so want() never counts on a worker that is
    // leaving.
    int workers = 0;
    int maxWorkers = 1;

    // One worker's turn: files of the wish until none is left.
    static void drain(const std::shared_ptr<State> &state);
};

void ThumbnailService::State::drain(const std::shared_ptr<State> &state)
{
    WorkerThreads::lowerPriority();
    std::shared_ptr<Job> job;
    // Close stops the files being made; the workers then find nothing left.
    Workers::Ticket ticket([weak = std::weak_ptr<State>(state)] {
        if (const auto s = weak.lock()) {
            const std::lock_guard lock(s->mutex);
            s->pending.clear();
            for (const auto &j : s->running)
                j->stop = true;
        }
    });
    for (;;) {
        quint64 wish = 0;
        QSize box;
        {
            // The finished job leaves and the next one enters under one lock, so busy() cannot
            // drop to zero in between while files still wait.
            const std::lock_guard lock(state->mutex);
            if (job)
                state->running.erase(std::find(state->running.begin(), state->running.end(), job));
            if (state->pending.empty() || !state->receiver) {
                --state->workers;
                return;
            }
            job = std::make_shared<Job>();
            job->path = std::move(state->pending.front());
            state->pending.pop_front();
            state->running.push_back(job);
            wish = state->wish;
            box = state->box;
        }
        const ThumbnailLookup::Found found = ThumbnailLookup::find(job->path, box, [&job] { return job->stop.load(); });
        // A stopped job posts nothing; the next pass takes it off the running list.
        if (found.origin == ThumbnailLookup::Origin::Stopped || job->stop)
            continue;
        // Held while posting: the destructor clears receiver under the same mutex, so the service
        // cannot go between the test and the post.
        const std::lock_guard lock(state->mutex);
        if (ThumbnailService *receiver = state->receiver) {
            postCall(receiver,
                [receiver, wish, path = job->path, image = found.image] { emit receiver->ready(wish, path, image); });
        }
    }
}

ThumbnailService::ThumbnailService(QObject *parent)
    : ThumbnailProvider(parent)
    , m_state(std::make_shared<State>())
{
    // The decoder's limit is a setting of the process, set here on the window's thread.
    PictureDecoder::raiseAllocationLimit();
    m_state->receiver = this;
    m_state->maxWorkers = std::clamp(QThread::idealThreadCount() / 4, 2, 4);
}

ThumbnailService::~ThumbnailService()
{
    // Does not wait for the workers; each finds the receiver cleared at its next lock and ends.
    const std::lock_guard lock(m_state->mutex);
    m_state->receiver = nullptr;
    m_state->pending.clear();
    for (const auto &job : m_state->running)
        job->stop = true;
}

bool ThumbnailService::handles(const QString &fileName) const
{
    return ThumbnailMaker::kindOf(fileName) != ThumbnailMaker::Kind::None;
}

void ThumbnailService::want(quint64 wish, const std::vector<QString> &paths, QSize box)
{
    int start = 0;
    {
        const std::lock_guard lock(m_state->mutex);
        // Compared before the old values are overwritten. A new number or box stops every running
        // job, and a path still wanted is queued again to be made for the new wish.
        const bool sameWish = wish == m_state->wish && box == m_state->box;
        m_state->wish = wish;
        m_state->box = box;
        m_state->pending.clear();
        QSet<QString> wanted;
        wanted.reserve(qsizetype(paths.size()));
        for (const QString &path : paths)
            wanted.insert(path);
        QSet<QString> beingMade;
        for (const auto &job : m_state->running) {
            // What is half made for this wish is finished; the rest stops at its next read.
            if (!sameWish || !wanted.contains(job->path))
                job->stop = true;
            else
                beingMade.insert(job->path);
        }
        for (const QString &path : paths) {
            if (!beingMade.contains(path))
                m_state->pending.push_back(path);
        }
        // With 10 files waiting, a limit of 4 and 3 workers busy, one more starts; they share the
        // queue.
        start = std::min(int(m_state->pending.size()), m_state->maxWorkers - m_state->workers);
        m_state->workers += std::max(0, start);
    }
    for (int i = 0; i < start; ++i)
        pool().start([state = m_state] { State::drain(state); });
}

int ThumbnailService::busy() const
{
    const std::lock_guard lock(m_state->mutex);
    return int(m_state->pending.size() + m_state->running.size());
}
