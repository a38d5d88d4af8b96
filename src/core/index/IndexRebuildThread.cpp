#include "core/index/IndexRebuildThread.h"
#include "core/system/PageMemory.h"

#include "core/index/IndexFormat.h"
#include "core/index/IndexWriter.h"
#include "core/settings/AppPaths.h"
#include "core/system/Workers.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QSet>
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace {
std::mutex g_runMutex; // held by the run that writes
std::atomic<int> g_waiting { 0 };
std::atomic<int> g_active { 0 };
std::atomic_bool g_stop { false };

// The walks on their volumes, each with its own stop, and the volumes held for an unmount.
// Never freed: a walk of a server that stopped answering may still end after the program's statics.
std::mutex &g_walkMutex = *new std::mutex;
std::multimap<QString, std::atomic_bool *> &g_walks = *new std::multimap<QString, std::atomic_bool *>;
QSet<QString> &g_held = *new QSet<QString>;

// One walk of a volume, registered while it runs: a close or a hold of its volume stops it.
class VolumeWalk
{
public:
    explicit VolumeWalk(const QString &mountPoint)
        : m_mountPoint(mountPoint)
    {
        std::lock_guard lock(g_walkMutex);
        m_stop = g_stop.load() || g_held.contains(mountPoint);
        m_entry = g_walks.emplace(mountPoint, &m_stop);
    }
    ~VolumeWalk()
    {
        std::lock_guard lock(g_walkMutex);
        g_walks.erase(m_entry);
    }
    VolumeWalk(const VolumeWalk &) = delete;
    VolumeWalk &operator=(const VolumeWalk &) = delete;
    const std::atomic_bool *stop() const { return &m_stop; }
    bool held() const
    {
        std::lock_guard lock(g_walkMutex);
        return g_held.contains(m_mountPoint);
    }

private:
    QString m_mountPoint;
    std::atomic_bool m_stop { false };
    std::multimap<QString, std::atomic_bool *>::iterator m_entry;
};

bool walking(const QString &mountPoint)
{
    std::lock_guard lock(g_walkMutex);
    return g_walks.count(mountPoint) > 0;
}

void stopWalks()
{
    std::lock_guard lock(g_walkMutex);
    for (auto &walk : g_walks)
        *walk.second = true;
}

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

void IndexRebuildThread::holdVolume(const QString &mountPoint)
{
    std::lock_guard lock(g_walkMutex);
    g_held.insert(mountPoint);
    auto [first, last] = g_walks.equal_range(mountPoint);
    for (auto it = first; it != last; ++it)
        *it->second = true;
}

void IndexRebuildThread::releaseVolume(const QString &mountPoint)
{
    std::lock_guard lock(g_walkMutex);
    g_held.remove(mountPoint);
}

bool IndexRebuildThread::isWalking(const QString &mountPoint)
{
    return walking(mountPoint);
}

void IndexRebuildThread::stopAllRuns(int timeoutMs)
{
    g_stop = true;
    stopWalks();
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
    for (const Volume &volume : m_volumes()) {
        if (m_scope == Scope::RemovableVolumes && !volume.removable)
            continue;
        if (volume.network) {
            startNetworkWalk(volume, folder);
            continue;
        }
        // Written to its file as the walk goes, not held whole first: the index of a large
        // volume is tens of megabytes, which the program would otherwise hold twice at start.
        IndexFileWriter file(IndexFilePath(folder, volume.mountPoint));
        VolumeWalk walk(volume.mountPoint);
        options.stop = walk.stop();
        const FolderIndexResult result = WriteFolderIndex(
            volume.mountPoint, [&file](const char *data, qsizetype size) { file.write(data, size); }, options);
        // A volume held for an unmount keeps its last index; the other volumes are walked all the same.
        if (result.status == FolderIndexResult::Status::Stopped && walk.held())
            continue;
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

void IndexRebuildThread::startNetworkWalk(const Volume &volume, const QString &folder)
{
    // One walk per server at a time: the index file is never written by two walks at once.
    if (walking(volume.mountPoint) || g_stop)
        return;
    QPointer<IndexRebuildThread> run(this);
    // Not waited for at close, unlike every other worker: a walk inside a server that stopped
    // answering is held in the system and cannot be stopped, and must not keep the program from
    // ending. It holds only its own copies and the walk registry, which is never freed.
    std::thread([run, volume, folder, threads = m_walkerThreads] {
        VolumeWalk walk(volume.mountPoint);
        FolderIndexOptions options;
        options.threads = threads;
        options.stop = walk.stop();
        IndexFileWriter file(IndexFilePath(folder, volume.mountPoint));
        const FolderIndexResult result = WriteFolderIndex(
            volume.mountPoint, [&file](const char *data, qsizetype size) { file.write(data, size); }, options);
        if (result.status == FolderIndexResult::Status::Stopped || result.status == FolderIndexResult::Status::Missing
            || Workers::stopping())
            return;
        QString reason;
        const bool saved = file.commit(nullptr, &reason);
        if (Workers::stopping() || !QCoreApplication::instance())
            return;
        // The run that started the walk may have ended long ago: its signals are given only while it lives.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [run, mountPoint = volume.mountPoint, saved, reason] {
                if (!run)
                    return;
                if (saved)
                    emit run->volumeWritten(mountPoint);
                else
                    emit run->volumeFailed(mountPoint, reason);
            },
            Qt::QueuedConnection);
    }).detach();
}
