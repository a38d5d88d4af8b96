#pragma once

#include "core/system/PostedCall.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

// How long the window thread keeps a caller waiting: a thread of its own posts a call to it every
// 5 ms and keeps the longest time until the call runs. What it measures goes into reports and
// benchmarks, never into a timed assertion (these machines are shared and noisy). While paused
// (the test itself holds the thread, running a tool) nothing is measured.
class WindowPing
{
public:
    WindowPing()
        : m_thread([this] { run(); })
    {
    }
    ~WindowPing()
    {
        m_stop = true;
        m_thread.join();
    }
    WindowPing(const WindowPing &) = delete;
    WindowPing &operator=(const WindowPing &) = delete;

    int longestMs() const { return int(m_longestUs.load() / 1000); }
    void pause()
    {
        m_active = false;
        ++m_pauses;
    }
    void resume() { m_active = true; }

private:
    void run()
    {
        using Clock = std::chrono::steady_clock;
        while (!m_stop) {
            if (!m_active) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            auto answered = std::make_shared<std::atomic_bool>(false);
            const int pauses = m_pauses;
            const auto sent = Clock::now();
            postCall(qApp, [answered] { *answered = true; });
            while (!*answered && !m_stop)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            if (*answered && pauses == m_pauses) {
                const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent).count();
                m_longestUs = std::max<long long>(m_longestUs.load(), waited);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::atomic_bool m_stop { false };
    std::atomic_bool m_active { true };
    std::atomic<int> m_pauses { 0 };
    std::atomic<long long> m_longestUs { 0 };
    std::thread m_thread;
};
