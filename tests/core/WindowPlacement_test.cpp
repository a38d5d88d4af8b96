/*
 * Checks where WindowPlacement::ontoScreens() puts a stored window on two screens side by side.
 * One that can still be grabbed stays, even partly outside; others are moved onto a screen and
 * shrunk if larger than it.
 */
#include "core/WindowPlacement.h"

#include <gtest/gtest.h>

TEST(WindowPlacement, KeepsAWindowThatCanBeGrabbedAndBringsBackOneThatCannot)
{
    const QList<QRect> two = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct Case { const char *what; QRect stored; QRect expected; };
    // The right edge of the second screen is at 1920 + 1280 = 3200, so a window 400 wide stored at
    // x 5000 lands at 2800 and keeps its y of 200.
    const Case cases[] = {
        {"on the first screen", QRect(10, 10, 400, 500), QRect(10, 10, 400, 500)},
        {"across both", QRect(1700, 100, 400, 500), QRect(1700, 100, 400, 500)},
        {"hanging off the bottom", QRect(100, 900, 400, 500), QRect(100, 900, 400, 500)},
        {"title bar above every screen", QRect(100, -300, 400, 500), QRect(100, 0, 400, 500)},
        {"far right, off every screen", QRect(5000, 200, 400, 500), QRect(2800, 200, 400, 500)},
        {"far left and up", QRect(-3000, -3000, 400, 500), QRect(0, 0, 400, 500)},
        {"only a sliver showing", QRect(1900, 100, 400, 500), QRect(1900, 100, 400, 500)},
        {"a sliver too thin to grab", QRect(-395, 100, 400, 500), QRect(0, 100, 400, 500)},
        {"larger than the screen it lands on", QRect(9000, 9000, 3000, 2000), QRect(1920, 0, 1280, 1024)},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowPlacement::ontoScreens(c.stored, two), c.expected) << c.what;
    EXPECT_EQ(WindowPlacement::ontoScreens(QRect(5000, 5000, 400, 500), {}), QRect(5000, 5000, 400, 500))
        << "no screens known: left as stored";
}
