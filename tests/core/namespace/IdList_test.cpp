/*
 * Checks the byte layout of id lists and the functions that measure, step through, join, copy and
 * shorten them. items() builds the input: it starts from the desktop's list, which holds no items,
 * and joins one Folder item per name. Results can then be compared byte for byte with a list built
 * directly.
 */
#include "core/namespace/IdList.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

IdListPtr items(std::initializer_list<const char *> names)
{
    IdListPtr list = DesktopIdList();
    for (const char *n : names)
        list = JoinIdLists(list.get(), IdItem::make(IdItem::Folder, QString::fromUtf8(n)).get());
    return list;
}

} // namespace

TEST(IdList, SizesCountTheTerminator)
{
    IdListPtr desktop(DesktopIdList());
    // With no items, only the two-byte terminator is counted. A null list has not even that, so it
    // measures 0.
    EXPECT_EQ(IdListSize(desktop.get()), 2u);
    EXPECT_EQ(IdListSize(nullptr), 0u);
    IdListPtr two = items({ "ab", "文件" });
    // Each item: two size bytes, the kind byte, the UTF-8 name.
    EXPECT_EQ(IdListSize(two.get()), 2u + (3 + 2) + (3 + 6));
    EXPECT_EQ(IdListCount(two.get()), 2);
    // An item's own size leaves the terminator out: 3 + 2 for "ab", then 3 + 6 for two characters
    // of three UTF-8 bytes each.
    EXPECT_EQ(IdItemSize(two.get()), 5);
    EXPECT_EQ(IdItemSize(NextIdItem(two.get())), 9);
}

TEST(IdList, DropLastItem)
{
    IdListPtr one = items({ "a" });
    DropLastIdItem(one.get());
    EXPECT_EQ(IdListSize(one.get()), 2u); // the desktop
    // Dropping from a list that is already empty must leave the terminator in place, and a null
    // list is accepted.
    DropLastIdItem(one.get());
    EXPECT_EQ(IdListSize(one.get()), 2u);
    DropLastIdItem(nullptr);

    IdListPtr three = items({ "a", "b", "c" });
    DropLastIdItem(three.get());
    IdListPtr expected = items({ "a", "b" });
    ASSERT_EQ(IdListSize(three.get()), IdListSize(expected.get()));
    EXPECT_EQ(std::memcmp(three.get(), expected.get(), IdListSize(expected.get())), 0);
}

TEST(IdList, JoinAndDuplicate)
{
    IdListPtr x = items({ "x", "y" });
    IdListPtr empty(DesktopIdList());
    IdListPtr joined(JoinIdLists(empty.get(), x.get()));
    ASSERT_EQ(IdListSize(joined.get()), IdListSize(x.get()));
    EXPECT_EQ(std::memcmp(joined.get(), x.get(), IdListSize(x.get())), 0);
    IdListPtr missingFirst(JoinIdLists(nullptr, x.get()));
    EXPECT_EQ(std::memcmp(missingFirst.get(), x.get(), IdListSize(x.get())), 0);

    IdListPtr a = items({ "a" });
    // Stepping past the first item of x, y gives a pointer into x's own memory that reads as the
    // list y. The join is therefore a, y, and x must stay alive until it is done.
    IdListPtr ab(JoinIdLists(a.get(), NextIdItem(x.get()) - 0));
    EXPECT_EQ(IdListCount(ab.get()), 2);
    IdListPtr copy(DuplicateIdList(ab.get()));
    EXPECT_NE(copy.get(), ab.get());
    EXPECT_EQ(std::memcmp(copy.get(), ab.get(), IdListSize(ab.get())), 0);

    IdListPtr last(LastIdItem(x.get()));
    EXPECT_EQ(IdItem::payload(last.get()), "y");
}

TEST(IdList, ItemPayloadKeepsKindAndName)
{
    IdListPtr item(IdItem::make(IdItem::Volume, QStringLiteral("/media/我的 U盘")));
    EXPECT_EQ(IdItem::kind(item.get()), IdItem::Volume);
    EXPECT_EQ(IdItem::payload(item.get()), QStringLiteral("/media/我的 U盘"));
    IdListPtr desktop(DesktopIdList());
    EXPECT_EQ(IdItem::kind(desktop.get()), IdItem::Kind(0));
}
