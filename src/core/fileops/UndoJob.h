#pragma once

#include "core/fileops/FileOperation.h"

#include <optional>
#include <vector>

// What the user did to files, as one entry of the undo list: the steps of one operation.
enum class UndoKind { Copy, Move, Rename, Trash, NewFolder, NewFile };

struct UndoAction
{
    UndoKind kind = UndoKind::Copy;
    std::vector<FileOperationStep> steps;
};

// The entry of the undo list for what an engine run of this kind did: copies, moves, moves to
// the Trash (what was deleted for good does not come back); none when there is nothing to undo.
std::optional<UndoAction> undoActionFor(FileOperationKind kind, std::vector<FileOperationStep> steps);

// The items an action names: its steps, without those that lie inside another step's item.
int itemCount(const UndoAction &action);
// "撤销 复制 3 项", "重做 重命名 1 项", "撤销 新建文件夹".
QString undoText(const UndoAction &action);
QString redoText(const UndoAction &action);

struct UndoResult
{
    // Undo: the steps taken back. Redo: the steps of what was done again (a new action).
    std::vector<FileOperationStep> done;
    // The steps that are still to be taken back (undo) or done again (redo): cancelled, failed
    // or not reached. Steps the user chose to leave alone, and those with nothing left to act
    // on, are in neither list.
    std::vector<FileOperationStep> left;
    bool cancelled = false;
};

using UndoPromptsFactory = std::function<std::unique_ptr<FileOperationPrompts>(FileOperationKind)>;

// Takes an action back, on the calling (worker) thread, as file operations with their own
// progress, cancel and accounting: copies go to the Trash, moved and renamed items go back,
// Trash items are restored, new items are removed while they are still empty. Nothing is ever
// overwritten. An item that changed since (a copy edited, a new folder filled) or whose old place
// is taken now is asked about first, once for all of them; declining leaves everything as it is.
UndoResult undoAction(const UndoAction &action, const UndoPromptsFactory &prompts = FileOperationPrompts::create);

// Does the steps of an undone action again: copies again, moves and renames again, into the
// Trash again, new items made again. A place that is taken now is asked about and left alone.
UndoResult redoAction(const UndoAction &action, const UndoPromptsFactory &prompts = FileOperationPrompts::create);
