/*
 * Checks how wanted widths are cut down to the room there is: the widest are lowered to a common
 * level until the sum fits, and narrower ones stay whole.
 */
#include "core/settings/ShareWidths.h"

#include <gtest/gtest.h>

TEST(ShareWidths, TheWidestGiveWayFirst)
{
    // With {5, 40, 40, 40} in 100, the 5 stays and 95 is split three ways; the two pixels left
    // over go to the earlier columns: 32, 32, 31. A negative width or room counts as 0.
    const struct
    {
        std::vector<int> wanted;
        int room;
        std::vector<int> expected;
    } cases[] = {
        { { 250, 100 }, 720, { 250, 100 } },
        { { 250, 9999 }, 720, { 250, 470 } },
        { { 9999, 9999 }, 720, { 360, 360 } },
        { { 250, 100 }, 301, { 201, 100 } },
        { { 5, 40, 40, 40 }, 20, { 5, 5, 5, 5 } },
        { { 5, 40, 40, 40 }, 100, { 5, 32, 32, 31 } },
        { { -3, 50 }, 10, { 0, 10 } },
        { { 250, 100 }, -40, { 0, 0 } },
        { {}, 10, {} },
    };
    for (const auto &c : cases) {
        const std::vector<int> got = shareWidths(c.wanted, c.room);
        EXPECT_EQ(got, c.expected) << "room " << c.room;
    }
}
