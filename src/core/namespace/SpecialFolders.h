#pragma once

#include <QString>
#include <functional>
#include <vector>

// The well-known folders of the special-folder panel, in button order, and where
// each one leads on this machine.
namespace SpecialFolders {

// Shell folder codes of the entries.
enum Code : int {
    Desktop = 0,
    Programs = 2,
    Controls = 3,
    Printers = 4,
    Personal = 5,
    Favorites = 6,
    Startup = 7,
    Recent = 8,
    BitBucket = 10,
    StartMenu = 11,
    MyMusic = 13,
    Drives = 17,
    Network = 18,
    NetHood = 19,
    InternetCache = 32,
    Cookies = 33,
    MyPictures = 39,
};

struct Entry
{
    QString name; // shown on the button
    Code code;
};

// The seventeen entries in button order (two carry the name "网上邻居").
const std::vector<Entry> &table();

struct Folder
{
    QString name;
    Code code;
    QString target; // a full path, or a virtual folder's "::{class id}"
};

// The entries that lead somewhere, in table order; targetOf answers empty for "nowhere".
std::vector<Folder> resolve(const std::function<QString(Code)> &targetOf);

// The target of a code on this machine: empty when there is no counterpart or the folder does not exist.
QString targetOf(Code code);

} // namespace SpecialFolders
