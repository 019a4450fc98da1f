#include "Modifiers/RampDownModifier.h"
#include "Modifiers/MuteGuard.h"
#include "Modifiers/PlaybackModifier.h"
#include "Modifiers/PositionModifierStack.h"

#include "DeckTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace decktest;

namespace {

// Stands for a modifier of another slot when the test makes it jump.
struct SlotStandIn : PositionModifierBase
{
    SlotStandIn(PositionModifierStack* stack, int type)
        : PositionModifierBase(stack, type)
    { }
    void process(const double&) override { }
};

struct RampFixture : testing::Test, ConstantTrackDeck
{
    struct Announcements
    {
        std::vector<bool> values;
        void on(RampDownEvents::InRampDown* e) { values.push_back(e->value); }
    } announcements;

    RampFixture()
    {
        loadTrack();
        stack().eventManager().registerListener(&announcements, &Announcements::on, false);
    }
    ~RampFixture() override { stack().eventManager().unregisterListener(&announcements, &Announcements::on, false); }
    RampDownModifier& ramp() { return *stack().rampDownModifier(); }

    // Plays for `frames`, stops, and returns the frames until the deck rests (at most `limit`).
    int playStopAndCoast(double rampTime, int frames, int limit = 200000)
    {
        deck.post(new RampDownEvents::ChangeRampTime(rampTime));
        deck.post(new PlaybackEvents::Play);
        deck.period(static_cast<std::size_t>(frames));
        deck.post(new PlaybackEvents::Stop);
        deck.period(0);
        return coast(limit);
    }
    int coast(int limit)
    {
        int n = 0;
        double previous = stack().beat();
        while (n < limit) {
            deck.period(1);
            ++n;
            if (stack().beat() == previous)
                return n - 1;
            previous = stack().beat();
        }
        return n;
    }
};

constexpr double kSpeed = 1.0 / 22050; // beats per frame at 120 BPM, 44.1 kHz

} // namespace

