#include "core/Workers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <mutex>
#include <vector>

namespace Workers {

namespace {

// A registered thread stays alive at least until it has finished: its deleteLater follows finished.
struct Worker
{
    QThread *thread;
    std::function<void()> stop;
};

std::mutex g_mutex;
std::vector<Worker> g_workers; // guarded by g_mutex
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> g_atStop; // user-interface thread only
std::atomic<bool> g_stopping { false };

void forget(QThread *thread)
{
    std::lock_guard lock(g_mutex);
    std::erase_if(g_workers, [thread](const Worker &w) { return w.thread == thread; });
}

bool g_handleEvents = true;

// The last line of defence when a program forgets to call stopAll(): the application object
// is going away, so nothing a worker reports to may still be there, and no event may be
// delivered any more. Workers never wait for the user-interface thread once stopping() is set.
void stopAtApplicationEnd()
{
    g_handleEvents = false;
    stopAll();
    g_handleEvents = true;
}

} // namespace

void track(QThread *thread, std::function<void()> stop)
{
    static const bool routine = [] {
        qAddPostRoutine(stopAtApplicationEnd);
        return true;
    }();
    Q_UNUSED(routine);
    // Direct: runs on the worker's own thread as it ends, before its deleteLater is handled.
    QObject::connect(thread, &QThread::finished, thread, [thread] { forget(thread); }, Qt::DirectConnection);
    // A worker started while the program closes is told at once.
    if (g_stopping.load() && stop)
        stop();
    std::lock_guard lock(g_mutex);
    g_workers.push_back({ thread, std::move(stop) });
}

void stopAll()
{
    if (g_stopping.exchange(true))
        return;
    std::vector<Worker> workers;
    {
        std::lock_guard lock(g_mutex);
        workers = g_workers;
    }
    for (Worker &w : workers) {
        if (w.stop)
            w.stop();
    }
    auto atStop = std::move(g_atStop);
    g_atStop.clear();
    for (auto &[context, f] : atStop) {
        if (context)
            f();
    }
    const bool withEvents
        = g_handleEvents && QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
    while (true) {
        QThread *next = nullptr;
        {
            std::lock_guard lock(g_mutex);
            if (g_workers.empty())
                break;
            next = g_workers.front().thread;
        }
        if (withEvents) {
            // Questions and reports a worker waits on are answered by this thread's events.
            QEventLoop loop;
            QObject::connect(next, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            next->wait(20);
        }
    }
    // Finished workers free themselves; at the very end that has to happen now.
    if (QCoreApplication::instance() && QThread::currentThread() == qApp->thread())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_stopping = false;
}

void atStop(QObject *context, std::function<void()> f)
{
    std::erase_if(g_atStop, [](const auto &entry) { return entry.first.isNull(); });
    g_atStop.emplace_back(context, std::move(f));
}

bool stopping()
{
    return g_stopping.load();
}

int running()
{
    std::lock_guard lock(g_mutex);
    return int(g_workers.size());
}

} // namespace Workers
