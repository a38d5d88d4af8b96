#include "core/ElideText.h"

#include <gtest/gtest.h>

namespace {

// One unit per code unit: a character of two code units is twice as wide.
int units(const QString &text)
{
    return int(text.size());
}

} // namespace

TEST(ElideText, TheMiddlePartGivesWayAtCharacterBoundaries)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two code units
    const QString accent = QStringLiteral("e\u0301"); // e and a combining accent
    const struct
    {
        QString head, middle, tail;
        int width;
        QString expected;
    } cases[] = {
        { "DATA(", "/media/me/DATA", ")", 40, "DATA(/media/me/DATA)" },
        { "DATA(", "/media/me/DATA", ")", 19, "DATA(/media…e/DATA)" },
        { "DATA(", "/media/me/DATA", ")", 12, "DATA(/me…TA)" },
        { "", "/media/very/long/mount", "(USB)", 14, "/med…ount(USB)" },
        // Not even one character of the middle: the ends stay.
        { "DATA(", "/media/me/DATA", ")", 3, "DATA(…)" },
        // Characters of several code units are kept or dropped whole.
        { "", "ab" + emoji + emoji + "cd", "", 7, "ab" + emoji + "…cd" },
        { "", "ab" + emoji + emoji + "cd", "", 6, "ab…cd" },
        { "", accent + accent + accent + accent, "", 5, accent + "…" + accent },
    };
    for (const auto &c : cases) {
        const QString got = ElideText::keepingEnds(c.head, c.middle, c.tail, c.width, units);
        EXPECT_EQ(got, c.expected) << c.middle.toStdString() << " in " << c.width;
    }
}
