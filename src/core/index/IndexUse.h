#pragma once

#include <QString>
#include <functional>

// One running program's use of the index folder. The index files go when the last
// program that uses them closes, not when any one does: with two Tarnwick windows
// open, closing one must leave the other its index.
//
// Each use holds a lock of its own, a hidden file in the index folder locked for as
// long as the use lasts; the system drops the locks of a process that ends, however
// it ends, so one killed with -9 counts no more. Joining and leaving take the
// folder's own lock, so that a program closing and one starting never miss each
// other: either the closing one sees the new one, or the new one comes after the
// files went and writes them anew.
class IndexUse
{
public:
    // Joins the folder's users. Without a folder, or when no lock can be made there
    // (a full or read-only folder), the use counts only itself.
    explicit IndexUse(const QString &indexFolder);
    // Leaves, if not left yet, removing nothing.
    ~IndexUse();
    IndexUse(const IndexUse &) = delete;
    IndexUse &operator=(const IndexUse &) = delete;

    // Leaves the folder's users. When no other use is left, removeIfLast runs first,
    // while a program that starts meanwhile still waits to join; returns whether it ran.
    // A use leaves once: later calls do nothing.
    bool leave(const std::function<void()> &removeIfLast);

    // How many uses, this one included, hold the folder now (tests ask).
    int users() const;

private:
    QString m_folder;
    QString m_lockPath; // this use's own lock file
    int m_lock = -1;
    bool m_left = false;
};
