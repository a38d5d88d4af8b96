/*
 * Builds, walks, copies and cuts item lists held in plain heap blocks. Walking rests on one step:
 * read an item's 16-bit size, stop at 0, otherwise advance by that size. New blocks come zeroed
 * from AllocIdList, so the functions that build lists copy only the items and leave the ending
 * zeros to the allocation. The IdItem part lays out single items as size, kind byte and payload,
 * and reads them back.
 */
#include "core/namespace/IdList.h"
#include "core/namespace/FileName.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

std::uint16_t readSize(PCItemIdList p)
{
    // Read byte by byte because an item of odd length puts the next one at an odd address; the
    // order is also fixed this way, so 05 01 is 261 on any machine.
    return std::uint16_t(p[0] | (p[1] << 8));
}

} // namespace

IdListPtr AllocIdList(std::size_t size)
{
    void *block = std::calloc(size ? size : 1, 1);
    return IdListPtr(static_cast<PItemIdList>(block));
}

void ReleaseIdList(PItemIdList list)
{
    std::free(list);
}

std::uint16_t IdItemSize(PCItemIdList list)
{
    return list ? readSize(list) : 0;
}

PCItemIdList NextIdItem(PCItemIdList list)
{
    // At the terminator this returns the same pointer, so a loop must test the size before
    // stepping.
    return list + readSize(list);
}

void DropLastIdItem(PItemIdList list)
{
    if (!list || readSize(list) == 0)
        return;
    PItemIdList last = list;
    for (PItemIdList p = list; readSize(p) != 0; p += readSize(p))
        last = p;
    // The last item's size becomes the new terminator; the block keeps its length.
    last[0] = 0;
    last[1] = 0;
}

std::size_t IdListSize(PCItemIdList list)
{
    if (!list)
        return 0;
    // Starts at 2 for the terminator, so an empty list measures 2 and a null one 0.
    std::size_t size = 2;
    for (PCItemIdList p = list; readSize(p) != 0; p = NextIdItem(p))
        size += readSize(p);
    return size;
}

int IdListCount(PCItemIdList list)
{
    int n = 0;
    for (PCItemIdList p = list; p && readSize(p) != 0; p = NextIdItem(p))
        ++n;
    return n;
}

IdListPtr DuplicateIdList(PCItemIdList list)
{
    std::size_t size = IdListSize(list);
    IdListPtr copy = AllocIdList(size);
    if (copy && size)
        std::memcpy(copy.get(), list, size);
    return copy;
}

IdListPtr JoinIdLists(PCItemIdList first, PCItemIdList second)
{
    // The first list loses its terminator and the second's ends the result: lists of 7 and 6 bytes
    // join into 5 + 6 = 11.
    std::size_t a = first ? IdListSize(first) - 2 : 0;
    std::size_t b = second ? IdListSize(second) : 2;
    IdListPtr joined = AllocIdList(a + b);
    if (!joined)
        return nullptr;
    if (a)
        std::memcpy(joined.get(), first, a);
    if (second)
        std::memcpy(joined.get() + a, second, b);
    return joined;
}

IdListPtr LastIdItem(PCItemIdList list)
{
    PCItemIdList last = nullptr;
    for (PCItemIdList p = list; p && readSize(p) != 0; p = NextIdItem(p))
        last = p;
    if (!last)
        return AllocIdList(2);
    std::uint16_t size = readSize(last);
    IdListPtr item = AllocIdList(size + 2);
    std::memcpy(item.get(), last, size);
    return item;
}

IdListPtr FirstIdItem(PCItemIdList list)
{
    const std::uint16_t size = IdItemSize(list);
    IdListPtr item = AllocIdList(std::size_t(size) + 2);
    if (size)
        std::memcpy(item.get(), list, size);
    return item;
}

IdListPtr ParentIdList(PCItemIdList list)
{
    IdListPtr parent = DuplicateIdList(list);
    DropLastIdItem(parent.get());
    return parent;
}

IdListPtr DesktopIdList()
{
    return AllocIdList(2);
}

namespace IdItem {

IdListPtr make(Kind kind, const QString &payload)
{
    // Payloads that are paths (desktop entries, Trash items, volumes) keep their exact bytes.
    QByteArray bytes = FileName::encode(payload);
    // An item cannot outgrow its 16-bit size; names are far shorter.
    if (bytes.size() > 0xFFF0)
        bytes.truncate(0xFFF0);
    return makeFromBytes(kind, bytes.constData(), std::size_t(bytes.size()));
}

IdListPtr makeFromBytes(Kind kind, const char *bytes, std::size_t size)
{
    // Two size bytes and the kind precede the payload: 3 payload bytes give an item of 6 in a
    // block of 8. The caller must keep size within 0xFFFC, or the 16-bit field wraps.
    std::size_t itemSize = 3 + size;
    IdListPtr list = AllocIdList(itemSize + 2);
    PItemIdList p = list.get();
    p[0] = std::uint8_t(itemSize & 0xFF);
    p[1] = std::uint8_t(itemSize >> 8);
    p[2] = kind;
    std::memcpy(p + 3, bytes, size);
    return list;
}

Kind kind(PCItemIdList item)
{
    return item && readSize(item) >= 3 ? Kind(item[2]) : Kind(0);
}

QByteArray payloadBytes(PCItemIdList item)
{
    if (!item || readSize(item) < 3)
        return QByteArray();
    // Nothing is copied here: the result points into the item and must not outlive its list.
    return QByteArray::fromRawData(reinterpret_cast<const char *>(item + 3), readSize(item) - 3);
}

QString payload(PCItemIdList item)
{
    return FileName::decode(payloadBytes(item));
}

} // namespace IdItem
