#pragma once

#include "core/FileOperationPrompts.h"
#include "core/FileSystemOps.h"

#include <QString>
#include <QStringList>
#include <vector>

// Copies, moves or deletes (to the Trash) a path list on the calling thread, with the progress
// and questions of a FileOperationPrompts made for it. Kinds: 0 copy, 1 move, 2 delete.
// True when every item was done; false after a refusal, an error, a skip of an error or a cancel.
bool FileOperation(const QString &pathList, const QString &destination, int kind);

// "复制文件", "移动文件", "删除文件".
QString fileOperationTitle(FileOperationKind kind);

// A name for name that is free in folder, as a file manager names a second copy: "abc.txt",
// then "abc (2).txt", "abc (3).txt", ...; folders and names without extension get " (n)" at the end.
QString freeName(const QString &folder, const QString &name);

// One file operation: planned first (what there is, how many items and bytes), then run.
class FileOperationJob
{
public:
    FileOperationJob(FileOperationKind kind, QStringList sources, QString destination, FileOperationPrompts &prompts);

    bool run();

    // What the plan found, for the progress window and tests.
    qint64 itemsTotal() const { return m_progress.itemsTotal; }
    qint64 bytesTotal() const { return m_progress.bytesTotal; }

private:
    struct Node
    {
        QString name;
        QString path;
        FileSystemOps::Entry entry;
        std::vector<Node> children;
        qint64 items = 1; // this node and everything below it
        qint64 bytes = 0;
    };
    enum class Outcome { Done, Skipped, Cancelled };

    bool plan();
    bool refuseImpossible();
    Node buildNode(const QString &path, const QString &name, const FileSystemOps::Entry &entry, bool descend);
    Outcome transfer(Node &node, const QString &targetFolder, bool targetFolderIsNew, bool ownsSource);
    Outcome copyNode(Node &node, const QString &target, bool durable);
    Outcome moveByRename(Node &node, const QString &targetFolder);
    Outcome place(Node &node, const QString &temporary, const QString &target, bool replacing);
    Outcome resolveConflict(Node &node, const QString &target, QString *chosenTarget, bool *replacing);
    Outcome attempt(const std::function<FileSystemOps::Result()> &call, const QString &verb, const QString &name);
    Outcome deleteItems();
    void count(const Node &node);
    bool cancelled();
    QString verb() const;

    FileOperationKind m_kind;
    QStringList m_sources;
    QString m_destination;
    FileOperationPrompts &m_prompts;
    std::vector<Node> m_nodes;
    FileOperationProgress m_progress;
    quint64 m_destinationDevice = 0;
    bool m_cancelled = false;
    bool m_anyFailure = false;
    bool m_haveConflictAnswer = false;
    FileOperationPrompts::ConflictAnswer m_conflictForAll;
};
