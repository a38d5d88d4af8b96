#include "core/system/WorkerThreads.h"

#include <QThread>
#include <algorithm>

namespace WorkerThreads {

// Both are destroyed at exit, which waits for what still runs on them.
WorkerPool &readers()
{
    // A new folder while up to three left ones still wind down.
    static WorkerPool pool(4);
    return pool;
}

WorkerPool &helpers()
{
    static WorkerPool pool(std::max(2, QThread::idealThreadCount()), std::chrono::seconds(30));
    return pool;
}

WorkerPool &searchers()
{
    static WorkerPool pool(std::clamp(QThread::idealThreadCount(), 2, 8) - 1, std::chrono::seconds(30));
    return pool;
}

} // namespace WorkerThreads
