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

struct Worker
{
    QPointer<QThread> thread;
    std::function<void()> stop;
};

std::mutex g_mutex;
std::vector<Worker> g_workers; // guarded by g_mutex
std::atomic<bool> g_stopping { false };

void forget(QThread *thread)
{
    std::lock_guard lock(g_mutex);
    std::erase_if(g_workers, [thread](const Worker &w) { return w.thread.isNull() || w.thread == thread; });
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
        if (w.stop && w.thread)
            w.stop();
    }
    const bool withEvents
        = g_handleEvents && QCoreApplication::instance() && QThread::currentThread() == qApp->thread();
    while (running() > 0) {
        QPointer<QThread> next;
        {
            std::lock_guard lock(g_mutex);
            for (const Worker &w : g_workers) {
                if (w.thread) {
                    next = w.thread;
                    break;
                }
            }
            if (!next) {
                g_workers.clear();
                break;
            }
        }
        if (withEvents) {
            // Questions and reports a worker waits on are answered by this thread's events.
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            next->wait(20);
        }
        if (next && next->isFinished())
            forget(next);
    }
    if (withEvents)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_stopping = false;
}

bool stopping()
{
    return g_stopping.load();
}

int running()
{
    std::lock_guard lock(g_mutex);
    int n = 0;
    for (const Worker &w : g_workers) {
        if (w.thread && !w.thread->isFinished())
            ++n;
    }
    return n;
}

} // namespace Workers
