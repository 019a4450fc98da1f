#include "Modifiers/LoopRegion.h"

#include "DeckTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vyxDj;

TEST(LoopRegionTest, BoundsStaySortedAndClearingABoundDeactivates)
{
    LoopRegion r(8, 4);
    EXPECT_EQ(r.start(), 4);
    EXPECT_EQ(r.end(), 8);
    EXPECT_FALSE(r.active());

    LoopRegion s;
    s.setStart(4);
    s.setEnd(2);
    EXPECT_EQ(s.start(), 2);
    EXPECT_EQ(s.end(), 4);

    s.setActive(true, 3, Forward);
    EXPECT_TRUE(s.active());
    s.unsetEnd();
    EXPECT_FALSE(s.active());
    EXPECT_EQ(s.end(), 0);
    EXPECT_EQ(s.renderState(), LoopRegion::RenderState::NonActive);
    s.setActive(true); // incomplete: refused
    EXPECT_FALSE(s.active());
    EXPECT_EQ(s.length(), 0);
    EXPECT_TRUE(s.lengthIsMultipleOf(0.25));
}

TEST(LoopRegionTest, WrapsOnlyAfterThePlayHeadWasSeenInside)
{
    struct Step
    {
        double in;
        double out;
        bool wrapped;
    };
    struct Case
    {
        const char* name;
        PlayDirection direction;
        double selectedAt;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "ahead of the play head captures it", Forward, 3,
            { { 3.5, 3.5, false }, { 4.0, 4.0, false }, { 8.5, 4.5, true } } },
        { "jumped over is passed", Forward, 3, { { 8.5, 8.5, false }, { 9.0, 9.0, false }, { 12.0, 12.0, false } } },
        { "several lengths past land at the same phase", Forward, 5, { { 13.0, 5.0, true } } },
        { "selected at the end does not wrap", Forward, 8, { { 8.5, 8.5, false } } },
        { "reverse wraps below the start", Reverse, 6, { { 3.5, 7.5, true }, { 4.0, 8.0, true } } },
        { "moved back before the start stays captured", Forward, 5, { { 3.0, 3.0, false }, { 9.0, 5.0, true } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopRegion r(4, 8);
        r.setActive(true, c.selectedAt, c.direction);
        for (const Step& step : c.steps) {
            double p = step.in;
            EXPECT_EQ(r.process(p, c.direction), step.wrapped) << step.in;
            EXPECT_DOUBLE_EQ(p, step.out) << step.in;
        }
    }

    LoopRegion empty(4, 4); // start = end never wraps
    empty.setActive(true, 4, Forward);
    double p = 10;
    EXPECT_FALSE(empty.process(p, Forward));
    EXPECT_EQ(p, 10);
}

TEST(LoopRegionTest, RollRegionWrapsFromAnywhere)
{
    LoopRollRegion roll(10, 11);
    double p = 12.25;
    EXPECT_FALSE(roll.process(p, Forward)); // inactive
    roll.setActive(true);
    EXPECT_TRUE(roll.process(p, Forward));
    EXPECT_DOUBLE_EQ(p, 10.25);
    p = 9.75;
    EXPECT_TRUE(roll.process(p, Reverse));
    EXPECT_DOUBLE_EQ(p, 10.75);
    p = 10.5;
    EXPECT_FALSE(roll.process(p, Forward));
}

TEST(LoopRegionTest, EqualityIgnoresUnsetBoundsAndRenderStateAndUsesTheFineCompare)
{
    LoopRegion a;
    a.setStart(4);
    LoopRegion b;
    b.setStart(4 + 3e-12);
    EXPECT_TRUE(a == b);
    b.setStart(4 + 1e-10);
    EXPECT_TRUE(a != b);
    a.setEnd(8);
    a.unsetEnd(); // the stored end is 0 again and not compared
    LoopRegion c(4, 8);
    c.setActive(true, 5, Forward);
    LoopRegion d(4, 8);
    d.setActive(true, 1, Forward);
    EXPECT_TRUE(c == d);
    EXPECT_TRUE(fuzzyEqual12(0.0, 0.0));
    EXPECT_FALSE(fuzzyEqual12(0.0, 1e-300));
    EXPECT_TRUE(fuzzyEqual5(1.0, 1.000005));
    EXPECT_FALSE(fuzzyEqual5(-1.0, 1.0));
    EXPECT_TRUE(LoopRegion(0, 0.75).lengthIsMultipleOf(0.25));
    EXPECT_TRUE(LoopRegion(0, 0.7499999).lengthIsMultipleOf(0.25));
    EXPECT_FALSE(LoopRegion(0, 0.7).lengthIsMultipleOf(0.25));
}

TEST(LoopRegionTest, DirectionAwareHelpersAndAutoLoopTable)
{
    LoopRegion r(4, 8);
    EXPECT_EQ(LoopUtils::getLoopStart(r, Reverse), 8);
    EXPECT_EQ(LoopUtils::getLoopEnd(r, Reverse), 4);
    EXPECT_TRUE(LoopUtils::beatAfterEnd(8, r, Forward));
    EXPECT_TRUE(LoopUtils::beatBeforeOrEqualEnd(8, r, Forward));
    EXPECT_TRUE(LoopUtils::beatInLoop(8, r, Reverse));
    EXPECT_FALSE(LoopUtils::beatInLoop(4, r, Reverse));
    EXPECT_EQ(LoopUtils::advance(10, 2, Reverse), 8);
    EXPECT_EQ(LoopUtils::reverse(static_cast<PlayDirection>(7)), Forward);
    LoopRegion s;
    LoopUtils::setLoopStart(s, 12, Reverse);
    EXPECT_TRUE(s.endSet());
    EXPECT_FALSE(s.startSet());

    EXPECT_EQ(LoopUtils::autoLoopSizeByIndex(5), 1.0);
    EXPECT_EQ(LoopUtils::autoLoopSizeByIndex(0), 0.03125);
    EXPECT_EQ(LoopUtils::autoLoopSizeByIndex(11), 64.0);
    EXPECT_EQ(LoopUtils::autoLoopIndexBySizeInBeats(1), 5);
    EXPECT_EQ(LoopUtils::autoLoopIndexBySizeInBeats(0.75), 5);
    EXPECT_EQ(LoopUtils::closestAutoLoopIndexBySizeInBeats(0.7), 4);
    EXPECT_EQ(LoopUtils::autoLoopIndexBySizeInBeats(-1), 0);
    struct Case
    {
        double length, next, previous;
    };
    for (const Case& c : { Case { 0.75, 1, 0.5 }, Case { 1, 2, 0.5 }, Case { 64, 64, 32 },
             Case { 0.03125, 0.0625, 0.03125 }, Case { 0, 0.0625, 0.03125 }, Case { 100, 64, 64 } }) {
        EXPECT_EQ(LoopUtils::nextAutoLoopLength(c.length), c.next) << c.length;
        EXPECT_EQ(LoopUtils::previousAutoLoopLength(c.length), c.previous) << c.length;
    }
}

TEST(LoopRegionTest, AGridChangeKeepsTheLoopOnTheSameAudio)
{
    // Old grid 120 BPM, new grid 60 BPM: beat 8 (4 s) becomes beat 4.
    auto oldGrid = decktest::constantGrid(120, 44100, 44100 * 60);
    auto newGrid = decktest::constantGrid(60, 44100, 44100 * 60);
    LoopRegion complete(8, 12);
    complete.setActive(true, 9, Forward);
    LoopUtils::updateLoopRegionInBeatsUponTempoChange(complete, newGrid, oldGrid);
    EXPECT_DOUBLE_EQ(complete.start(), 4);
    EXPECT_DOUBLE_EQ(complete.end(), 6);
    EXPECT_TRUE(complete.active());

    LoopRegion startOnly;
    startOnly.setStart(8);
    LoopUtils::updateLoopRegionInBeatsUponTempoChange(startOnly, newGrid, oldGrid);
    EXPECT_DOUBLE_EQ(startOnly.start(), 4);
    EXPECT_FALSE(startOnly.endSet());
    EXPECT_EQ(startOnly.end(), 0);
}
