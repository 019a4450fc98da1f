#include "Modifiers/PlaybackModifier.h"
#include "Modifiers/JumpModifiers.h"
#include "Modifiers/PlayDirectionObserver.h"
#include "Modifiers/PositionModifierStack.h"

#include "DeckTestSupport.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace decktest;

namespace {

struct PlaybackFixture : testing::Test, ConstantTrackDeck
{
    PlaybackFixture() { loadTrack(); }
    PlaybackModifier& playback() { return *stack().playbackModifier(); }

    template<typename E> bool post(E* event)
    {
        deck.post(event);
        deck.period(0);
        bool accepted = false;
        if constexpr (std::is_base_of_v<Acceptable, E>)
            accepted = event->accepted;
        deck.idle();
        return accepted;
    }

    struct FadeListener
    {
        std::vector<int> at;
        int frame = 0;
        void onStop(MuteFadeOutEvents::Stop*) { at.push_back(frame); }
    };
};

} // namespace

TEST_F(PlaybackFixture, PlayWaitsForUndecodedAudioUnlessForced)
{
    provider.setDecoded(0, false);
    EXPECT_FALSE(post(new PlaybackEvents::Play));
    EXPECT_TRUE(playback().waitingForBuffer());
    deck.period(10);
    EXPECT_EQ(stack().beat(), 0.0); // nothing plays, nothing blocks
    provider.setDecoded(0, true);
    deck.period(1); // the first frame that finds the audio starts playback and advances already
    EXPECT_TRUE(playback().playing());
    EXPECT_DOUBLE_EQ(stack().beat(), 1.0 / 22050);

    EXPECT_TRUE(post(new PlaybackEvents::StopImmediately));
    provider.setDecoded(0, false);
    EXPECT_TRUE(post(new PlaybackEvents::Play(true)));
    EXPECT_TRUE(playback().playing());
}

TEST_F(PlaybackFixture, StopRunsOutThroughThe882FrameFadeUnlessARampOrMotorBrakes)
{
    FadeListener fade;
    stack().eventManager().registerListener(&fade, &FadeListener::onStop, false);
    ASSERT_TRUE(post(new PlaybackEvents::Play));
    deck.period(44100); // full gain
    ASSERT_TRUE(post(new PlaybackEvents::Stop));
    reader->setMuted(true); // what the mute guard does on a stop
    const double increment = playback().beatIncrement();
    EXPECT_DOUBLE_EQ(increment, 1.0 / 22050);
    for (fade.frame = 1; fade.frame <= 900; ++fade.frame)
        deck.period(1);
    ASSERT_EQ(fade.at, std::vector<int> { 882 });
    EXPECT_EQ(playback().beatIncrement(), 0.0);
    EXPECT_EQ(reader->gain(), 0.0f);

    // With a ramp-down time the ramp brakes: the increment is 0 at once.
    post(new RampDownEvents::ChangeRampTime(0.5));
    post(new PlaybackEvents::Play);
    post(new PlaybackEvents::Stop);
    EXPECT_EQ(playback().beatIncrement(), 0.0);
    // StopImmediately always runs out.
    post(new PlaybackEvents::Play);
    post(new PlaybackEvents::StopImmediately);
    EXPECT_DOUBLE_EQ(playback().beatIncrement(), 1.0 / 22050);
    // A motor-controlled platter brakes by itself.
    post(new RampDownEvents::ChangeRampTime(0.0));
    post(new MotorStateChangeEvent(true));
    post(new PlaybackEvents::Play);
    post(new PlaybackEvents::Stop);
    EXPECT_EQ(playback().beatIncrement(), 0.0);
    stack().eventManager().unregisterListener(&fade, &FadeListener::onStop, false);
}

TEST_F(PlaybackFixture, TempoNudgeCorrectionScratchAndDirectionSetTheIncrement)
{
    post(new PlaybackEvents::Play);
    post(new PlaybackEvents::PlaybackTempoChange(126.0, 0.0));
    post(new BeatGridEvents::OriginalTempoChanged(125.0));
    EXPECT_DOUBLE_EQ(playback().tempo(), 131.25);
    post(new PlaybackEvents::PlaybackTempoChange(120.0));
    post(new NudgeEvents::Start);
    post(new NudgeEvents::Nudge(1.5));
    EXPECT_DOUBLE_EQ(playback().beatIncrement(), 1.5 / 22050);
    post(new NudgeEvents::Stop);
    post(new PlaybackEvents::DirectionChange(vyxDj::Reverse));
    EXPECT_DOUBLE_EQ(playback().beatIncrement(), -1.0 / 22050);
    post(new ScratchEvents::Start);
    EXPECT_EQ(playback().beatIncrement(), 0.0);
    post(new ScratchEvents::Stop);
    post(new PlaybackEvents::TempoCorrection(1.02));
    EXPECT_DOUBLE_EQ(playback().beatIncrement(), -1.02 / 22050);

    // Reverse play stops at the first valid beat.
    stack().setBeat(stack().firstValidBeat());
    deck.period(10);
    EXPECT_EQ(stack().beat(), stack().firstValidBeat());
}

