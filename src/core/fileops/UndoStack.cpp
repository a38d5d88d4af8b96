/*
 * Keeps two lists of file actions, m_undo and m_redo, each with its newest entry last. start()
 * takes the last entry off one list and runs it on a worker thread. The result is posted back to
 * apply(), which returns the steps still open to the same list and puts the finished ones on the
 * other. m_busy is set from start() to apply(), so a second undo or redo is refused meanwhile.
 */
#include "core/fileops/UndoStack.h"
#include "core/system/PostedCall.h"

#include "core/fileops/OperationQueue.h"
#include "core/namespace/PathParts.h"
#include "core/system/Workers.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

UndoStack &UndoStack::instance()
{
    // The first call may come from a worker through record(), so the object is moved to the
    // application's thread. It is never deleted, which lets workers keep a plain pointer to it.
    static UndoStack *stack = [] {
        auto *s = new UndoStack;
        if (QCoreApplication::instance())
            s->moveToThread(QCoreApplication::instance()->thread());
        return s;
    }();
    return *stack;
}

void UndoStack::record(UndoAction action)
{
    if (action.steps.empty())
        return;
    UndoStack *stack = &instance();
    // m_enabled and the lists are touched only inside the posted call, not on the reporting
    // thread.
    postCall(stack, [stack, action = std::move(action)]() mutable {
        if (stack->m_enabled)
            stack->push(std::move(action));
    });
}

void UndoStack::recordOperation(FileOperationKind kind, const std::vector<FileOperationStep> &steps)
{
    if (std::optional<UndoAction> action = undoActionFor(kind, steps))
        record(std::move(*action));
}

void UndoStack::push(UndoAction action)
{
    if (action.steps.empty())
        return;
    m_undo.push_back(std::move(action));
    m_redo.clear();
    emit changed();
}

void UndoStack::clear()
{
    m_undo.clear();
    m_redo.clear();
    emit changed();
}

QString UndoStack::undoCaption() const
{
    return nextUndo() ? undoText(*nextUndo()) : QStringLiteral("撤销");
}

QString UndoStack::redoCaption() const
{
    return nextRedo() ? redoText(*nextRedo()) : QStringLiteral("重做");
}

bool UndoStack::undo()
{
    return start(true);
}

bool UndoStack::redo()
{
    return start(false);
}

bool UndoStack::start(bool undo)
{
    std::vector<UndoAction> &from = undo ? m_undo : m_redo;
    if (m_busy || from.empty())
        return false;
    UndoAction action = std::move(from.back());
    from.pop_back();
    m_busy = true;
    emit changed();

    QThread *worker = QThread::create([this, undo, action = std::move(action)] {
        // Moves back and copies again write to their devices: they wait their turn there.
        std::unique_ptr<OperationQueue::Place> place;
        // Undoing a copy only sends it to the Trash, so it takes no place in the queue; redoing it
        // does.
        const bool writes = action.kind == UndoKind::Move || (!undo && action.kind == UndoKind::Copy);
        if (writes) {
            QStringList paths;
            // Both parent folders count: an undo writes to the source's side, a redo to the
            // target's.
            for (const FileOperationStep &s : action.steps)
                paths << PathParts::parentOf(s.source) << PathParts::parentOf(s.target);
            place = OperationQueue::instance().enter(
                undo ? undoText(action) : redoText(action), OperationQueue::devicesOf(paths));
        }
        UndoResult result;
        if (place && !place->admitted()) {
            // Nothing was touched, so handing back all steps restores the whole entry.
            result.left = action.steps;
            result.cancelled = true;
        } else {
            result = undo ? undoAction(action) : redoAction(action);
        }
        place.reset();
        postCall(this, [this, undo, kind = action.kind, result = std::move(result)]() mutable {
            apply(undo, kind, std::move(result));
        });
    });
    worker->setObjectName(QStringLiteral("UndoThread"));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    Workers::track(worker, {});
    worker->start();
    return true;
}

void UndoStack::apply(bool undo, UndoKind kind, UndoResult result)
{
    // An undo of five moves cancelled after three leaves an entry of two in m_undo and adds one of
    // three to m_redo. Busy ends before the signals, so a slot may start the next undo at once.
    m_busy = false;
    std::vector<UndoAction> &from = undo ? m_undo : m_redo;
    std::vector<UndoAction> &to = undo ? m_redo : m_undo;
    // What is still to be done stays where it was; what was done can be done the other way now.
    if (!result.left.empty())
        from.push_back({ kind, std::move(result.left) });
    if (!result.done.empty())
        to.push_back({ kind, std::move(result.done) });
    emit changed();
    emit finished();
}