TEST_F(RampFixture, AStopCoastsLinearlyToRestOverTheRampTime)
{
    struct Case
    {
        const char* name;
        double rampTime;
        vyxDj::PlayDirection direction;
        double expectedBeats; // v × time × rate / 2, signed
    };
    const Case cases[] = {
        { "1 s ramp coasts about a beat", 1.0, vyxDj::Forward, 1.0 },
        { "2 s ramp", 2.0, vyxDj::Forward, 2.0 },
        { "reverse play coasts backwards", 1.0, vyxDj::Reverse, -1.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stack().reset();
        announcements.values.clear();
        deck.post(new PlaybackEvents::DirectionChange(c.direction));
        deck.post(new RampDownEvents::ChangeRampTime(c.rampTime));
        deck.post(new PlaybackEvents::Play);
        deck.period(4410);
        EXPECT_NEAR(ramp().speed(), c.direction == vyxDj::Forward ? kSpeed : -kSpeed, 1e-12);
        EXPECT_NEAR(ramp().deceleration(), ramp().speed() / (c.rampTime * 44100), 1e-18);
        deck.post(new PlaybackEvents::Stop);
        deck.period(0);
        const double stoppedAt = stack().beat();
        const int frames = coast(400000);
        EXPECT_NEAR(frames, c.rampTime * 44100, 2);
        EXPECT_NEAR(stack().beat() - stoppedAt, c.expectedBeats, 1e-3);
        deck.period(2); // a speed below the position's resolution reaches 0 a frame later
        // Coasting keeps the deck audible; at rest the mute guard may mute it.
        EXPECT_EQ(announcements.values, (std::vector<bool> { true, false }));
        EXPECT_TRUE(reader->muted());
        deck.idle();
    }
}

TEST_F(RampFixture, CoastingIsAudibleAndWithoutRampTimeNothingCoasts)
{
    deck.post(new RampDownEvents::ChangeRampTime(1.0));
    deck.post(new PlaybackEvents::Play);
    deck.period(4410);
    deck.post(new PlaybackEvents::Stop);
    deck.period(22050);
    EXPECT_FALSE(reader->muted());
    EXPECT_TRUE(ramp().inRampDownSent());

    stack().reset();
    announcements.values.clear();
    deck.post(new RampDownEvents::ChangeRampTime(0.0));
    deck.post(new PlaybackEvents::Play);
    deck.period(4410);
    EXPECT_EQ(ramp().speed(), 0.0);
    deck.post(new PlaybackEvents::Stop);
    deck.period(2000); // the transport's own run-out through the mute fade
    const double rest = stack().beat();
    deck.period(100);
    EXPECT_EQ(stack().beat(), rest);
    EXPECT_TRUE(announcements.values.empty());

    // Only the platter's ramp request announces a ramp then.
    deck.post(new ScratchEvents::RampDownStart);
    deck.post(new ScratchEvents::RampDownStop);
    deck.period(1);
    EXPECT_EQ(announcements.values, (std::vector<bool> { true, false }));
    EXPECT_EQ(stack().beat(), rest);
    deck.idle();
}

TEST_F(RampFixture, TempoAndDirectionChangesWhileCoastingKeepTheRemainingTime)
{
    deck.post(new RampDownEvents::ChangeRampTime(1.0));
    deck.post(new PlaybackEvents::Play);
    deck.period(4410);
    deck.post(new PlaybackEvents::Stop);
    deck.period(22050);
    const double speed = ramp().speed();
    const double deceleration = ramp().deceleration();
    deck.post(new PlaybackEvents::PlaybackTempoChange(60.0));
    deck.period(0);
    EXPECT_DOUBLE_EQ(ramp().speed(), speed / 2);
    EXPECT_DOUBLE_EQ(ramp().deceleration(), deceleration / 2);
    deck.post(new PlaybackEvents::DirectionChange(vyxDj::Reverse));
    deck.period(0);
    EXPECT_DOUBLE_EQ(ramp().speed(), -speed / 2);
    EXPECT_DOUBLE_EQ(ramp().deceleration(), -deceleration / 2);
    const double at = stack().beat();
    EXPECT_NEAR(coast(100000), 22050, 2);
    EXPECT_LT(stack().beat(), at);
    deck.idle();
}

TEST_F(RampFixture, JumpsEndTheRampExceptWrapsSlicesAndSlipReturns)
{
    struct Case
    {
        int slot;
        bool keepsCoasting;
    };
    const Case cases[] = {
        { PositionModifierStack::LoopSlot, true },
        { PositionModifierStack::LoopRollSlot, true },
        { PositionModifierStack::SlicerSlot, true },
        { PositionModifierStack::SlipModeSlot, true },
        { PositionModifierStack::JumpSlot, false },
        { PositionModifierStack::CueSlot, false },
        { PositionModifierStack::SeekSlot, false },
        { PositionModifierStack::SyncSlot, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        stack().reset();
        announcements.values.clear();
        SlotStandIn source(&stack(), c.slot);
        deck.post(new RampDownEvents::ChangeRampTime(1.0));
        deck.post(new PlaybackEvents::Play);
        deck.period(44100);
        deck.post(new PlaybackEvents::Stop);
        deck.period(1000);
        const double speed = ramp().speed();
        stack().jump(-1.0, &source);
        deck.period(1);
        const double after = stack().beat();
        deck.period(1);
        if (c.keepsCoasting) {
            // The jump is not taken for speed: the next frame moves by the coasting speed.
            EXPECT_NEAR(stack().beat() - after, speed, 1e-8);
            EXPECT_EQ(announcements.values, std::vector<bool> { true });
        } else {
            EXPECT_EQ(stack().beat(), after);
            EXPECT_EQ(announcements.values, (std::vector<bool> { true, false }));
        }
        deck.idle();
    }
}

TEST_F(RampFixture, CueDuringACoastIsIgnoredButCueWithTheStopCancelsTheRamp)
{
    deck.post(new RampDownEvents::ChangeRampTime(1.0));
    deck.post(new PlaybackEvents::Play);
    deck.period(4410);
    deck.post(new PlaybackEvents::Stop);
    deck.period(100);
    deck.post(new CueEvents::TriggerCue(0.0));
    deck.period(0);
    EXPECT_NE(ramp().deceleration(), 0.0);

    stack().reset();
    deck.post(new PlaybackEvents::Play);
    deck.period(4410);
    deck.post(new PlaybackEvents::Stop);
    deck.post(new CueEvents::TriggerCue(0.0));
    deck.period(0);
    EXPECT_EQ(coast(10), 0);
    deck.idle();
}

TEST_F(RampFixture, CoastingIntoTheEndOfTheTrackStopsThereAndNeverBackwards)
{
    stack().jump(stack().lastValidBeat() - 0.5 - stack().beat(), nullptr);
    playStopAndCoast(2.0, 4410, 100000);
    EXPECT_EQ(stack().beat(), stack().lastValidBeat());

    // A ramp time of 0 arriving mid-ramp ends it on the next frame without moving back.
    stack().reset();
    deck.post(new RampDownEvents::ChangeRampTime(1.0));
    deck.post(new PlaybackEvents::Play);
    deck.period(4410);
    deck.post(new PlaybackEvents::Stop);
    deck.period(100);
    const double at = stack().beat();
    deck.post(new RampDownEvents::ChangeRampTime(0.0));
    deck.period(5);
    EXPECT_EQ(stack().beat(), at);
    EXPECT_TRUE(std::isfinite(ramp().speed()));
    deck.idle();
}

TEST_F(RampFixture, TheRampTimeIsAnAudioEventNotWrittenFromTheControlThread)
{
    RampDownEvents::ChangeRampTime change(1.0);
    stack().eventManager().executeEventInIdle(change);
    EXPECT_EQ(ramp().rampDownTime(), 0.0);
    deck.post(new RampDownEvents::ChangeRampTime(1.0));
    EXPECT_EQ(ramp().rampDownTime(), 0.0);
    deck.period(0);
    EXPECT_EQ(ramp().rampDownTime(), 1.0);
    deck.idle();
}
