/*
 * Checks that a set width replaces the caption-dependent width on each tab, and that zero brings
 * the natural width back.
 */
#include "widgets/TTabControl.h"

#include <QTest>
#include <gtest/gtest.h>

TEST(TTabControl, EveryTabTakesTheSetWidth)
{
    TTabControl tabs;
    tabs.setExpanding(false);
    for (const char *text : { "/", "/a much longer caption than the others", "计算机" })
        tabs.addTab(QString::fromUtf8(text));
    // Three tabs at the widest setting take 900 pixels, so they fit without crowding.
    tabs.resize(1200, 25);
    tabs.show();
    const int natural = tabs.tabRect(1).width();
    // Without unequal natural widths, the equal widths below would prove nothing.
    ASSERT_NE(tabs.tabRect(0).width(), natural);

    for (int width : { 40, 113, 300 }) {
        tabs.setTabWidth(width);
        for (int i = 0; i < tabs.count(); ++i)
            EXPECT_EQ(tabs.tabRect(i).width(), width) << width << " tab " << i;
        // The caption's room is the tab less the style's margins.
        EXPECT_LT(tabs.captionRoom(), width);
        // At width 40 this means the room must stay above 0.
        EXPECT_GT(tabs.captionRoom(), width - 40);
    }
    tabs.setTabWidth(0);
    EXPECT_EQ(tabs.tabRect(1).width(), natural);
}
