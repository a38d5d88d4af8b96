#include "core/WorkerThreads.h"

#include <QThread>
#include <algorithm>

namespace WorkerThreads {

// Both are destroyed at exit, which waits for what still runs on them.
QThreadPool &readers()
{
    static QThreadPool pool;
    static const bool once = [] {
        pool.setMaxThreadCount(4); // a new folder while up to three left ones still wind down
        pool.setExpiryTimeout(-1);
        return true;
    }();
    Q_UNUSED(once);
    return pool;
}

QThreadPool &helpers()
{
    static QThreadPool pool;
    static const bool once = [] {
        pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
        return true;
    }();
    Q_UNUSED(once);
    return pool;
}

} // namespace WorkerThreads
