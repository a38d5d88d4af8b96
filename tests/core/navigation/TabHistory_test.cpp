/*
 * Checks the back and forward history that each tab keeps as a list of entries and a position in
 * it. Recording cuts off what lies after the position and appends, while back, forward and jump
 * move the position and leave the list alone. A move that is not possible returns nullopt and
 * changes nothing. The tests step through small cases, then compare a long pseudo-random walk with
 * a simple model, and finally cover restoring a saved list and dropping entries from it.
 */
#include "core/navigation/TabHistory.h"

#include <gtest/gtest.h>

namespace {

// Checks the invariants that every step must keep.
void expectSound(const TabHistory &h)
{
    // Every tab is checked, including those a test never touched, so a new TabHistory must already
    // hold an entry in each one. A failed ASSERT leaves only this helper, not the test that called
    // it.
    for (int t = 0; t < TabHistory::TabCount; ++t) {
        ASSERT_FALSE(h.entries(t).isEmpty()) << "tab " << t;
        EXPECT_GE(h.index(t), 0) << "tab " << t;
        EXPECT_LT(h.index(t), h.entries(t).size()) << "tab " << t;
    }
}

} // namespace

TEST(TabHistory, VisitBackBackThenOpenDropsTheForwardPart)
{
    TabHistory h;
    h.reset(0, "/A");
    h.record(0, "/B");
    h.record(0, "/C");
    EXPECT_EQ(h.back(0), std::optional<QString>("/B"));
    EXPECT_EQ(h.back(0), std::optional<QString>("/A"));
    // Two steps back have put the position at 0, so recording cuts "/B" and "/C" and leaves "/D"
    // at index 1.
    h.record(0, "/D");
    EXPECT_EQ(h.entries(0), QStringList({ "/A", "/D" }));
    EXPECT_EQ(h.index(0), 1);
    EXPECT_EQ(h.forward(0), std::nullopt);
    EXPECT_EQ(h.index(0), 1);
    expectSound(h);
}

TEST(TabHistory, EndsChangeNothing)
{
    TabHistory h;
    h.reset(2, "/only");
    EXPECT_EQ(h.back(2), std::nullopt);
    EXPECT_EQ(h.forward(2), std::nullopt);
    EXPECT_EQ(h.entries(2), QStringList({ "/only" }));
    EXPECT_EQ(h.index(2), 0);

    // Recording moves to the new entry, so there is nothing ahead of it until back() has been
    // called.
    h.record(2, "/next");
    EXPECT_EQ(h.forward(2), std::nullopt);
    EXPECT_EQ(h.index(2), 1);
    EXPECT_EQ(h.back(2), std::optional<QString>("/only"));
    EXPECT_EQ(h.back(2), std::nullopt);
    EXPECT_EQ(h.index(2), 0);
    EXPECT_EQ(h.forward(2), std::optional<QString>("/next"));
    expectSound(h);
}

TEST(TabHistory, TabsKeepTheirOwnHistories)
{
    TabHistory h;
    for (int t = 0; t < TabHistory::TabCount; ++t)
        h.reset(t, "/home");
    h.record(0, "/A");
    h.record(0, "/B");
    h.record(1, "/X");
    EXPECT_EQ(h.current(0), "/B");
    EXPECT_EQ(h.back(0), std::optional<QString>("/A"));
    EXPECT_EQ(h.current(1), "/X");
    EXPECT_EQ(h.entries(1), QStringList({ "/home", "/X" }));
    for (int t = 2; t < TabHistory::TabCount; ++t)
        EXPECT_EQ(h.entries(t), QStringList({ "/home" }));
    expectSound(h);
}

// A visit to the folder already shown is still a step of its own; entries are not merged when they
// are equal.
TEST(TabHistory, RepeatedVisitsAreKept)
{
    TabHistory h;
    h.reset(0, "/A");
    h.record(0, "/A");
    h.record(0, "/A");
    EXPECT_EQ(h.entries(0), QStringList({ "/A", "/A", "/A" }));
    EXPECT_EQ(h.index(0), 2);
}

TEST(TabHistory, JumpMovesThePositionAndKeepsEveryEntry)
{
    TabHistory h;
    h.reset(3, "/A");
    h.record(3, "/B");
    h.record(3, "/C");
    EXPECT_EQ(h.jump(3, 0), std::optional<QString>("/A"));
    EXPECT_EQ(h.entries(3), QStringList({ "/A", "/B", "/C" }));
    EXPECT_EQ(h.forward(3), std::optional<QString>("/B"));
    // The forward step above left the position at 1, and the refused jumps must not move it. With
    // three entries, 3 is the first index past the end.
    for (int bad : { -1, 3, 100 }) {
        EXPECT_EQ(h.jump(3, bad), std::nullopt) << bad;
        EXPECT_EQ(h.index(3), 1) << bad;
    }
    expectSound(h);
}

