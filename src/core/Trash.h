#pragma once

#include "core/FileSystemOps.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// The desktop's Trash as every Linux file manager shares it: the home trash
// ($XDG_DATA_HOME/Trash) for the home file system, "$topdir/.Trash/$uid" or
// "$topdir/.Trash-$uid" on other volumes, each with files/ and info/*.trashinfo.
namespace Trash {

struct Entry
{
    QString name; // the name it had before it was deleted
    QString originalPath; // where a restore puts it back
    QDateTime deletionDate;
    qint64 size = 0; // bytes; a folder counts everything in it
    bool isFolder = false;
    QString storedPath; // the file or folder inside files/
    QString infoPath; // its .trashinfo file
    bool damaged = false; // its record cannot be trusted: it may be erased, never restored
};

// The home trash folder (it need not exist yet).
QString homeTrashFolder();

// The trash folder that takes path without copying it across file systems, made when missing;
// empty when the volume of path has none that may be used (the caller then offers a permanent delete).
QString trashFolderFor(const QString &path);

// Moves path into its trash folder and records where it came from; ENOTSUP when there is none.
FileSystemOps::Result moveToTrash(const QString &path);

// Everything in the home trash and in the trash folders of every volume, newest first.
std::vector<Entry> entries();
// The entries of one trash folder; topdir is the volume whose relative paths it holds (empty: absolute paths).
std::vector<Entry> entriesOf(const QString &trashFolder, const QString &topdir);

// Whether path is an item stored in a trash folder's files/, or lies below one.
bool isInsideTrash(const QString &path);
// The entry of an item stored directly in a trash folder's files/, from that folder's own record.
std::optional<Entry> entryForStoredPath(const QString &storedPath);

// Puts an entry back at its original path; EEXIST when something is there now.
FileSystemOps::Result restore(const Entry &entry);
// Deletes an entry for good.
FileSystemOps::Result erase(const Entry &entry);

} // namespace Trash