TEST_F(PlaybackFixture, BarAndBeatPhaseHelpers)
{
    EXPECT_EQ(PlaybackModifier::boundedBarPhaseInBeats(-1), 3);
    EXPECT_EQ(PlaybackModifier::boundedBarPhaseInBeats(9), 1);
    EXPECT_EQ(PlaybackModifier::invertedBarPhase(8), 0);
    EXPECT_EQ(PlaybackModifier::invertedBarPhase(9), 3);
    EXPECT_EQ(PlaybackModifier::nearestBeatWithSameBarPhase(10, 7), -1);
    EXPECT_EQ(PlaybackModifier::nearestBeatWithSameBarPhase(7, 10), 1);
    EXPECT_DOUBLE_EQ(PlaybackModifier::nearestBeatWithSameBeatPhase(10.75, 10), -0.25);
    EXPECT_DOUBLE_EQ(PlaybackModifier::nearestBeatWithSameBeatPhase(10, 10.75), 0.25);
}

TEST_F(PlaybackFixture, PlayDirectionObserverFollowsScratchWhileScratching)
{
    vyx::refptr<PlayDirectionObserver> observer(new PlayDirectionObserver(stack().eventManager()));
    post(new PlaybackEvents::DirectionChange(vyxDj::Reverse, true));
    EXPECT_EQ(observer->direction(), vyxDj::Reverse);
    post(new ScratchEvents::Start);
    post(new ScratchEvents::DirectionChange(0));
    EXPECT_EQ(observer->scratchAwareDirection(), vyxDj::Forward);
    post(new ScratchEvents::Stop);
    EXPECT_EQ(observer->scratchAwareDirection(), vyxDj::Reverse);
    observer->reset();
    EXPECT_EQ(observer->direction(), vyxDj::Forward);
}

TEST_F(PlaybackFixture, MuteFadeOutAnnouncesOnceOnTheNthFrameUnlessPlayCancels)
{
    FadeListener fade;
    stack().eventManager().registerListener(&fade, &FadeListener::onStop, false);
    auto* mute = static_cast<MuteFadeOutModifier*>(stack().modifier(PositionModifierStack::MuteFadeOutSlot));
    mute->fadeOutInit(441);
    for (fade.frame = 1; fade.frame <= 1000; ++fade.frame)
        deck.period(1);
    EXPECT_EQ(fade.at, std::vector<int> { 441 });

    fade.at.clear();
    mute->fadeOutInit(441);
    for (fade.frame = 1; fade.frame <= 1000; ++fade.frame) {
        if (fade.frame == 100)
            post(new PlaybackEvents::Play);
        deck.period(1);
    }
    EXPECT_TRUE(fade.at.empty());

    mute->fadeOutInit(0);
    fade.frame = 1;
    deck.period(1);
    EXPECT_EQ(fade.at, std::vector<int> { 1 });
    stack().eventManager().unregisterListener(&fade, &FadeListener::onStop, false);
}

TEST_F(PlaybackFixture, BeatJumpsAddUpAndWaitForTheirAudio)
{
    stack().setBeat(10);
    provider.setDecoded(8 * 22050 + 10 * 22050, false); // beat 18 is in the third block
    deck.post(new JumpEvents::JumpByBeats(4));
    deck.post(new JumpEvents::JumpByBeats(4));
    deck.period(4);
    EXPECT_EQ(stack().beat(), 10.0); // waits, nothing blocks
    EXPECT_EQ(provider.lastSpecialPurpose(), ElastiqueUtils::DeferredJumpTarget);
    provider.setAllDecoded(true);
    deck.period(1);
    EXPECT_EQ(stack().beat(), 18.0);
    EXPECT_FALSE(stack().jumpModifier()->jumpPending());

    post(new JumpEvents::JumpByBeats(40)); // past the end: lands on the last valid beat
    deck.period(1);
    EXPECT_EQ(stack().beat(), 20.0);
    post(new JumpEvents::Jump(32.0));
    EXPECT_EQ(stack().beat(), 20.0);
    stack().setBeat(10);
    post(new InstantDoubleEvents::Jump(12.5));
    EXPECT_EQ(stack().beat(), 12.5);
    post(new JumpEvents::Jump(std::nan("")));
    EXPECT_EQ(stack().beat(), 12.5);
}
