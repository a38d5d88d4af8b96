#pragma once

#include "core/fileops/FileOperationPrompts.h"
#include "core/fileops/FileSystemOps.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

// Copies, moves or deletes (to the Trash) a path list on the calling thread, with the progress
// and questions of a FileOperationPrompts made for it. Kinds: 0 copy, 1 move, 2 delete, 3 erase,
// 4 restore (the paths of Trash items). True when every item was done; false after a refusal, an
// error, a skip of an error or a cancel.
bool FileOperation(const QString &pathList, const QString &destination, int kind);

// "复制文件", "移动文件", "删除文件", ...
QString fileOperationTitle(FileOperationKind kind);

// A name for name that is free in folder, as a file manager names a second copy: "abc.txt",
// then "abc (2).txt", "abc (3).txt", ...; folders and names without extension get " (n)" at the end.
QString freeName(const QString &folder, const QString &name);

// "复制 3 项到“USB”", "删除 2 项": an operation as a list of operations names it.
QString operationLabel(FileOperationKind kind, int items, const QString &destination);

// Lines for a message: the first few, one a line, then "…以及另外 N 项", so the message fits on a screen.
QString linesForMessage(const QStringList &lines, int shown = 10);
// The same of paths, each as the file list shows it (NameDisplay): every message that lists
// paths lists them so.
QString pathsForMessage(const QStringList &paths, int shown = 10);

// One thing an operation did to one item, kept so that it can be taken back.
struct FileOperationStep
{
    enum class What {
        Copied, // a new item at target, copied from source, which stays
        Moved, // the item that was at source is at target now
        MadeFolder, // a folder made at target for a move that left its source folder (something in it stayed)
        Trashed, // the item that was at source is in the Trash, stored at target
        Restored, // the Trash item stored at source is back at target
        Created, // a new empty folder or file at target
        Merged, // the folder at source went into the folder at target, which was there, and is gone
    };
    What what = What::Copied;
    QString source;
    QString target;
    bool replaced = false; // it took the place of an item that was at target, which is gone
    // What was at target right after, each item by its path below target ("" is target itself):
    // the whole tree of a copy, the target alone for a made folder or a new item.
    std::vector<std::pair<QString, FileSystemOps::Entry>> tree;
    // Where the folder it replaced is kept in the Trash; empty when what it replaced is gone for good.
    QString replacedInTrash = {};
    // An item moved out of the Trash: the info file it had there, written again when the move is undone.
    QByteArray trashInfo = {};
    // What was at target right after (for a Trash item: what was stored), to tell it from another
    // item that later took its name; not recorded for steps made by hand.
    FileSystemOps::Identity identity = {};
};

// Every item of the tree at path, by its path below path ("" first); empty when nothing is there.
std::vector<std::pair<QString, FileSystemOps::Entry>> treeEntries(const QString &path);

// One file operation: planned first (what there is, how many items and bytes), then run.
//
// What a move removes: a source item goes only when it and everything below it arrived at the
// destination and it has not changed since it was read. The source is removed by walking what
// was copied, never as a whole tree, so whatever was skipped, failed, changed or appeared during
// the move stays where it is, and so does every folder on the way to it.
class FileOperationJob
{
public:
    FileOperationJob(FileOperationKind kind, QStringList sources, QString destination, FileOperationPrompts &prompts);

    bool run();

    // What the plan found, for the progress window and tests.
    qint64 itemsTotal() const { return m_progress.itemsTotal; }
    qint64 bytesTotal() const { return m_progress.bytesTotal; }

    // What the run did, item by item, in the order it was done: copies and moves by what
    // arrived (a copy with the tree it arrived as), Trash items by where they are stored.
    const std::vector<FileOperationStep> &steps() const { return m_steps; }

