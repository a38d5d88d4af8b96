#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

// Item identifier lists: byte blocks of items laid end to end, each item
// beginning with its size as an unsigned 16-bit little-endian number that counts
// the two size bytes; a size of 0 ends the list. The desktop's list is empty (two
// zero bytes). Lists are heap blocks owned by whoever received them.
using PItemIdList = std::uint8_t *;
using PCItemIdList = const std::uint8_t *;

PItemIdList AllocIdList(std::size_t size);
PCItemIdList NextIdItem(PCItemIdList list);
void DropLastIdItem(PItemIdList list);
std::size_t IdListSize(PCItemIdList list);
PItemIdList DuplicateIdList(PCItemIdList list);
PItemIdList JoinIdLists(PCItemIdList first, PCItemIdList second);
void ReleaseIdList(PItemIdList list);
bool SameIdList(PCItemIdList a, PCItemIdList b);
PItemIdList DesktopIdList();

// Size of the list's first item (0 at the terminator).
std::uint16_t IdItemSize(PCItemIdList list);
int IdListCount(PCItemIdList list);
// The last item of a list as a new one-item list (the empty list when there is none).
PItemIdList LastIdItem(PCItemIdList list);

struct IdListDeleter
{
    void operator()(PItemIdList list) const { ReleaseIdList(list); }
};
using IdListPtr = std::unique_ptr<std::uint8_t, IdListDeleter>;

// The items made by this system's folders: one kind byte, then a UTF-8 payload.
namespace IdItem {

enum Kind : std::uint8_t {
    VirtualFolder = 'C', // payload: "{class id}"
    Volume = 'V',        // payload: mount point
    Folder = 'D',        // payload: name in its folder
    File = 'F',
    FolderLink = 'd',    // a symbolic link to a folder
    FileLink = 'f',      // a symbolic link to anything else, or a broken one
    Location = 'P',      // payload: an absolute path (entries of the desktop folder)
    LocationFolder = 'Q',
    TrashEntry = 'T',    // payload: the stored file's full path
};

PItemIdList make(Kind kind, const QString &payload);
Kind kind(PCItemIdList item);
QString payload(PCItemIdList item);
// The payload's bytes, without decoding: the fast path for comparisons.
QByteArray payloadBytes(PCItemIdList item);

} // namespace IdItem
