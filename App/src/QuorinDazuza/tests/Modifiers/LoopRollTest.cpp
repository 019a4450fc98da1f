#include "Modifiers/LoopModifier.h"
#include "Modifiers/LoopRollModifier.h"
#include "Modifiers/PositionModifierStack.h"

#include "ModifierTestDeck.h"

#include <gtest/gtest.h>

using namespace decktest;

namespace {

struct Jumper : PositionModifierBase
{
    using PositionModifierBase::PositionModifierBase;
    void process(const double&) override { }
};

struct RollDeck : LongTrackDeck
{
    explicit RollDeck(double rollQuantize = 2.0)
        : LongTrackDeck(false, rollQuantize)
    {
        loadTrack();
        stack().eventManager().registerListener(this, &RollDeck::onActive, false);
    }
    ~RollDeck() { stack().eventManager().unregisterListener(this, &RollDeck::onActive, false); }
    LoopRollModifier& roll() { return *stack().loopRollModifier(); }
    LoopRollEvents::DividerChange divide(int divider)
    {
        LoopRollEvents::DividerChange change;
        change.divider = divider;
        stack().eventManager().executeEventInAudio(&change);
        return change;
    }
    void onActive(LoopRollEvents::ActiveChanged* e) { announced.push_back(e->active); }
    std::vector<bool> announced;
};

TEST(LoopRoll, StartsAtTheQuantisedPlayHeadAndNeverBehindIt)
{
    struct Case
    {
        const char* name;
        double rollQuantize;
        bool analysed;
        vyxDj::PlayDirection direction;
        int divider;
        double head, start, end;
    };
    for (const Case& c : {
             Case { "one beat", 2, true, vyxDj::Forward, 4, 10.3, 10.25, 11.25 },
             Case { "1/8 beat", 2, true, vyxDj::Forward, 32, 10.37, 10.25, 10.375 },
             Case { "1/8 beat, grid point ahead", 2, true, vyxDj::Forward, 32, 10.40, 10.5, 10.625 },
             Case { "1/16 beat behind the head moves on a grid step", 2, true, vyxDj::Forward, 64, 10.37, 10.5, 10.5625 },
             Case { "one-beat grid: on to the next beat, not a quarter", 8, true, vyxDj::Forward, 64, 10.45, 11.0,
                 11.0625 },
             Case { "one-beat grid in reverse", 8, true, vyxDj::Reverse, 64, 10.55, 9.9375, 10.0 },
             Case { "no analysed grid", 2, false, vyxDj::Forward, 16, 10.3, 10.3, 10.55 },
             Case { "reverse", 2, true, vyxDj::Reverse, 4, 10.3, 9.25, 10.25 },
         }) {
        RollDeck d(c.rollQuantize);
        d.stack().beatQuantizer().setAnalyzed(c.analysed);
        d.placeAt(c.head);
        d.send(PlaybackEvents::DirectionChange(c.direction));
        const auto change = d.divide(c.divider);
        EXPECT_TRUE(change.accepted) << c.name;
        EXPECT_TRUE(change.active) << c.name;
        EXPECT_DOUBLE_EQ(change.start, c.start) << c.name;
        EXPECT_DOUBLE_EQ(change.end, c.end) << c.name;
        EXPECT_EQ(d.announced, std::vector<bool>({ true })) << c.name;
    }
}

TEST(LoopRoll, WrapsWithTheOvershootAndStopsTheLoopFromWrapping)
{
    RollDeck d;
    d.stack().beatQuantizer().setAnalyzed(true);
    d.placeAt(10.3);
    vyxDj::LoopRegion loop(10.0, 10.5);
    LoopEvents::CreateLoopAt at;
    at.loop = loop;
    d.stack().eventManager().executeEventInAudio(&at);
    d.send(PlaybackEvents::Play());
    d.divide(4); // [10.25, 11.25]
    d.playFrames(22050 + 1);
    EXPECT_NEAR(d.stack().beat(), 10.3, 1e-9) << "10.3 + 1 wraps to 10.25 + 0.05; the loop stayed out";
    d.divide(0);
    EXPECT_EQ(d.announced, std::vector<bool>({ true, false }));
    d.playFrames(22050 / 2);
    EXPECT_LT(d.stack().beat(), 10.5) << "the loop wraps again once the roll is over";
}

TEST(LoopRoll, ANewDividerKeepsTheBoundTheRollStartedFrom)
{
    for (const auto& [direction, start, end] :
        { std::tuple { vyxDj::Forward, 10.25, 10.75 }, std::tuple { vyxDj::Reverse, 9.75, 10.25 } }) {
        RollDeck d;
        d.stack().beatQuantizer().setAnalyzed(true);
        d.placeAt(10.3);
        d.send(PlaybackEvents::DirectionChange(direction));
        d.divide(4);
        const auto change = d.divide(8);
        EXPECT_DOUBLE_EQ(change.start, start);
        EXPECT_DOUBLE_EQ(change.end, end);
        EXPECT_TRUE(change.active);
        EXPECT_EQ(d.announced.size(), 1u) << "a resize is not announced";
    }
}

TEST(LoopRoll, CueJumpsMoveTheRollOtherJumpsLeaveIt)
{
    for (const auto& [source, start] : { std::pair { int(PositionModifierStack::QuickCueSlot), 32.0 },
             std::pair { int(PositionModifierStack::CueSlot), 32.0 },
             std::pair { int(PositionModifierStack::JumpSlot), 10.0 } }) {
        RollDeck d;
        d.stack().beatQuantizer().setAnalyzed(true);
        d.placeAt(10.0);
        d.divide(4);
        Jumper jumper(&d.stack(), source);
        d.stack().jumpEvent(22.0, &jumper);
        EXPECT_DOUBLE_EQ(d.roll().startBeat(), start) << source;
        EXPECT_DOUBLE_EQ(d.roll().endBeat(), start + 1.0) << source;
    }
}

TEST(LoopRoll, ScratchingBackwardsWrapsAtTheStart)
{
    RollDeck d;
    d.stack().beatQuantizer().setAnalyzed(true);
    d.placeAt(10.3);
    d.divide(4); // [10.25, 11.25]
    d.send(ScratchEvents::Start());
    d.send(ScratchEvents::DirectionChange(1));
    Jumper platter(&d.stack(), PositionModifierStack::ScratchSlot);
    d.stack().jump(-0.3, &platter);
    d.playFrames(1);
    EXPECT_NEAR(d.stack().beat(), 11.25 + (10.0 - 10.25), 1e-12);
}

} // namespace