TEST(TabHistory, ResetLeavesOneEntry)
{
    TabHistory h;
    h.reset(0, "/A");
    h.record(0, "/B");
    h.reset(0, "/fallback");
    EXPECT_EQ(h.entries(0), QStringList({ "/fallback" }));
    EXPECT_EQ(h.index(0), 0);
}

TEST(TabHistory, TabsOutsideTheRangeAreRefused)
{
    TabHistory h;
    h.reset(0, "/A");
    // For a tab number outside the range, changes are ignored and reads give an empty result, and
    // tab 0 must come through untouched.
    for (int bad : { -1, 6, 42 }) {
        h.reset(bad, "/x");
        h.record(bad, "/y");
        EXPECT_EQ(h.back(bad), std::nullopt);
        EXPECT_EQ(h.forward(bad), std::nullopt);
        EXPECT_EQ(h.jump(bad, 0), std::nullopt);
        EXPECT_TRUE(h.entries(bad).isEmpty());
        EXPECT_EQ(h.current(bad), QString());
    }
    EXPECT_EQ(h.entries(0), QStringList({ "/A" }));
    expectSound(h);
}

// A long random walk of visits and moves keeps the invariants and agrees with a
// plain model of the rules.
TEST(TabHistory, RandomWalkAgreesWithAModel)
{
    TabHistory h;
    h.reset(0, "/0");
    std::vector<QString> model { "/0" };
    int pos = 0;
    unsigned seed = 12345;
    // The seed is fixed, so each run takes the same walk, and unsigned overflow simply wraps. The
    // upper bits are used because the low bits of such a generator repeat after a few steps, which
    // would make next() % 4 a short cycle.
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int step = 0; step < 2000; ++step) {
        switch (next() % 4) {
        case 0: {
            const QString f = QStringLiteral("/%1").arg(step);
            // Cutting the model to pos + 1 entries drops its forward part, as record() must do.
            model.resize(pos + 1);
            model.push_back(f);
            pos = int(model.size()) - 1;
            h.record(0, f);
            break;
        }
        case 1:
            // The expectation reads pos before it is moved, since whether a step is possible
            // depends on the old position.
            EXPECT_EQ(h.back(0).has_value(), pos > 0);
            pos = std::max(0, pos - 1);
            break;
        case 2:
            EXPECT_EQ(h.forward(0).has_value(), pos < int(model.size()) - 1);
            pos = std::min(int(model.size()) - 1, pos + 1);
            break;
        case 3: {
            // The range runs one past the last index: with 3 entries the target is 0 to 3, and 3
            // must be refused.
            const int target = int(next() % (model.size() + 1));
            EXPECT_EQ(h.jump(0, target).has_value(), target < int(model.size()));
            if (target < int(model.size()))
                pos = target;
            break;
        }
        }
        // Asserted at every step, because after the first disagreement all later ones would only
        // follow from it.
        ASSERT_EQ(h.index(0), pos) << "step " << step;
        ASSERT_EQ(h.current(0), model[pos]) << "step " << step;
        ASSERT_EQ(h.entries(0).size(), qsizetype(model.size())) << "step " << step;
    }
    expectSound(h);
}

TEST(TabHistory, RestoredWholeAndEntriesThatAreGoneDropped)
{
    TabHistory h;
    h.restore(2, { "/a", "/b", "/c", "/d" }, 2);
    EXPECT_EQ(h.entries(2), (QStringList { "/a", "/b", "/c", "/d" }));
    EXPECT_EQ(h.index(2), 2);
    // Neither this call nor the one with an empty list may replace the history restored above, so
    // "/c" stays current.
    h.restore(2, { "/x" }, 1); // a position outside the list: nothing
    h.restore(2, {}, 0);
    EXPECT_EQ(h.current(2), "/c");

    struct Case
    {
        QStringList entries;
        int index;
        QStringList gone;
        QStringList left;
        int at;
    };
    // The position follows its entry. In the first case "/b" goes from before it, so "/c" moves
    // from index 2 to 1. The list must never become empty, hence the entry kept when all are gone.
    const Case cases[] = {
        { { "/a", "/b", "/c", "/d" }, 2, { "/b" }, { "/a", "/c", "/d" }, 1 },
        { { "/a", "/b", "/c", "/d" }, 2, { "/c" }, { "/a", "/b", "/d" }, 1 }, // the one before
        { { "/a", "/b", "/c" }, 1, { "/a", "/b" }, { "/c" }, 0 }, // none before: the first left
        { { "/a", "/b", "/c" }, 1, { "/a", "/b", "/c" }, { "/b" }, 0 }, // all gone: the position's stays
        { { "/a", "/a", "/b" }, 2, {}, { "/a", "/a", "/b" }, 2 },
    };
    for (const Case &c : cases) {
        // Restoring replaces the whole history of the tab, so nothing carries over from the case
        // before.
        h.restore(0, c.entries, c.index);
        h.dropEntries(0, [&](const QString &e) { return c.gone.contains(e); });
        EXPECT_EQ(h.entries(0), c.left);
        EXPECT_EQ(h.index(0), c.at);
    }
}
