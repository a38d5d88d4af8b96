#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

// Item identifier lists: byte blocks of items laid end to end, each item
// beginning with its size as an unsigned 16-bit little-endian number that counts
// the two size bytes; a size of 0 ends the list. The desktop's list is empty (two
// zero bytes). Lists are heap blocks; every list made here comes as an IdListPtr, its
// owner. Whether two lists name one item is the namespace's question (SameIdList in
// ShellFolderIntf.h), not this layer's: bytes may differ for one item.
using PItemIdList = std::uint8_t *;
using PCItemIdList = const std::uint8_t *;

// Returns a block to the allocator: what IdListPtr does when it lets go, and what an
// owner that cannot hold an IdListPtr (TShellFolder's own lists) calls.
void ReleaseIdList(PItemIdList list);

struct IdListDeleter
{
    void operator()(PItemIdList list) const { ReleaseIdList(list); }
};
using IdListPtr = std::unique_ptr<std::uint8_t, IdListDeleter>;

// A zeroed block of size bytes.
IdListPtr AllocIdList(std::size_t size);
PCItemIdList NextIdItem(PCItemIdList list);
void DropLastIdItem(PItemIdList list);
std::size_t IdListSize(PCItemIdList list);
IdListPtr DuplicateIdList(PCItemIdList list);
IdListPtr JoinIdLists(PCItemIdList first, PCItemIdList second);
IdListPtr DesktopIdList();

// Size of the list's first item (0 at the terminator).
std::uint16_t IdItemSize(PCItemIdList list);
int IdListCount(PCItemIdList list);
// The last item of a list as a new one-item list (the empty list when there is none).
IdListPtr LastIdItem(PCItemIdList list);
// The first item of a list as a new one-item list (the empty list when there is none).
IdListPtr FirstIdItem(PCItemIdList list);
// A copy of the list without its last item: the parent's list.
IdListPtr ParentIdList(PCItemIdList list);

// The items made by this system's folders: one kind byte, then a UTF-8 payload.
namespace IdItem {

enum Kind : std::uint8_t {
    VirtualFolder = 'C', // payload: "{class id}"
    Volume = 'V', // payload: mount point
    Folder = 'D', // payload: name in its folder
    File = 'F',
    FolderLink = 'd', // a symbolic link to a folder
    FileLink = 'f', // a symbolic link to anything else, or a broken one
    Location = 'P', // payload: an absolute path (entries of the desktop folder)
    LocationFolder = 'Q',
    TrashEntry = 'T', // payload: the stored file's full path
    UnmountedVolume = 'M', // payload: the volume monitor's key of a volume that is not mounted
    NetworkPlace = 'N', // payload: the address of a server or share of the network folder
};

IdListPtr make(Kind kind, const QString &payload);
// The same from the payload's bytes as they stand.
IdListPtr makeFromBytes(Kind kind, const char *bytes, std::size_t size);
Kind kind(PCItemIdList item);
QString payload(PCItemIdList item);
// The payload's bytes, without decoding: the fast path for comparisons.
QByteArray payloadBytes(PCItemIdList item);

} // namespace IdItem
