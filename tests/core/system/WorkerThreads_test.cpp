#include "core/system/Semaphore.h"
#include "core/system/WorkerThreads.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

// shareOut runs every task once and returns once all have run, calling between() on the
// calling thread; with every thread of the pool busy it runs them all itself and returns at
// once, and the helper that begins later touches nothing of a call that has returned.
TEST(WorkerThreads, ShareOutRunsEachTaskOnceAndNeverWaitsForABusyPool)
{
    {
        WorkerPool pool(4);
        std::vector<std::atomic<int>> runs(300);
        std::atomic<bool> elsewhere { false };
        const std::thread::id caller = std::this_thread::get_id();
        int between = 0;
        WorkerThreads::shareOut(
            pool, runs.size(), 3,
            [&](std::size_t i) {
                ++runs[i];
                if (std::this_thread::get_id() != caller)
                    elsewhere = true;
                // Long enough that the helpers come while tasks are left.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            },
            [&] {
                EXPECT_EQ(std::this_thread::get_id(), caller);
                ++between;
            });
        for (std::size_t i = 0; i < runs.size(); ++i)
            EXPECT_EQ(runs[i].load(), 1) << i;
        EXPECT_TRUE(elsewhere.load()) << "helpers took a share";
        EXPECT_GT(between, 0);
    }
    {
        WorkerPool pool(1);
        Semaphore started;
        Semaphore release;
        pool.start([&] {
            started.release();
            release.acquire();
        });
        started.acquire();
        int ran = 0;
        {
            // Gone once shareOut returns: a helper that used it later would be caught.
            auto task = std::make_unique<std::function<void(std::size_t)>>([&](std::size_t) { ++ran; });
            WorkerThreads::shareOut(pool, 10, 1, *task, [] {});
        }
        EXPECT_EQ(ran, 10);
        release.release();
        EXPECT_TRUE(pool.waitForDone(10000));
        EXPECT_EQ(ran, 10);
    }
}
