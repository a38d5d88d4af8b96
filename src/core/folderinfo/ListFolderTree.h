#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <atomic>
#include <functional>
#include <vector>

// The file attribute bits of the export window's request. On this system only
// Hidden (a name beginning with ".") and Directory change what is listed.
namespace FileAttribute {
inline constexpr quint32 ReadOnly = 0x01;
inline constexpr quint32 Hidden = 0x02;
inline constexpr quint32 System = 0x04;
inline constexpr quint32 Directory = 0x10;
inline constexpr quint32 Archive = 0x20;
inline constexpr quint32 Normal = 0x80;
} // namespace FileAttribute

enum class ListLines { Names, FullPaths };

struct ListFolderTreeControl
{
    // Polled between folders; the list then ends where the walk stopped.
    const std::atomic<bool> *cancel = nullptr;
    // Called after each folder with the number of folders read so far (on the walking thread).
    std::function<void(qint64 folders)> progress;
};

// The wildcard rule of the directory search: "*" any run, "?" one character,
// case ignored, and a final ".*" also matches a name without an extension, so
// "*.*" matches every name.
bool MatchesDirectoryPattern(QStringView name, QStringView pattern);

// Appends the lines for folder and, depth first, each of its sub-folders: a
// heading (the folder's path with a final "/") for each folder where something
// matches pattern, then one line per match, "    name" or the full path.
// Names beginning with "." are left out unless request holds Hidden; the walk
// stays on the folder's file system and never follows a link. Unreadable
// folders contribute nothing. Entries come in name order. Names are as the system holds
// them (FileName), a line break in one too: how they show on one line is NameDisplay's.
void ListFolderTree(const QString &folder, const QString &pattern, QStringList &list, quint32 request, ListLines lines,
    const ListFolderTreeControl &control = {});
