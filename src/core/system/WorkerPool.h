#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads that take tasks in the order they were given, up to a number at once. A thread
// that has waited longer than its idle time for a task ends; with none it lives on.
// Built on the standard thread and mutex, so the thread sanitizer sees every hand-over
// of a task, which it cannot see inside Qt's pool in the Qt the programs run on.
class WorkerPool
{
public:
    explicit WorkerPool(int maxThreads, std::chrono::milliseconds idle = std::chrono::milliseconds::max());
    // Waits for the tasks given so far, then ends the threads.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    void start(std::function<void()> task);
    // Waits until no task is queued or running; false when ms passed first (ms < 0: no limit).
    bool waitForDone(int ms = -1);

private:
    void work();

    const int m_maxThreads;
    const std::chrono::milliseconds m_idle;
    std::mutex m_mutex;
    std::condition_variable m_wakeWorker;
    std::condition_variable m_done;
    std::deque<std::function<void()>> m_tasks;
    std::vector<std::thread> m_threads;
    std::vector<std::thread::id> m_ended; // threads that ended for want of work, to be joined
    int m_idleThreads = 0;
    int m_running = 0; // tasks being run
    bool m_stopping = false;
};
