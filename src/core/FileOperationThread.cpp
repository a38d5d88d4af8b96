/*
 * Runs one FileOperationJob on a thread of its own: start() connects the callback, registers the
 * thread with Workers and starts it, and the object deletes itself once the thread has finished.
 */
#include "core/FileOperationThread.h"

#include "core/FileOperation.h"
#include "core/Workers.h"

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
    // The context decides in which thread done runs, and once it is destroyed done is no longer
    // called.
    if (done)
        connect(thread, &FileOperationThread::operationFinished, context ? context : thread, std::move(done));
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // A stop needs nothing of its own: every operation's cancel check also asks Workers.
    Workers::track(thread, {});
    // Qualified because the static start() of this class hides the one of QThread.
    thread->QThread::start();
    return thread;
}

void FileOperationThread::run()
{
    auto prompts = FileOperationPrompts::create(m_kind);
    FileOperationJob job(m_kind, m_paths, m_destination, *prompts);
    const bool ok = job.run();
    // The prompts are gone before the result is announced; the job still refers to them and must
    // not be used after this.
    prompts.reset();
    emit operationFinished(ok);
}
