#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The file-system calls the file-operation engine and the Trash are built on.
// Each call reports the system's reason for a failure; nothing here asks the user.
namespace FileSystemOps {

struct Result
{
    int error = 0; // errno; 0 is success
    explicit operator bool() const { return error == 0; }
    // The reason in the user's language.
    QString reason() const;
};

enum class EntryType { Missing, File, Folder, Link, Special };

// What lstat says of a path: links are never followed.
struct Entry
{
    EntryType type = EntryType::Missing;
    qint64 size = 0;
    quint32 mode = 0; // permission bits
    qint64 mtimeSeconds = 0;
    qint64 mtimeNanoseconds = 0;
    qint64 atimeSeconds = 0;
    qint64 atimeNanoseconds = 0;
    quint64 device = 0;
    int error = 0; // why it is Missing, when it is
};

Entry entryOf(const QString &path);
// The device of the file system that holds path (following links).
quint64 deviceOf(const QString &path, int *error = nullptr);

// The names in a folder, without "." and "..", in the order the folder gives them.
Result listFolder(const QString &path, QStringList *names);

// Called with the bytes written since the last call; returns false to stop the copy.
using ByteProgress = std::function<bool(qint64 bytes)>;

enum class Durability { Lazy, Synced };

// Copies a regular file to target, which must not exist. Permissions and times are kept.
// On any failure or stop the target is removed again, so no half file stays behind.
// A stop is reported as ECANCELED.
Result copyFile(const QString &source, const QString &target, const Entry &sourceEntry, const ByteProgress &progress,
    Durability durability);
// Recreates a symbolic link (the link itself, not what it names) and its times.
Result copyLink(const QString &source, const QString &target, const Entry &sourceEntry);
// A new folder; fails when the name exists.
Result makeFolder(const QString &path, quint32 mode);
// Permissions and times of a folder, set once its content is complete.
Result setFolderAttributes(const QString &path, const Entry &sourceEntry);

// Renames without replacing anything at target (EEXIST when there is something).
Result renameNoReplace(const QString &from, const QString &to);
// Renames over a file at target in one step.
Result renameReplace(const QString &from, const QString &to);
// Removes a file, link or a whole folder tree (links inside are removed, never followed).
Result removeTree(const QString &path);

// A name in folder that exists nowhere yet, for work in progress (".name.XXXXXX.part").
QString temporarySibling(const QString &folder, const QString &name);

} // namespace FileSystemOps
