#pragma once

#include "core/fileops/FileSystemOps.h"

#include <QString>
#include <functional>
#include <memory>

// Delete puts items into the Trash (items already in the Trash, or on a volume without one, are
// erased after their own question); Erase deletes for good; Restore puts Trash items back.
enum class FileOperationKind { Copy = 0, Move = 1, Delete = 2, Erase = 3, Restore = 4 };

// Where one file operation stands, for its progress window.
struct FileOperationProgress
{
    FileOperationKind kind = FileOperationKind::Copy;
    qint64 itemsDone = 0;
    qint64 itemsTotal = 0;
    qint64 bytesDone = 0;
    qint64 bytesTotal = 0;
    QString currentName;
    QString from; // folder of the current item
    QString to; // destination folder; empty for a delete
};

// The progress and the questions of one file operation. The engine calls it on the
// thread it runs on; the window implementation hands every call to the user-interface thread.
class FileOperationPrompts
{
public:
    enum class ConflictChoice { Replace, Skip, KeepBoth, Cancel };
    struct ConflictAnswer
    {
        ConflictChoice choice = ConflictChoice::Skip;
        bool applyToAll = false; // "对所有冲突执行此操作"
    };
    struct Conflict
    {
        QString source;
        QString target;
        FileSystemOps::Entry sourceEntry;
        FileSystemOps::Entry targetEntry;
        QString keepBothName; // the name "保留两者" would give
    };
    enum class ErrorChoice { Retry, Skip, Cancel };
    struct ErrorAnswer
    {
        ErrorAnswer(ErrorChoice c = ErrorChoice::Cancel, bool all = false)
            : choice(c)
            , applyToAll(all)
        {
        }
        ErrorChoice choice;
        bool applyToAll; // "对所有错误执行此操作": later errors get the same answer unasked
    };

    virtual ~FileOperationPrompts() = default;

    // A yes/no question (the delete questions); true for yes.
    virtual bool confirm(const QString &text) = 0;
    virtual ConflictAnswer askConflict(const Conflict &conflict) = 0;
    virtual ErrorAnswer askError(const QString &text) = 0;
    // A refusal or a report that needs no answer.
    virtual void message(const QString &text) = 0;

    // The operation has started and is finding out what it has to do (itemsDone of itemsTotal
    // looked at so far): a window may say so until the questions or the progress come.
    virtual void preparing(const FileOperationProgress &) { }
    virtual void planned(const FileOperationProgress &) { }
    // Called often (every item and every few megabytes); windows throttle their repaint.
    virtual void progress(const FileOperationProgress &) { }
    // Polled between items and chunks; may be called from the engine's thread.
    virtual bool cancelRequested() { return false; }
    virtual void finished(bool /*success*/) { }

    // Each operation gets its own prompts, so several pastes show several progress windows.
    using Factory = std::function<std::unique_ptr<FileOperationPrompts>(FileOperationKind)>;
    static std::unique_ptr<FileOperationPrompts> create(FileOperationKind kind);
    // An empty factory restores the silent one, which declines every question.
    static void setFactory(Factory factory);
};
