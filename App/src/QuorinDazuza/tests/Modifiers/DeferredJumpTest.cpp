#include "Modifiers/BeatQuantizer.h"
#include "Modifiers/DeferredJumpAspect.h"
#include "Modifiers/PositionModifierStack.h"

#include "ModifierTestDeck.h"

#include <gtest/gtest.h>

#include <limits>

using namespace decktest;

namespace {

TEST(BeatQuantizer, RoundsToTheGridOnlyWhenSizedAndAnalysed)
{
    BeatQuantizer q;
    q.setThirtysecondToQuantizeTo(1);
    EXPECT_EQ(q.quantizeToNearest(10.3), 10.3) << "not analysed";
    q.setAnalyzed(true);
    struct Case
    {
        double x, nearest, next, previous;
    };
    for (const Case& c : { Case { 10.3, 10.25, 10.375, 10.25 }, Case { 10.25, 10.25, 10.25, 10.125 },
             Case { 10.0625, 10.125, 10.125, 10.0 }, Case { -10.0625, -10.125, -10.0, -10.125 } }) {
        EXPECT_DOUBLE_EQ(q.quantizeToNearest(c.x), c.nearest) << c.x;
        EXPECT_DOUBLE_EQ(q.quantizeToNext(c.x), c.next) << c.x;
        EXPECT_DOUBLE_EQ(q.quantizeToPrevious(c.x), c.previous) << c.x;
    }
    EXPECT_DOUBLE_EQ(q.quantizeToNearest(10.3, 8), 10.0);
    EXPECT_EQ(q.quantizeSizeInBeats(), 0.125);
    q.setThirtysecondToQuantizeTo(0);
    EXPECT_EQ(q.quantizeToNext(10.3), 10.3);
}

TEST(BeatQuantizer, BeatsThatCannotBeRoundedComeBackUnchanged)
{
    BeatQuantizer q;
    q.setThirtysecondToQuantizeTo(8);
    q.setAnalyzed(true);
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(q.quantizeToNearest(inf), inf);
    EXPECT_TRUE(std::isnan(q.quantizeToNearest(std::nan(""))));
    EXPECT_EQ(q.quantizeToNearest(1e308, 1e-300), 1e308);
}

// An owner of the aspect whose condition the test chooses.
class Owner : public DeferredJumpAspect
{
public:
    using DeferredJumpAspect::DeferredJumpAspect;
    bool deferredJumpCondition() override { return condition; }
    void deferredJumpGotDisabled() override { ++disabled; }
    bool condition = true;
    int disabled = 0;
};

struct DeferredJump : testing::Test, LongTrackDeck
{
    DeferredJump()
    {
        loadTrack();
        quantize(8); // one beat
    }
    // The slip-mode position follows the play head on a deck in no excursion.
    void at(double beat)
    {
        placeAt(beat);
        deck.period(1);
    }
};

TEST_F(DeferredJump, PlansKeepTheBeatPhase)
{
    struct Case
    {
        const char* name;
        vyxDj::PlayDirection direction;
        double divider, p, x;
        double from, to;
    };
    const Case cases[] = {
        { "small gap: at once, off by the phase", vyxDj::Forward, 2, 20.4, 8.0, 20.4, 8.4 },
        { "large gap: wait for the next beat", vyxDj::Forward, 2, 20.7, 8.0, 21.0, 8.0 },
        { "target later in its cell: wait", vyxDj::Forward, 2, 20.2, 8.5, 20.5, 8.5 },
        { "wait too long: at once into the next cell", vyxDj::Forward, 2, 20.2, 8.9, 20.2, 9.2 },
        { "reverse: wait down to the phase", vyxDj::Reverse, 2, 20.6, 8.2, 20.2, 8.2 },
        { "reverse, target earlier in its cell: at once", vyxDj::Reverse, 2, 20.6, 8.8, 20.6, 8.6 },
        { "divider 1: always at once", vyxDj::Forward, 1, 20.7, 8.0, 20.7, 8.7 },
        { "divider 1 reverse", vyxDj::Reverse, 1, 20.3, 8.6, 20.3, 8.3 },
    };
    for (const Case& c : cases) {
        Owner owner(&stack());
        owner.setFudgeQuantizationDivider(c.divider);
        PlaybackEvents::DirectionChange direction(c.direction);
        owner.directionChange(&direction);
        PlaybackEvents::Play play;
        owner.play(&play);
        at(c.p);
        ASSERT_NEAR(stack().slipModeBeat(), c.p, 1e-9) << c.name;
        ASSERT_TRUE(owner.jumpDeferred(c.x)) << c.name;
        EXPECT_TRUE(owner.isActive()) << c.name;
        EXPECT_NEAR(owner.beatToJumpFrom(), c.from, 1e-9) << c.name;
        EXPECT_NEAR(owner.beatToJumpTo(), c.to, 1e-9) << c.name;
    }
}

TEST_F(DeferredJump, RefusesWhenItCannotKeepThePhase)
{
    Owner owner(&stack());
    PlaybackEvents::Play play;
    at(20.4);
    EXPECT_FALSE(owner.jumpDeferred(8.0)) << "stopped deck whose owner jumps at once";
    owner.condition = false;
    EXPECT_TRUE(owner.jumpDeferred(8.0)) << "an owner that defers while stopped";
    owner.disable();
    owner.condition = true;
    owner.play(&play);
    quantize(0);
    EXPECT_FALSE(owner.jumpDeferred(8.0)) << "no quantisation";
    quantize(8);
    ScratchEvents::Start scratch;
    owner.onScratchStart(&scratch);
    EXPECT_FALSE(owner.jumpDeferred(8.0)) << "scratching";
    ScratchEvents::Stop scratchStop;
    owner.onScratchStop(&scratchStop);
    quantize(7); // 7/8 beat: after 59.5 the next grid point is 60.375, past the track's 60 beats
    at(59.6);
    EXPECT_FALSE(owner.jumpDeferred(8.0)) << "next grid point beyond the last valid beat";
    at(58.5);
    EXPECT_TRUE(owner.jumpDeferred(8.0));
}

TEST_F(DeferredJump, CancellationsTellTheOwnerButBleepAndLoopWrapsKeepThePlan)
{
    Owner owner(&stack());
    PlaybackEvents::Play play;
    owner.play(&play);
    at(20.7);
    auto plan = [&] {
        owner.disabled = 0;
        ASSERT_TRUE(owner.jumpDeferred(8.0));
    };

    plan();
    PlaybackEvents::DirectionChange bleep(vyxDj::Reverse, true);
    owner.directionChange(&bleep);
    EXPECT_TRUE(owner.isActive());
    PositionModifierBase* loop = nullptr;
    struct Jumper : PositionModifierBase
    {
        using PositionModifierBase::PositionModifierBase;
        void process(const double&) override { }
    };
    Jumper loopModifier(&stack(), PositionModifierStack::LoopSlot);
    Jumper cueModifier(&stack(), PositionModifierStack::CueSlot);
    loop = &loopModifier;
    owner.jumpByBeats(-4.0, loop);
    EXPECT_TRUE(owner.isActive());
    EXPECT_NEAR(owner.beatToJumpFrom(), 17.0, 1e-9) << "follows the loop's wrap";
    EXPECT_EQ(owner.disabled, 0);

    owner.jumpByBeats(2.0, &cueModifier);
    EXPECT_FALSE(owner.isActive());
    EXPECT_EQ(owner.disabled, 1);

    plan();
    PlaybackEvents::DirectionChange reverse(vyxDj::Reverse);
    owner.directionChange(&reverse);
    EXPECT_EQ(owner.disabled, 1) << "direction change";
    PlaybackEvents::DirectionChange forward(vyxDj::Forward);
    owner.directionChange(&forward);

    plan();
    PlaybackEvents::Stop stop;
    owner.stop(&stop);
    EXPECT_EQ(owner.disabled, 1) << "stop";

    owner.play(&play);
    plan();
    SlipModeEvents::SlipModePause pause(true);
    owner.onSlipModePauseChanged(&pause);
    EXPECT_EQ(owner.disabled, 1) << "slip-mode pause";

    owner.disable();
    EXPECT_EQ(owner.disabled, 1) << "nothing pending: no second notice";
}

TEST_F(DeferredJump, APlanFallsDueOnceThePositionReachesItsBeat)
{
    Owner owner(&stack());
    owner.jumpToBeatAtBeat(8.0, 21.0);
    EXPECT_FALSE(owner.beatReachedForJump(20.99));
    EXPECT_TRUE(owner.beatReachedForJump(21.0));
    EXPECT_FALSE(owner.isActive());
    EXPECT_FALSE(owner.beatReachedForJump(22.0));
    PlaybackEvents::DirectionChange reverse(vyxDj::Reverse);
    owner.directionChange(&reverse);
    owner.jumpToBeatAtBeat(8.0, 21.0);
    EXPECT_FALSE(owner.beatReachedForJump(21.01));
    EXPECT_TRUE(owner.beatReachedForJump(20.5));
}

} // namespace
