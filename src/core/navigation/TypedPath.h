#pragma once

#include <QString>

// A path typed into the path bar, looked up: the folder it names and whether it is one. Asks
// the file system and, for "~name", the user database: call from a worker.
namespace TypedPath {

enum class Kind {
    Folder, // a folder, or a virtual folder
    NotFolder, // there, but a file (or a link to one, or a device)
    Missing, // nothing there
    Denied, // a folder on the way may not be entered
    NoAddress, // nothing typed, or a text that cannot name a folder here
};

struct Target
{
    Kind kind = Kind::NoAddress;
    QString folder; // as resolved, for every kind but NoAddress
};

Target lookUp(const QString &typed, const QString &home, const QString &shownFolder);

// What the bar says of a target that is no folder, text as typed; empty for a folder.
QString message(const Target &target, const QString &typed);

} // namespace TypedPath
