#pragma once

#include <QString>
#include <atomic>
#include <functional>

// Totals of a folder tree. Walks stay on the file system of the folder they
// start in, never follow a symbolic link and never enter a folder that is one of
// its own ancestors (a bind mount), so every walk ends.
struct FolderTotals
{
    quint64 bytes = 0;
    quint64 files = 0;
    quint64 folders = 0;

    FolderTotals &operator+=(const FolderTotals &other)
    {
        bytes += other.bytes;
        files += other.files;
        folders += other.folders;
        return *this;
    }
    bool operator==(const FolderTotals &) const = default;
};

enum class HiddenNames { Skip, Count };

// Called on the walking thread with the totals so far, about every 100 ms.
using FolderWalkProgress = std::function<void(const FolderTotals &)>;

// Everything below path (path itself not counted as a folder). A folder that
// cannot be read counts as empty; a set cancel flag ends the walk early with the
// totals so far. A symbolic link counts as nothing. Safe on any thread.
FolderTotals CountFolderTree(const QString &path, HiddenNames hidden, const std::atomic<bool> *cancel = nullptr,
    const FolderWalkProgress &progress = {});

// The byte total of all files in the folder and below it; names beginning with
// "." are left out, files and folders alike.
quint64 FolderSize(const QString &path);
