#pragma once

#include <QString>
#include <QStringList>

// A path list: every full path followed by one U+0000, the unit of exchange between
// a selection, the clipboard and a file operation. The empty list is the empty text.
namespace PathList {

QString fromPaths(const QStringList &paths);
// Paths in order; text after the last U+0000 counts as one more path.
QStringList toPaths(const QString &pathList);

} // namespace PathList