    // A Delete whose caller has asked already puts the items into the Trash without its own
    // question (a permanent delete is still asked about).
    void setConfirmTrash(bool confirm) { m_confirmTrash = confirm; }
    // Whether the run ended on a cancel (the user's, an answer's, or the program closing).
    bool wasCancelled() const { return m_cancelled; }

private:
    // What a delete does with an item.
    enum class Disposal { None, Trash, Erase, NoTrash };
    struct Node
    {
        QString name;
        QString path;
        FileSystemOps::Entry entry; // as planned
        FileSystemOps::Entry copied; // the source as it was read
        std::vector<Node> children;
        qint64 items = 1; // this node and everything below it
        qint64 bytes = 0;
        bool unlisted = false; // a folder that could not be read when it was planned
        bool arrived = false; // it is at the destination (a folder: made, or there already)
        bool complete = false; // it and everything below it arrived
        Disposal disposal = Disposal::None;
        bool merged = false; // a folder that was there already and took the items in
        bool removed = false; // a moved source that is gone from its place
        bool replacedTarget = false;
        QString replacedInTrash; // where the folder it replaced went
        QString placedAt; // where it was put, when it was placed on its own
        bool durable = false; // what it holds was on the disk before it took its own name
    };
    // An item moved to another volume, written under a temporary name and not yet under its own.
    struct Staged
    {
        Node *node;
        QString temporary;
        QString target;
        bool replacing;
    };
    enum class Outcome { Done, Skipped, Cancelled };

    bool plan();
    bool refuseImpossible();
    Disposal disposalOf(const QString &path, const FileSystemOps::Entry &entry);
    Node buildNode(const QString &path, const QString &name, const FileSystemOps::Entry &entry, bool descend);
    Outcome transfer(Node &node, const QString &targetFolder, bool targetFolderIsNew);
    Outcome copyNode(Node &node, const QString &target);
    Outcome moveByRename(Node &node, const QString &targetFolder);
    Outcome place(Node &node, const QString &temporary, const QString &target, bool replacing);
    Outcome resolveConflict(Node &node, const QString &target, QString *chosenTarget, bool *replacing);
    Outcome attempt(const std::function<FileSystemOps::Result()> &call, const QString &verb, const QString &name);
    void removeArrivedSources(std::vector<Node *> &nodes);
    void placeStaged();
    bool removeSource(Node &node, const QString &target);
    bool cancelledBeforeRemoval();
    void checkArrived(const Node &node, const QString &target);
    void takeBackUnremoved(Node &node, const QString &target);
    void countMoved(const Node &node, int *moved, int *stayed) const;
    bool removal(const std::function<FileSystemOps::Result()> &call, const Node &node);
    void resetArrival(Node &node);
    void movedLinkTargets(const QString &from, const QString &to);
    bool transfers() const;
    void cleanFolder(const QString &folder);
    Outcome deleteItems();
    Outcome restoreItems();
    void reportKept();
    void recordCopy(const Node &node, const QString &target, bool replaced);
    void recordMoveAcross(const Node &node, const QString &target);
    void leaveTrash();
    void count(const Node &node);
    bool cancelled();
    void pausePoint();
    QString verb() const;

    FileOperationKind m_kind;
    QStringList m_sources;
    QString m_destination;
    FileOperationPrompts &m_prompts;
    std::vector<Node> m_nodes;
    FileOperationProgress m_progress;
    quint64 m_destinationDevice = 0;
    bool m_destinationGone = false; // found while a file was written: its volume went
    bool m_cancelled = false;
    bool m_anyFailure = false;
    bool m_haveConflictAnswer = false;
    FileOperationPrompts::ConflictAnswer m_conflictForAll;
    bool m_skipAllErrors = false;
    bool m_removalStopped = false;
    bool m_deepSkipped = false; // an item below the folder being copied lay too deep and was skipped
    // Copies made of files with several names, by source device and inode, for the whole run.
    QHash<QPair<quint64, quint64>, QString> m_linkTargets;
    QStringList m_cleanedFolders;
    // Folders being copied under their own name, with their unfinished mark.
    QHash<QString, QString> m_unfinished;
    std::vector<Staged> m_staged;
    QSet<QString> m_stagedTargets;
    FileSystemOps::Result m_stagedDurable; // the last failure to put staged items on the disk
    QHash<QPair<QString, quint64>, Disposal> m_disposalByFolder; // a delete's, by folder and device
    QStringList m_changedKept; // moved files that changed after they were copied
    QStringList m_foldersKept; // moved folders that held items the move did not plan
    QStringList m_notFoundKept; // moved items whose copy was not found where it was put
    QStringList m_notFoundCopied; // copies not found where they were put
    QStringList m_leftAfterCancel; // moved items left at both places by a cancel
    QStringList m_editedThere; // copies another program changed at the destination, sources kept
    QStringList m_editedThereCopied; // copies another program changed at the destination
    std::vector<FileOperationStep> m_steps;
    bool m_confirmTrash = true;
};
