#pragma once

#include "core/system/Semaphore.h"

#include "core/system/WorkerPool.h"

#include <cstddef>
#include <memory>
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

} // namespace WorkerThreads
