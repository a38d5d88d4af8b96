#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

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

// Gives the lines of folder and of its whole sub-tree to write, in their order, staying on
// the file system of folder, each as soon as every line before it is known, and lets it go:
// the walk never holds the whole index. Nothing when the folder is missing; a stopped walk
// may have given part of its lines, which the caller drops.
using IndexLineSink = std::function<void(const char *data, qsizetype size)>;
FolderIndexResult WriteFolderIndex(
    const QString &folder, const IndexLineSink &write, const FolderIndexOptions &options = {});
// The same, appended to out.
FolderIndexResult WriteFolderIndex(const QString &folder, QByteArray &out, const FolderIndexOptions &options = {});
