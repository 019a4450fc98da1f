#include "Modifiers/PositionModifierStack.h"
#include "Modifiers/SlipModeModifier.h"

#include "ModifierTestDeck.h"

#include <gtest/gtest.h>

using namespace decktest;

namespace {

struct Recorder
{
    explicit Recorder(EventManager& m)
        : manager(m)
    {
        m.registerListener(this, &Recorder::onInAction, false);
        m.registerListener(this, &Recorder::onPause, false);
        m.registerListener(this, &Recorder::onLoopJump, false);
        m.registerListener(this, &Recorder::onIdleInAction, true);
        m.registerListener(this, &Recorder::onIdleBeat, true);
    }
    ~Recorder()
    {
        manager.unregisterListener(this, &Recorder::onInAction, false);
        manager.unregisterListener(this, &Recorder::onPause, false);
        manager.unregisterListener(this, &Recorder::onLoopJump, false);
        manager.unregisterListener(this, &Recorder::onIdleInAction, true);
        manager.unregisterListener(this, &Recorder::onIdleBeat, true);
    }
    void onInAction(SlipModeEvents::InActionChanged* e) { inAction.push_back(e->value); }
    void onPause(SlipModeEvents::SlipModePause* e) { pauses.push_back(e->value); }
    void onLoopJump(SlipModeEvents::LoopJumpEvent* e) { loopJumps.push_back(e->distance); }
    void onIdleInAction(SlipModeEvents::InActionChanged* e) { idleInAction.push_back(e->value); }
    void onIdleBeat(SlipModeEvents::BeatChanged* e) { idleBeats.push_back(e->value); }

