#include "core/index/IndexRebuildThread.h"
#include "core/system/PageMemory.h"

#include "core/index/IndexFormat.h"
#include "core/index/IndexWriter.h"
#include "core/settings/AppPaths.h"
#include "core/system/Workers.h"

#include <QDeadlineTimer>
#include <atomic>
#include <mutex>

namespace {
std::mutex g_runMutex; // held by the run that writes
std::atomic<int> g_waiting { 0 };
std::atomic<int> g_active { 0 };
std::atomic_bool g_stop { false };

bool stillThere(const std::vector<Volume> &now, const Volume &volume)
{
    for (const Volume &v : now) {
        if (v.mountPoint == volume.mountPoint && v.device == volume.device)
            return true;
    }
    return false;
}
} // namespace

IndexRebuildThread::IndexRebuildThread(Scope scope, QObject *parent)
    : QThread(parent)
    , m_scope(scope)
    , m_volumes([] { return VolumeList::current(); })
{
}

IndexRebuildThread *IndexRebuildThread::startRun(Scope scope, const QString &indexFolder)
{
    // A stop at the last close does not outlive it: a later window's runs work again.
    if (g_active.load() == 0 && !Workers::stopping())
        g_stop = false;
    // Counted from here, not from when it begins to run: a stop at close waits for it too.
    ++g_active;
    auto *thread = new IndexRebuildThread(scope);
    thread->m_counted = true;
    thread->setIndexFolder(indexFolder);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    Workers::track(thread, [] { g_stop = true; });
    thread->start(QThread::LowPriority);
    return thread;
}

void IndexRebuildThread::stopAllRuns(int timeoutMs)
{
    g_stop = true;
    QDeadlineTimer deadline(timeoutMs);
    while (g_active.load() > 0 && !deadline.hasExpired())
        QThread::msleep(5);
    // Runs started later (another window in the same process) work again.
    if (g_active.load() == 0)
        g_stop = false;
}

int IndexRebuildThread::waitingRuns()
{
    return g_waiting.load();
}

void IndexRebuildThread::run()
{
    if (!m_counted)
        ++g_active;
    struct Uncount
    {
        ~Uncount() { --g_active; }
    } uncount;
    std::unique_lock lock(g_runMutex, std::try_to_lock);
    if (!lock.owns_lock()) {
        int none = 0;
        if (!g_waiting.compare_exchange_strong(none, 1)) {
            emit runSkipped();
            return;
        }
        lock.lock();
        g_waiting = 0;
    }
    const bool complete = !g_stop && rebuild();
    // The walk's lines are freed by now, but they lie in the heaps of the walk's threads,
    // which keep them: tens of megabytes for a large volume, for as long as the program runs.
    PageMemory::giveBackFreeHeap();
    lock.unlock();
    emit runFinished(complete);
}

bool IndexRebuildThread::rebuild()
{
    const QString folder = m_indexFolder.isEmpty() ? AppPaths::indexFolder() : m_indexFolder;
    if (folder.isEmpty()) {
        emit writeFailed(QStringLiteral("无法创建索引文件夹。"));
        return false;
    }
    FolderIndexOptions options;
    options.threads = m_walkerThreads;
    options.stop = &g_stop;
    for (const Volume &volume : m_volumes()) {
        if (m_scope == Scope::RemovableVolumes && !volume.removable)
            continue;
        // Written to its file as the walk goes, not held whole first: the index of a large
        // volume is tens of megabytes, which the program would otherwise hold twice at start.
        IndexFileWriter file(IndexFilePath(folder, volume.mountPoint));
        const FolderIndexResult result = WriteFolderIndex(
            volume.mountPoint, [&file](const char *data, qsizetype size) { file.write(data, size); }, options);
        if (result.status == FolderIndexResult::Status::Stopped)
            return false;
        // A volume that went away during its walk keeps its last index; its partial one is dropped.
        if (result.status == FolderIndexResult::Status::Missing || !stillThere(m_volumes(), volume))
            continue;
        // A volume whose index cannot be written (a full or read-only folder) is
        // skipped: the other volumes are indexed all the same.
        QString reason;
        if (file.commit(nullptr, &reason))
            emit volumeWritten(volume.mountPoint);
        else
            emit volumeFailed(volume.mountPoint, reason);
    }
    return true;
}
