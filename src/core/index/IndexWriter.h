#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>

// Writes the lines of the volume index (IndexFormat.h) for a folder tree.
struct FolderIndexResult
{
    enum class Status {
        Complete,
        Unreadable, // the folder itself could not be listed: its line alone was written
        Missing, // the folder is not there (or no longer a folder): nothing written
        Stopped,
    };
    Status status = Status::Complete;
    qint64 folders = 0;
    qint64 files = 0;
};

struct FolderIndexOptions
{
    int threads = 0; // 0: one per processor, at most 16
    const std::atomic_bool *stop = nullptr;
};

// Appends to out the lines of folder and of its whole sub-tree, staying on the
// file system of folder.
FolderIndexResult WriteFolderIndex(const QString &folder, QByteArray &out, const FolderIndexOptions &options = {});
