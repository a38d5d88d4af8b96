#pragma once

#include "core/fileops/UndoJob.h"

#include <QObject>
#include <vector>

// The steps the user took with files while the program runs, newest last, and the steps taken
// back, to be done again. Finished operations report here from their workers; an undo or a redo
// runs on a worker of its own, one at a time. User-interface thread, except record().
class UndoStack final : public QObject
{
    Q_OBJECT
public:
    static UndoStack &instance();

    // Off until a window that offers undo turns it on, so other programs keep nothing.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool isEnabled() const { return m_enabled; }

    // What a finished operation did, from any thread: one entry, unless it did nothing.
    static void record(UndoAction action);
    // The same for an engine run of the given kind (undoActionFor).
    static void recordOperation(FileOperationKind kind, const std::vector<FileOperationStep> &steps);

    // A new step of the user's; the steps taken back can no longer be done again.
    void push(UndoAction action);
    void clear();

    const UndoAction *nextUndo() const { return m_undo.empty() ? nullptr : &m_undo.back(); }
    const UndoAction *nextRedo() const { return m_redo.empty() ? nullptr : &m_redo.back(); }
    // "撤销 复制 3 项", or "撤销" when there is nothing to take back.
    QString undoCaption() const;
    QString redoCaption() const;
    // An undo or redo is running.
    bool busy() const { return m_busy; }

    // Starts taking the newest step back; false when there is none or one is running.
    bool undo();
    bool redo();

signals:
    void changed();
    // An undo or redo has ended (the list is up to date).
    void finished();

private:
    UndoStack() = default;
    bool start(bool undo);
    void apply(bool undo, UndoKind kind, UndoResult result);

    std::vector<UndoAction> m_undo;
    std::vector<UndoAction> m_redo;
    bool m_busy = false;
    bool m_enabled = false;
};
