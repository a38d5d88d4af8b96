/*
 * Runs queued tasks on threads that are created only on demand. start() queues a task, then wakes
 * an idle worker or, below the limit, adds a thread; each worker loops in work(), taking tasks
 * from the front and sleeping when there are none. One mutex guards the queue, the thread lists
 * and the counters, and it is released while a task runs.
 */
#include "core/system/WorkerPool.h"

#include <algorithm>

WorkerPool::WorkerPool(int maxThreads, std::chrono::milliseconds idle)
    : m_maxThreads(std::max(1, maxThreads))
    , m_idle(idle)
{
}

WorkerPool::~WorkerPool()
{
    waitForDone();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        threads.swap(m_threads);
    }
    // The lock is given up before this point because a worker must retake the mutex to leave its
    // wait; joining under it would never end.
    m_wakeWorker.notify_all();
    for (std::thread &t : threads)
        t.join();
}

void WorkerPool::start(std::function<void()> task)
{
    std::lock_guard lock(m_mutex);
    m_tasks.push_back(std::move(task));
    // Threads that ended for want of work are joined here, where no task waits on them.
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        if (std::find(m_ended.begin(), m_ended.end(), it->get_id()) != m_ended.end()) {
            m_ended.erase(std::find(m_ended.begin(), m_ended.end(), it->get_id()));
            it->join(); // it has left its loop and holds no lock
            it = m_threads.erase(it);
        } else {
            ++it;
        }
    }
    // A thread that ended counts towards the limit until it is joined, so the loop above has to
    // come first to make room.
    if (m_idleThreads > 0)
        m_wakeWorker.notify_one();
    else if (int(m_threads.size()) < m_maxThreads)
        m_threads.emplace_back(&WorkerPool::work, this);
}

bool WorkerPool::waitForDone(int ms)
{
    std::unique_lock lock(m_mutex);
    auto idle = [&] { return m_tasks.empty() && m_running == 0; };
    if (ms < 0) {
        m_done.wait(lock, idle);
        return true;
    }
    return m_done.wait_for(lock, std::chrono::milliseconds(ms), idle);
}

void WorkerPool::work()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_tasks.empty()) {
            if (m_stopping)
                return;
            ++m_idleThreads;
            bool gotWork = true;
            // The longest duration is kept away from wait_for, where adding it to the current time
            // would overflow.
            if (m_idle == std::chrono::milliseconds::max())
                m_wakeWorker.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
            else
                gotWork = m_wakeWorker.wait_for(lock, m_idle, [&] { return m_stopping || !m_tasks.empty(); });
            --m_idleThreads;
            if (!gotWork) {
                m_ended.push_back(std::this_thread::get_id());
                return;
            }
            continue;
        }
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        // Counted before the lock goes, or waitForDone() could see an empty queue and nothing
        // running while this task is about to start.
        ++m_running;
        lock.unlock();
        task();
        task = nullptr; // what the task held goes on this thread too
        lock.lock();
        --m_running;
        if (m_tasks.empty() && m_running == 0)
            m_done.notify_all();
    }
}
