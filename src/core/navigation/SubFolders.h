#pragma once

#include <QStringList>

// The folders in a folder, as a folder chooser offers them: found by their names' bytes (a name
// need not be UTF-8), links to folders among them, names beginning with "." left out, in the order
// the file list sorts names as it shows them. Reads the folder: call from a worker.
namespace SubFolders {

// Their names (FileName strings); empty when the folder cannot be read.
QStringList of(const QString &folder);

} // namespace SubFolders
