/*
 * Checks two ways of bringing a stored window rectangle back onto the screens. fitOntoScreens
 * moves the window wholly inside one screen and also raises small sizes to a minimum. ontoScreens
 * is more lenient: a window that hangs over an edge stays where it is while enough of its top can
 * be grabbed. Each test runs a table of stored and expected rectangles, and both cover an empty
 * list of screens.
 */
#include "core/settings/WindowPlacement.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

const QSize Minimum(200, 150);
const QList<QRect> OneScreen { QRect(0, 0, 1600, 1000) };
// A laptop below-left of a wider monitor, its panel taking 40 pixels at the top.
const QList<QRect> TwoScreens { QRect(0, 40, 1920, 1040), QRect(-1366, 1080, 1366, 768) };

} // namespace

TEST(WindowPlacement, StoredGeometryLandsWhollyOnAScreen)
{
    // The stored numbers are kept as qint64, which can hold intMax + 1024, a right edge too large
    // for an int.
    constexpr qint64 intMax = std::numeric_limits<int>::max();
    constexpr qint64 intMin = std::numeric_limits<int>::min();
    // A window past the right edge is pushed back to 1600 - 1024 = 576. The one between the
    // screens ends at x -900 and y 500, so it is 900 pixels from the first screen but 580 from the
    // second, and moves down to 1080.
    const struct
    {
        const char *name;
        QList<QRect> screens;
        qint64 left, top, width, height;
        QRect expected;
    } cases[] = {
        { "as stored", OneScreen, 10, 10, 1024, 800, QRect(10, 10, 1024, 800) },
        { "larger than the screen", OneScreen, 10, 10, 99999, 99999, QRect(0, 0, 1600, 1000) },
        { "the far ends of the integers", OneScreen, intMax, intMin, 1024, 800, QRect(576, 0, 1024, 800) },
        { "a monitor to the right, unplugged", OneScreen, 1700, 10, 1024, 800, QRect(576, 10, 1024, 800) },
        { "half off the right edge", OneScreen, 1000, 10, 1024, 800, QRect(576, 10, 1024, 800) },
        { "title bar above the screen", OneScreen, 10, -300, 1024, 800, QRect(10, 0, 1024, 800) },
        { "negative and zero sizes", OneScreen, 10, 10, -5, 0, QRect(10, 10, 200, 150) },
        { "on the second screen", TwoScreens, -1300, 1100, 1024, 700, QRect(-1300, 1100, 1024, 700) },
        { "mostly on the second screen", TwoScreens, -1000, 900, 800, 600, QRect(-1000, 1080, 800, 600) },
        { "under the first screen's panel", TwoScreens, 100, 0, 1024, 800, QRect(100, 40, 1024, 800) },
        { "between the screens, nearer the second", TwoScreens, -1300, 200, 400, 300, QRect(-1300, 1080, 400, 300) },
        { "larger than the second screen", TwoScreens, -1366, 1080, 1600, 1000, QRect(-1366, 1080, 1366, 768) },
        { "no screens: only the size is checked", {}, 30, 40, 100, 100, QRect(30, 40, 200, 150) },
    };
    for (const auto &c : cases) {
        EXPECT_EQ(WindowPlacement::fitOntoScreens(c.left, c.top, c.width, c.height, c.screens, Minimum), c.expected)
            << c.name;
    }
}

TEST(WindowPlacement, KeepsAWindowThatCanBeGrabbedAndBringsBackOneThatCannot)
{
    const QList<QRect> two = { QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024) };
    struct Case
    {
        const char *what;
        QRect stored;
        QRect expected;
    };
    // Far right gives 1920 + 1280 - 400 = 2800. At x -395 only 5 columns show, so the window moves
    // to 0. The 2500 wide window has 120 columns on the first screen and 1280 on the second, yet
    // goes to the first, where its top left corner lies.
    const Case cases[] = {
        { "on the first screen", QRect(10, 10, 400, 500), QRect(10, 10, 400, 500) },
        { "across both", QRect(1700, 100, 400, 500), QRect(1700, 100, 400, 500) },
        { "hanging off the bottom", QRect(100, 900, 400, 500), QRect(100, 900, 400, 500) },
        { "title bar above every screen", QRect(100, -300, 400, 500), QRect(100, 0, 400, 500) },
        { "far right, off every screen", QRect(5000, 200, 400, 500), QRect(2800, 200, 400, 500) },
        { "far left and up", QRect(-3000, -3000, 400, 500), QRect(0, 0, 400, 500) },
        { "only a sliver showing", QRect(1900, 100, 400, 500), QRect(1900, 100, 400, 500) },
        { "a sliver too thin to grab", QRect(-395, 100, 400, 500), QRect(0, 100, 400, 500) },
        { "larger than the screen it lands on", QRect(9000, 9000, 3000, 2000), QRect(1920, 0, 1280, 1024) },
        { "larger than the screen it is on", QRect(10, 10, 100000, 100000), QRect(0, 0, 1920, 1080) },
        { "taller than the screen it is on", QRect(2000, 50, 400, 3000), QRect(2000, 0, 400, 1024) },
        { "wider than the screen that holds its title", QRect(1800, 100, 2500, 500), QRect(0, 100, 1920, 500) },
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowPlacement::ontoScreens(c.stored, two), c.expected) << c.what;
    // Without screens nothing is changed, not even the size, whereas fitOntoScreens still applies
    // its minimum.
    EXPECT_EQ(WindowPlacement::ontoScreens(QRect(5000, 5000, 400, 500), {}), QRect(5000, 5000, 400, 500))
        << "no screens known: left as stored";
}
