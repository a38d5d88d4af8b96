#pragma once

#include <condition_variable>
#include <mutex>

// A counting semaphore on the standard mutex: the thread sanitizer sees its hand-overs,
// which it cannot see inside the Qt build the programs run on.
class Semaphore
{
public:
    void release(int n = 1)
    {
        {
            std::lock_guard lock(m_mutex);
            m_count += n;
        }
        m_changed.notify_all();
    }
    void acquire(int n = 1)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_count >= n; });
        m_count -= n;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};
