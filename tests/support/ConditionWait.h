#pragma once

#include <QDeadlineTimer>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// A wait for a condition on a thread without an event loop (a worker inside a test's
// callback): whoever may have changed what the condition reads calls notify(), and the
// waiter looks again. The condition is read without the wait's lock, so it may take locks
// of its own that a notifier holds.
class ConditionWait
{
public:
    void notify()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_serial;
        }
        m_changed.notify_all();
    }

    // False when the deadline passes with the condition still false.
    bool waitFor(const std::function<bool()> &condition, int ms)
    {
        QDeadlineTimer deadline(ms);
        for (;;) {
            std::uint64_t seen;
            {
                std::lock_guard lock(m_mutex);
                seen = m_serial;
            }
            if (condition())
                return true;
            std::unique_lock lock(m_mutex);
            if (!m_changed.wait_for(
                    lock, std::chrono::milliseconds(deadline.remainingTime()), [&] { return m_serial != seen; }))
                return condition();
        }
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::uint64_t m_serial = 0;
};
