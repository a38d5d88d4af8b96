#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Whether a path read from a volume's index still names a file on that volume. Tarnwick's walk
// never follows a link nor leaves its volume, so an indexed path is reached from the deepest
// mount point above it with no symbolic link on the way (its last name may be a link itself)
// and no other volume crossed. A line planted in an index, or a folder swapped for a link since,
// would otherwise let a command act on another volume's file.
class IndexedPathCheck
{
public:
    enum class Reach {
        OnItsVolume,
        Missing, // not there (the command says so itself)
        Elsewhere, // through a link or onto another volume: acted on by no command
    };

    IndexedPathCheck(); // reads the mount table once
    ~IndexedPathCheck();
    IndexedPathCheck(const IndexedPathCheck &) = delete;
    IndexedPathCheck &operator=(const IndexedPathCheck &) = delete;

    Reach reach(const QString &path) const;

    // What the user is told of results no command took, for the command named by its verb
    // ("删除", "打开", "放到剪贴板").
    static QString refusedText(const QStringList &refused, const QString &verb);

private:
    struct MountFolder;
    std::vector<std::unique_ptr<MountFolder>> m_mounts; // deepest first
};
