#pragma once

#include <QString>

// What the program asks of its own process.
namespace Process {

// Runs with the super-user's rights (some components refuse to, or need telling).
bool isSuperUser();

// The working folder, with a name's bytes as they are; empty when it is gone.
QString currentFolder();
bool setCurrentFolder(const QString &path);

// A descriptor that becomes readable whenever a termination signal (TERM, INT,
// HUP) arrives; the signals are caught from the first call on. -1 when it cannot
// be made. drainTerminationSignals reads what arrived, without waiting.
int terminationSignals();
void drainTerminationSignals();

// How many files the process may hold open at once (the soft limit).
int openFileLimit();

// The graphics drivers loaded so far stay loaded when the libraries that loaded them
// let go of them.
void keepGraphicsDriversLoaded();

} // namespace Process
