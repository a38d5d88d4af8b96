#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Opens a folder by a path of any length: a path longer than the system takes in
// one call is opened a piece at a time, each piece relative to the folder before
// it. followLink: whether a link in the last place is followed. -1 and errno when
// it cannot be opened.
int OpenFolderPath(std::string_view path, bool followLink);

// The folders of a depth-first walk, from its first folder down to the one it is
// in, each opened relative to its parent: a tree of any depth is walked, however
// long its paths grow. Only the lowest few are held open; one that was let go is
// opened again through its child's ".." when the walk comes back up to it, and
// must be the same folder (device and inode) as before, else it is opened anew
// from its parents by name.
class FolderStack
{
public:
    FolderStack() = default;
    ~FolderStack();
    FolderStack(const FolderStack &) = delete;
    FolderStack &operator=(const FolderStack &) = delete;

    // The walk's first folder; a link to a folder is followed for it alone.
    bool openRoot(std::string_view path);
    // The sub-folder name of the current folder becomes current; a link is never
    // followed. False (errno set) and nothing changes when it cannot be opened.
    bool enter(std::string_view name);
    // The parent of the current folder becomes current again. False when it can no
    // longer be reached: fd() is then -1, and entering below it fails.
    bool leave();

    bool empty() const { return m_levels.empty(); }
    int depth() const { return int(m_levels.size()) - 1; } // 0 in the first folder
    int fd() const; // of the current folder
    std::uint64_t device() const { return m_levels.back().device; }
    std::uint64_t inode() const { return m_levels.back().inode; }
    // Whether a folder above the current one is this one (a bind mount of an ancestor).
    bool isAncestor(std::uint64_t device, std::uint64_t inode) const;

    // Depth first below the first folder, without recursion: read is called in
    // each folder reached, with it current, and gives the names of its sub-folders
    // in the order to visit them. A folder on another file system than the first,
    // or bound onto one of its own ancestors, is not entered. Ends when stop says so.
    void walk(const std::function<std::vector<std::string>()> &read, const std::function<bool()> &stop);
    // The current folder's path: the first folder's as given, then the names entered.
    std::string path() const;

    static constexpr int kHeldOpen = 16;

private:
    struct Level
    {
        int fd = -1;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::string name;
        bool reachable = true;
    };
    int reopen(size_t level, int child);
    bool push(int fd, std::string_view name);

    std::vector<Level> m_levels;
    size_t m_firstHeld = 0; // levels below this one have been let go
};
