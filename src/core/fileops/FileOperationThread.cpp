#include "core/fileops/FileOperationThread.h"

#include "core/fileops/FileOperation.h"
#include "core/fileops/OperationQueue.h"
#include "core/fileops/UndoStack.h"
#include "core/namespace/FileName.h"
#include "core/system/Workers.h"

FileOperationThread::FileOperationThread(FileOperationKind kind, const QStringList &paths, const QString &destination)
    : m_kind(kind)
    , m_paths(paths)
    , m_destination(destination)
{
    setObjectName(QStringLiteral("FileOperationThread"));
}

FileOperationThread *FileOperationThread::start(FileOperationKind kind, const QStringList &paths,
    const QString &destination, QObject *context, std::function<void(bool success)> done)
{
    return started(new FileOperationThread(kind, paths, destination), context, std::move(done));
}

FileOperationThread *FileOperationThread::start(FileOperationKind kind, NativePathSource paths,
    const QString &destination, QObject *context, std::function<void(bool success)> done)
{
    auto *thread = new FileOperationThread(kind, {}, destination);
    thread->m_source = std::move(paths);
    return started(thread, context, std::move(done));
}

FileOperationThread *FileOperationThread::started(
    FileOperationThread *thread, QObject *context, std::function<void(bool)> done)
{
    if (done)
        connect(thread, &FileOperationThread::operationFinished, context ? context : thread, std::move(done));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // A stop needs nothing of its own: every operation's cancel check also asks Workers.
    Workers::track(thread, {});
    thread->QThread::start();
    return thread;
}

void FileOperationThread::run()
{
    const bool queued = m_kind == FileOperationKind::Copy || m_kind == FileOperationKind::Move;
    std::unique_ptr<FileOperationPrompts> early;
    if (m_source.make) {
        // Said before the paths are made: a million of them take a moment. (Copies and moves
        // make their windows once they hold their place in the queue, which needs the paths.)
        if (!queued) {
            early = FileOperationPrompts::create(m_kind);
            FileOperationProgress preparing;
            preparing.kind = m_kind;
            preparing.itemsTotal = m_source.count;
            early->preparing(preparing);
        }
        const NativePathList made = std::exchange(m_source, {}).make();
        m_paths.reserve(made.size());
        for (qsizetype i = 0; i < made.size(); ++i)
            m_paths.append(FileName::decode(made.at(i)));
    }
    // Copies and moves take turns on the devices they write to.
    std::unique_ptr<OperationQueue::Place> place;
    if (queued) {
        QStringList paths { m_destination };
        if (m_kind == FileOperationKind::Move)
            paths += m_paths;
        place = OperationQueue::instance().enter(
            operationLabel(m_kind, int(m_paths.size()), m_destination), OperationQueue::devicesOf(paths));
        if (!place->admitted()) {
            emit operationFinished(false);
            return;
        }
    }
    auto prompts = early ? std::move(early) : FileOperationPrompts::create(m_kind);
    FileOperationJob job(m_kind, m_paths, m_destination, *prompts);
    const bool ok = job.run();
    prompts.reset();
    place.reset();
    // A million paths are freed here, not with this object on the window's thread.
    QStringList().swap(m_paths);
    UndoStack::recordOperation(m_kind, job.steps());
    emit operationFinished(ok);
}
