#include "core/system/ElideText.h"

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

// A message box with a long name grew past the screen and showed only part of its text:
// runs too long to wrap get places to break, between characters, and nothing else changes.
TEST(ElideText, LongRunsGetPlacesToBreakAndTheRestStaysAsItIs)
{
    const QChar zwsp(0x200B);
    const QString longName = QString(100, QLatin1Char('L')) + QStringLiteral(".txt");
    const QString broken = ElideText::breakableLongRuns(QStringLiteral("无法重命名为“%1”。").arg(longName), 40);
    QString without = broken;
    without.remove(zwsp);
    EXPECT_EQ(without, QStringLiteral("无法重命名为“%1”。").arg(longName));
    int run = 0, longest = 0;
    for (QChar c : broken) {
        run = c == zwsp ? 0 : run + 1;
        longest = std::max(longest, run);
    }
    EXPECT_LE(longest, 46); // the Chinese around it may break anywhere, the name now every 40
    EXPECT_GE(broken.count(zwsp), 2);

    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QString pairs = ElideText::breakableLongRuns(emoji.repeated(50), 10);
    for (qsizetype i = 0; i < pairs.size(); ++i) {
        if (pairs[i] == zwsp) {
            EXPECT_TRUE(pairs[i - 1].isLowSurrogate()) << i; // never inside a character
        }
    }
    for (const QString &plain : { QStringLiteral("short text"), QStringLiteral("文件夹“/tmp/a b/c”已不存在。") })
        EXPECT_EQ(ElideText::breakableLongRuns(plain, 40), plain);
}

// A line no screen shows whole keeps its ends, so a label never lays out a megabyte; short
// lines, and the lines around a long one, stay as they are.
TEST(ElideText, CappedKeepsTheEndsOfOverlongLines)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\x82"); // two code units
    const QString longLine = "a" + QString(3000, 'x') + "z";
    struct Case
    {
        QString text;
        QString expected;
    } cases[] = {
        { "short", "short" },
        { QString(801, 'q'), QString(801, 'q') },
        { longLine, "a" + QString(399, 'x') + ElideText::Ellipsis + QString(399, 'x') + "z" },
        { "first\n" + longLine + "\nlast",
            "first\na" + QString(399, 'x') + ElideText::Ellipsis + QString(399, 'x') + "z\nlast" },
        // Never between the halves of a character: the one at the cut goes whole or not at all.
        { QString(399, 'p') + emoji + QString(3000, 'm'), QString(399, 'p') + ElideText::Ellipsis + QString(400, 'm') },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ElideText::capped(c.text), c.expected) << c.text.left(20).toStdString();
}

// A long GBK name elided keeps its note: without it, it reads as the UTF-8 name beside it.
TEST(ElideText, AGbkNameKeepsItsNote)
{
    const QString gbk = QString::fromUtf8("长长长长长长长长长长x（GBK）");
    const QString utf8 = QString::fromUtf8("长长长长长长长长长长长长x");
    EXPECT_EQ(ElideText::keepingNote(gbk, 100, units), gbk);
    EXPECT_EQ(ElideText::keepingNote(gbk, 12, units), QString::fromUtf8("长长长…长长x（GBK）"));
    EXPECT_EQ(ElideText::keepingNote(gbk, 6, units), QString::fromUtf8("…（GBK）"));
    EXPECT_EQ(ElideText::keepingNote(utf8, 8, units), utf8) << "others are left to the view";
}
