#pragma once

#include "core/fileops/FileOperationPrompts.h"
#include "core/fileops/PathList.h"

#include <QStringList>
#include <QThread>
#include <functional>

// One copy, move, delete, erase or restore on a worker thread, wherever it is started (the
// main window, a context menu, vindle), so the window never waits for the file system. The
// operation's questions and progress use the process's prompts, which hand them to the
// user-interface thread. The thread frees itself when it ends; at close Workers stops it.
class FileOperationThread final : public QThread
{
    Q_OBJECT
public:
    // done(success) runs on context's thread after the operation, unless context is gone.
    static FileOperationThread *start(FileOperationKind kind, const QStringList &paths, const QString &destination,
        QObject *context = nullptr, std::function<void(bool success)> done = {});
    // The same for paths made on the worker (a selection of a million rows): the window only
    // hands over how to make them, and the operation's window shows it has started at once.
    static FileOperationThread *start(FileOperationKind kind, NativePathSource paths, const QString &destination,
        QObject *context = nullptr, std::function<void(bool success)> done = {});

signals:
    void operationFinished(bool success);

protected:
    void run() override;

private:
    FileOperationThread(FileOperationKind kind, const QStringList &paths, const QString &destination);
    static FileOperationThread *started(FileOperationThread *thread, QObject *context, std::function<void(bool)> done);

    const FileOperationKind m_kind;
    QStringList m_paths;
    NativePathSource m_source; // made into m_paths on the worker, when set
    const QString m_destination;
};