    EventManager& manager;
    std::vector<bool> inAction;
    std::vector<bool> pauses;
    std::vector<double> loopJumps;
    std::vector<bool> idleInAction;
    std::vector<double> idleBeats;
};

struct Jumper : PositionModifierBase
{
    using PositionModifierBase::PositionModifierBase;
    void process(const double&) override { }
};

struct SlipDeck : LongTrackDeck
{
    explicit SlipDeck(bool advanced)
        : LongTrackDeck(advanced)
    {
        loadTrack();
    }
    BasicSlipModeModifier& slip() { return *stack().slipModeModifier(); }
    void slipMode(bool on) { send(SlipModeEvents::ActiveChangeEvent(on)); }
    void play() { send(PlaybackEvents::Play()); }
    void playFromBeat(double beat)
    {
        placeAt(beat);
        play();
        playFrames(1); // the frame after a jump does not advance
    }
    Recorder recorder { stack().eventManager() };
};

TEST(SlipMode, TheStackPicksTheVariantItWasBuiltWith)
{
    SlipDeck basic(false);
    SlipDeck advanced(true);
    EXPECT_EQ(dynamic_cast<SlipModeModifier*>(&basic.slip()), nullptr);
    EXPECT_NE(dynamic_cast<SlipModeModifier*>(&advanced.slip()), nullptr);
}

TEST(SlipMode, AScratchExcursionReturnsWhereTheTrackWouldBe)
{
    struct Case
    {
        const char* name;
        bool advanced, slipOn;
        double startBeat;
        double expectedEnd; // after scratching two beats' worth of frames at 120 BPM
    };
    for (const Case& c : { Case { "basic, slip on", false, true, 10.0, 12.0 },
             Case { "advanced, slip on", true, true, 10.0, 12.0 },
             Case { "basic, slip off: no excursion", false, false, 10.0, 10.0 },
             Case { "running past the track end lands on it", false, true, 59.0, 60.0 } }) {
        SlipDeck d(c.advanced);
        d.slipMode(c.slipOn);
        d.playFromBeat(c.startBeat);
        d.send(ScratchEvents::Start());
        EXPECT_EQ(d.slip().inSlipModeAction(), c.slipOn) << c.name;
        d.playFrames(2 * 22050);
        EXPECT_NEAR(d.stack().beat(), c.startBeat, 1e-9) << c.name << ": a held platter stays";
        d.send(ScratchEvents::Stop());
        EXPECT_FALSE(d.slip().inSlipModeAction()) << c.name;
        EXPECT_NEAR(d.stack().beat(), c.expectedEnd, 1e-6) << c.name;
        EXPECT_EQ(d.recorder.inAction, c.slipOn ? std::vector<bool>({ true, false }) : std::vector<bool>()) << c.name;
    }
}

TEST(SlipMode, ARollIsAnExcursionEvenWithSlipOffAndAStopEndsIt)
{
    SlipDeck d(false);
    d.playFromBeat(10.0);
    d.send(LoopRollEvents::ActiveChanged(true));
    EXPECT_TRUE(d.slip().inSlipModeAction());
    d.playFrames(22050);
    // The roll keeps the play head back by a jump the stack reports as the roll's own.
    Jumper roll(&d.stack(), PositionModifierStack::LoopRollSlot);
    d.stack().jump(-0.5, &roll);
    EXPECT_NEAR(d.slip().slipModePosition(), 11.0, 1e-9);
    d.playFrames(11025);
    d.send(PlaybackEvents::Stop());
    EXPECT_FALSE(d.slip().inSlipModeAction());
    EXPECT_NEAR(d.stack().beat(), 11.5, 1e-6) << "a stop ends the excursion at once";
}

TEST(SlipMode, AdvancedPauseRunsOnAndPlayReturns)
{
    SlipDeck d(true);
    auto& slip = static_cast<SlipModeModifier&>(d.slip());
    d.slipMode(true);
    EXPECT_TRUE(d.recorder.pauses.empty()) << "switching on while paused starts nothing";
    EXPECT_FALSE(slip.inSlipModeAction());
    d.playFromBeat(10.0);
    d.playFrames(22050);
    d.send(PlaybackEvents::Stop());
    EXPECT_EQ(d.recorder.pauses, std::vector<bool>({ true }));
    EXPECT_TRUE(slip.inSlipModeAction());
    d.playFrames(3 * 22050);
    EXPECT_LT(d.stack().beat(), 11.1) << "the deck itself has stopped";
    d.play();
    EXPECT_EQ(d.recorder.pauses, std::vector<bool>({ true, false }));
    EXPECT_NEAR(d.stack().beat(), 14.0, 1e-6);
}

TEST(SlipMode, APlayWaitingForAudioIsNoPauseAndTheRunningPositionWaitsToo)
{
    SlipDeck d(true);
    d.slipMode(true);
    d.placeAt(10.0);
    d.provider.setDecoded(static_cast<int64_t>(10.0 * kFramesPerBeat), false);
    d.play();
    d.playFrames(1000);
    EXPECT_EQ(d.stack().beat(), 10.0);
    EXPECT_FALSE(d.slip().inSlipModeAction());
    EXPECT_EQ(d.slip().slipModePosition(), 10.0);
    EXPECT_TRUE(d.recorder.pauses.empty());
    d.provider.setDecoded(static_cast<int64_t>(10.0 * kFramesPerBeat), true);
    d.playFrames(22050);
    EXPECT_NEAR(d.stack().beat(), 11.0, 1e-9);
    EXPECT_NEAR(d.slip().slipModePosition(), 11.0, 1e-9);
}

TEST(SlipMode, AdvancedSwitchingOffEndsAPauseWhereThePlayHeadIs)
{
    SlipDeck d(true);
    d.slipMode(true);
    d.playFromBeat(10.0);
    d.send(PlaybackEvents::Stop());
    d.playFrames(3 * 22050);
    const double stopped = d.stack().beat();
    d.slipMode(false);
    EXPECT_FALSE(d.slip().inSlipModeAction());
    EXPECT_EQ(d.stack().beat(), stopped);
    EXPECT_EQ(d.recorder.pauses, std::vector<bool>({ true, false }));
}

TEST(SlipMode, AdvancedMomentaryReverseIsAnExcursionWithSlipOff)
{
    SlipDeck d(true);
    d.playFromBeat(10.0);
    d.send(PlaybackEvents::DirectionChange(vyxDj::Reverse, true));
    EXPECT_TRUE(d.slip().inSlipModeAction());
    d.playFrames(22050);
    EXPECT_NEAR(d.stack().beat(), 9.0, 1e-6) << "the deck plays backwards";
    d.send(PlaybackEvents::DirectionChange(vyxDj::Forward, true));
    EXPECT_FALSE(d.slip().inSlipModeAction());
    EXPECT_NEAR(d.stack().beat(), 11.0, 1e-6);
}

TEST(SlipMode, JumpsDuringAnExcursionMoveTheReturnPoint)
{
    struct Case
    {
        const char* name;
        int source;
        double newBeat;
        bool paused;
        double slipAfter;
    };
    // Deck playing at 10 in a scratch excursion (or paused at 10 for the last case).
    for (const Case& c : { Case { "beat jump", PositionModifierStack::JumpSlot, 30.0, false, 30.0 },
             Case { "cue", PositionModifierStack::CueSlot, 30.0, false, 30.0 },
             Case { "hot cue on a playing deck is an excursion", PositionModifierStack::QuickCueSlot, 30.0, false,
                 10.0 },
             Case { "hot cue on a paused deck moves it", PositionModifierStack::QuickCueSlot, 30.0, true, 30.0 } }) {
        SlipDeck d(false);
        d.slipMode(true);
        if (c.paused) {
            d.placeAt(10.0);
            d.playFrames(1);
        } else {
            d.playFromBeat(10.0);
            d.send(ScratchEvents::Start());
        }
        Jumper jumper(&d.stack(), c.source);
        d.stack().jumpEvent(c.newBeat - d.stack().beat(), &jumper);
        EXPECT_NEAR(d.slip().slipModePosition(), c.slipAfter, 1e-9) << c.name;
        d.playFrames(1);
        EXPECT_NEAR(d.slip().slipModePosition(), c.slipAfter, c.paused ? 1e-9 : 1.0 / 22050 + 1e-9)
            << c.name << ": the frame after a jump event is not advanced";
    }
}

TEST(SlipMode, TheRunningPositionWrapsInTheDecksLoop)
{
    SlipDeck d(false);
    d.slipMode(true);
    d.playFromBeat(11.0);
    vyxDj::LoopRegion loop(10.0, 12.0);
    loop.setActive(true, 11.0, vyxDj::Forward);
    d.send(LoopEvents::LoopChanged(loop));
    d.send(ScratchEvents::Start());
    d.playFrames(static_cast<std::size_t>(1.5 * 22050));
    ASSERT_EQ(d.recorder.loopJumps.size(), 1u);
    EXPECT_NEAR(d.recorder.loopJumps[0], -2.0, 1e-12);
    EXPECT_NEAR(d.slip().slipModePosition(), 10.5, 1e-6);
}

TEST(SlipMode, ResetWhilePausedAnnouncesTheEndOfThePause)
{
    SlipDeck d(true);
    d.slipMode(true);
    d.playFromBeat(10.0);
    d.send(PlaybackEvents::Stop());
    d.stack().reset();
    EXPECT_EQ(d.recorder.pauses, std::vector<bool>({ true, false }));
    EXPECT_FALSE(d.slip().inSlipModeAction());
    EXPECT_TRUE(d.slip().active()) << "the switch survives a track change";
}

TEST(SlipMode, TheIdleSideHearsOnlyChanges)
{
    SlipDeck d(false);
    d.slipMode(true);
    d.playFromBeat(10.0);
    d.send(ScratchEvents::Start());
    d.playFrames(100);
    d.idle();
    d.idle();
    EXPECT_EQ(d.recorder.idleInAction, std::vector<bool>({ true }));
    ASSERT_FALSE(d.recorder.idleBeats.empty());
    EXPECT_NEAR(d.recorder.idleBeats.back(), d.slip().slipModePosition(), 1e-12);
    const std::size_t sent = d.recorder.idleBeats.size();
    d.idle();
    EXPECT_EQ(d.recorder.idleBeats.size(), sent);
}

} // namespace
