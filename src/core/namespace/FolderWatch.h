#pragma once

#include <QString>
#include <memory>

// A wait for changes in one folder (optionally its whole sub-tree), filtered by
// the kinds of change in the mask (the TShellChangeNotifier filter flags). One
// thread waits; any thread may wake it. The folders above the watched one are
// watched too, so a rename of any of them ends the watch like the folder's own.
class FolderWatch
{
public:
    enum class Outcome { Changed, Woken, Failed };

    virtual ~FolderWatch() = default;

    // Replaces any open watch; false when the folder cannot be watched.
    virtual bool open(const QString &folder, bool subTree, quint32 mask) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Blocks until a change of a watched kind, a wake, or a failure (no watch open,
    // the watched folder gone). A burst of changes read together is one change.
    virtual Outcome wait() = 0;
    virtual void wake() = 0;
    // After a change that ended the watch because the folder was renamed or moved, or
    // a folder above it was: where the folder is now. Empty when it is gone from sight.
    virtual QString movedTo() const = 0;

    static std::unique_ptr<FolderWatch> create(); // platform
};
