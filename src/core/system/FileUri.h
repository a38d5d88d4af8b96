#pragma once

#include <QByteArray>
#include <QString>

// Files named as the desktop names them, so that what is kept under a file's URI (its
// thumbnail) is found by every other program under the same one.
namespace FileUri {

// The canonical URI of a local path, as GIO makes it: "file://" and the path's bytes with
// what a URI cannot hold percent-encoded; below gvfs's folder of remote places, the remote
// place's own URI (sftp://, smb://, ...). Empty for a relative path. May ask gvfs over the
// session bus: call it from a worker.
QByteArray of(const QString &path);

} // namespace FileUri
