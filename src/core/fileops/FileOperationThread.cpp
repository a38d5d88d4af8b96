/*
 * Runs one file operation on a worker thread and reports its outcome by a signal. start() connects
 * the callback and the self-deletion before the thread begins. run() first waits for a queue place
 * when it copies or moves, then runs the job, gives the place back, records the steps for undo and
 * emits the result.
 */
#include "core/fileops/FileOperationThread.h"

#include "core/fileops/FileOperation.h"
#include "core/fileops/OperationQueue.h"
#include "core/fileops/UndoStack.h"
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
    auto *thread = new FileOperationThread(kind, paths, destination);
    // Without a context the thread object itself is the receiver, so done runs in the thread that
    // called start().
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
    // Copies and moves take turns on the devices they write to.
    std::unique_ptr<OperationQueue::Place> place;
    if (m_kind == FileOperationKind::Copy || m_kind == FileOperationKind::Move) {
        QStringList paths { m_destination };
        // A move also removes items from where they were, so the source devices count as used too.
        if (m_kind == FileOperationKind::Move)
            paths += m_paths;
        place = OperationQueue::instance().enter(
            operationLabel(m_kind, int(m_paths.size()), m_destination), OperationQueue::devicesOf(paths));
        if (!place->admitted()) {
            emit operationFinished(false);
            return;
        }
    }
    auto prompts = FileOperationPrompts::create(m_kind);
    FileOperationJob job(m_kind, m_paths, m_destination, *prompts);
    const bool ok = job.run();
    prompts.reset();
    // Given back before the undo record is made, so the next operation on these devices need not
    // wait for it.
    place.reset();
    // Recorded whatever ok says: a failed or cancelled run may still have done some steps.
    UndoStack::recordOperation(m_kind, job.steps());
    emit operationFinished(ok);
}
