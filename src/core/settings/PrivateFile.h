#pragma once

#include <QByteArray>
#include <QString>

// The settings files and the quick-launch bar name the user's folders and
// programs, so only their owner may read them (files 0600, the settings folder
// 0700). A file is replaced in one step or not at all, and a file that cannot be
// read is set aside under a new name rather than overwritten: what was stored is
// never lost.
namespace PrivateFile {

enum class ReadState { Missing, Read, Unreadable };

// Reads a regular file of at most maxBytes. Anything else that stands at path
// (a folder, a pipe, a file the user may not read, a file too large) is
// Unreadable, with the reason in the user's language.
ReadState tryRead(const QString &path, qint64 maxBytes, QByteArray *data, QString *reason);

// Writes data to path through a temporary file beside it, renamed into place,
// with mode 0600. A link is kept and its target replaced. On failure path is
// unchanged and the reason (naming the file) is in the user's language.
bool tryReplace(const QString &path, const QByteArray &data, QString *reason);

// Renames path to the first free name of path + ".unreadable", ".unreadable.1", ...
// and gives that name.
bool trySetAside(const QString &path, QString *newPath, QString *reason);

// Creates the folder and its parents; the folder itself gets mode 0700 when
// it belongs to this user.
bool tryMakePrivateFolder(const QString &path, QString *reason);

// Gives an existing folder mode 0700; true when it is a folder of this user.
bool claimFolder(const QString &path);

// Held while a file is read, changed and written back, so two programs that
// rewrite one settings file at the same moment (as at logout) do not drop each
// other's keys. The lock is a hidden file beside path; without it, writes go on
// unlocked as before.
class RewriteLock
{
public:
    explicit RewriteLock(const QString &path);
    ~RewriteLock();
    RewriteLock(const RewriteLock &) = delete;
    RewriteLock &operator=(const RewriteLock &) = delete;

private:
    int m_fd = -1;
};

} // namespace PrivateFile
