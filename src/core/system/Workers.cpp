#include "core/system/Workers.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace Workers {

namespace {

// A registered thread stays alive at least until it has finished: its deleteLater follows finished.
struct Worker
{
    QThread *thread; // or null for a ticket
    quint64 ticket;
    std::function<void()> stop;
};

std::mutex g_mutex;
std::condition_variable g_changed; // a worker left the list
std::vector<Worker> g_workers; // guarded by g_mutex
quint64 g_nextTicket = 0; // guarded by g_mutex
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> g_atStop; // user-interface thread only
std::atomic<bool> g_stopping { false };

void forget(QThread *thread, quint64 ticket)
{
    {
        std::lock_guard lock(g_mutex);
        std::erase_if(g_workers, [&](const Worker &w) { return thread ? w.thread == thread : w.ticket == ticket; });
    }
    g_changed.notify_all();
}

void ensurePostRoutine();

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

namespace {

void ensurePostRoutine()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication::instance())
            qAddPostRoutine(stopAtApplicationEnd);
    });
}

} // namespace

void track(QThread *thread, std::function<void()> stop)
{
    ensurePostRoutine();
    // Direct: runs on the worker's own thread as it ends, before its deleteLater is handled.
    QObject::connect(
        thread, &QThread::finished, thread, [thread] { forget(thread, 0); }, Qt::DirectConnection);
    // A worker started while the program closes is told at once.
    if (g_stopping.load() && stop)
        stop();
    std::lock_guard lock(g_mutex);
    g_workers.push_back({ thread, 0, std::move(stop) });
}

Ticket::Ticket(std::function<void()> stop)
{
    ensurePostRoutine();
    if (g_stopping.load() && stop)
        stop();
    std::lock_guard lock(g_mutex);
    m_id = ++g_nextTicket;
    g_workers.push_back({ nullptr, m_id, std::move(stop) });
}

Ticket::~Ticket()
{
    forget(nullptr, m_id);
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
        {
            std::unique_lock lock(g_mutex);
            if (g_workers.empty())
                break;
            if (!withEvents) {
                g_changed.wait_for(lock, std::chrono::milliseconds(20));
                continue;
            }
        }
        // Questions and reports a worker waits on are answered by this thread's events.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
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
