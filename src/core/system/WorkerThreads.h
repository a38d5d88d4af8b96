#pragma once

#include "core/system/Semaphore.h"

#include "core/system/WorkerPool.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <type_traits>

// The threads that read folders for the file list, those that help them (stat, sort
// keys) and those that free what a folder left behind. They run below the window's
// thread in priority: under a busy processor the window still gets its share first.
namespace WorkerThreads {

// Readers stay alive between folders, so that the rows of every folder are made by
// the same few threads, in the same few heaps of the C library, which keep what was
// freed for the next folder instead of growing a heap for each thread that came and went.
WorkerPool &readers();
WorkerPool &helpers();
// The threads that help a name search, which the user waits for as they type: not
// lowered in priority, and taken by nothing else, so none is busy when a keystroke comes.
WorkerPool &searchers();

// Puts the calling thread below the window's in priority, for the rest of its life.
void lowerPriority();

// The identity files are opened with: a task on a pool thread opens them as the thread
// that gave it would have.
struct FileIdentity
{
    unsigned user = 0;
    unsigned group = 0;
    static FileIdentity current();
    void apply() const;
};

// Destroys object on a helper: a large one (a million rows' marks, a clipboard's worth of
// formats) would otherwise hold the window while it is freed.
template <typename T> void freeLater(T &&object)
{
    helpers().start([doomed = std::make_shared<std::decay_t<T>>(std::forward<T>(object))]() mutable {
        lowerPriority();
        doomed.reset();
    });
}

// Runs task(0) .. task(count - 1) at once: on the helpers, and on the calling thread,
// which takes task 0. Helpers never wait for one another, so this cannot stall.
template <typename Task> void runTogether(std::size_t count, const Task &task)
{
    Semaphore done;
    const FileIdentity identity = FileIdentity::current();
    for (std::size_t i = 1; i < count; ++i)
        helpers().start([&task, &done, identity, i] {
            lowerPriority();
            identity.apply();
            task(i);
            done.release();
        });
    if (count > 0)
        task(0);
    if (count > 1)
        done.acquire(int(count - 1));
}

// Runs task(0) .. task(count - 1), each once, on the calling thread and on up to helpers
// threads of pool, whichever come free meanwhile: one that begins after every task is
// taken does nothing, so this never waits for a busy pool. Tasks are taken in order;
// between two of its own the calling thread calls between().
template <typename Task, typename Between>
void shareOut(WorkerPool &pool, std::size_t count, std::size_t helpers, const Task &task, const Between &between)
{
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable idle;
        std::size_t next = 0;
        int busy = 0; // helpers between taking their first task and their last
        bool closed = false;
        const Task *task = nullptr;
        std::size_t count = 0;
        // The next task, or count when none is left; the caller holds the lock.
        std::size_t take() { return next < count ? next++ : count; }
    };
    auto shared = std::make_shared<Shared>();
    shared->task = &task;
    shared->count = count;
    for (std::size_t h = 0; h < helpers && h + 1 < count; ++h)
        pool.start([shared] {
            std::unique_lock lock(shared->mutex);
            if (shared->closed || shared->next >= shared->count)
                return;
            ++shared->busy;
            for (std::size_t i = shared->take(); i < shared->count; i = shared->take()) {
                lock.unlock();
                (*shared->task)(i);
                lock.lock();
            }
            if (--shared->busy == 0)
                shared->idle.notify_all();
        });
    std::unique_lock lock(shared->mutex);
    for (std::size_t i = shared->take(); i < count; i = shared->take()) {
        lock.unlock();
        task(i);
        between();
        lock.lock();
    }
    // What the helpers still run was taken already; none takes more, nor touches task after.
    shared->closed = true;
    shared->idle.wait(lock, [&] { return shared->busy == 0; });
}

} // namespace WorkerThreads
