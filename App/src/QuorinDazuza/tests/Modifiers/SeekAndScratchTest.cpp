#include "Modifiers/RampDownModifier.h"
#include "Modifiers/ScratchModifier.h"
#include "Modifiers/SeekModifier.h"
#include "Modifiers/PlaybackModifier.h"
#include "Modifiers/PositionModifierStack.h"

#include "DeckTestSupport.h"

#include "Platform/RealtimeThread.h"
#include "TestSupport/RealtimeCheck.h"

#include <thread>

#include <gtest/gtest.h>

#include <vector>

using namespace decktest;

namespace {

struct HandsFixture : testing::Test, ConstantTrackDeck
{
    HandsFixture() { loadTrack(); }
    SeekModifier& seek() { return *stack().seekModifier(); }
    ScratchModifier& scratch() { return *stack().scratchModifier(); }

    struct Recorder
    {
        std::vector<int> directions;
        int seekStarts = 0;
        int seekStops = 0;
        void onDirection(ScratchEvents::DirectionChange* e) { directions.push_back(e->direction); }
        void onSeekStart(SeekEvents::SeekStart*) { ++seekStarts; }
        void onSeekStop(SeekEvents::SeekStop*) { ++seekStops; }
    } recorder;

    void listen()
    {
        EventManager& m = stack().eventManager();
        m.registerListener(&recorder, &Recorder::onDirection, false);
        m.registerListener(&recorder, &Recorder::onSeekStart, false);
        m.registerListener(&recorder, &Recorder::onSeekStop, false);
    }
    ~HandsFixture() override
    {
        EventManager& m = stack().eventManager();
        m.unregisterListener(&recorder, &Recorder::onDirection, false);
        m.unregisterListener(&recorder, &Recorder::onSeekStart, false);
        m.unregisterListener(&recorder, &Recorder::onSeekStop, false);
    }
};

constexpr double kStep = 1.0 / 22050; // playback advance per frame at 120 BPM, 44.1 kHz

} // namespace

TEST_F(HandsFixture, SeekJumpsABeatAtOnceThenEvery2206FramesAndRunsOnAStoppedDeck)
{
    listen();
    struct Case
    {
        const char* name;
        bool playing;
        double advancePerFrame; // what moves the deck between jumps
    };
    const Case cases[] = {
        { "stopped deck: jumps plus the seek's own advance", false, kStep },
        { "playing deck: jumps added to playback", true, kStep },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stack().reset();
        stack().jump(5.0, nullptr);
        if (c.playing)
            deck.post(new PlaybackEvents::Play);
        deck.period(0);
        const double start = stack().beat();
        deck.post(new SeekEvents::ForwardStart);
        deck.period(1);
        EXPECT_NEAR(stack().beat() - start, 1.0 + c.advancePerFrame, 1e-12);
        deck.period(2205); // countdown 2205 → 0: no jump yet
        EXPECT_NEAR(stack().beat() - start, 1.0 + 2206 * c.advancePerFrame, 1e-9);
        deck.period(1); // → −1: the second jump
        EXPECT_NEAR(stack().beat() - start, 2.0 + 2207 * c.advancePerFrame, 1e-9);
        deck.post(new SeekEvents::ForwardStop);
        deck.post(new PlaybackEvents::StopImmediately);
        deck.period(0);
        EXPECT_EQ(seek().seekJumpCountdown(), 0);
        deck.idle();
    }
    EXPECT_EQ(recorder.seekStarts, 2);
    EXPECT_EQ(recorder.seekStops, 2);
}

TEST_F(HandsFixture, BackwardSeekTakesOverFromForwardAndSurvivesItsRelease)
{
    stack().jump(10.0, nullptr);
    deck.post(new SeekEvents::ForwardStart);
    deck.period(1);
    deck.post(new SeekEvents::BackwardStart);
    deck.post(new SeekEvents::ForwardStop); // resets the countdown: the backward seek jumps at once
    deck.period(1);
    EXPECT_TRUE(seek().seeking());
    EXPECT_NEAR(stack().beat(), 10.0 + 1.0 + kStep - 1.0 + kStep, 1e-9);
    deck.period(2206);
    EXPECT_NEAR(stack().beat(), 10.0 + 2 * kStep - 1.0 + 2206 * kStep, 1e-9);

    // In reverse the stopped deck's advance runs backwards too.
    deck.post(new PlaybackEvents::DirectionChange(vyxDj::Reverse));
    deck.period(0);
    const double at = stack().beat();
    deck.period(10);
    EXPECT_NEAR(stack().beat(), at - 10 * kStep, 1e-9);
    deck.post(new SeekEvents::BackwardStop);
    deck.period(10);
    EXPECT_FALSE(seek().seeking());
    deck.idle();
}

TEST_F(HandsFixture, PlatterStepsMoveAtTheTracksTempoAndReportDirectionChanges)
{
    listen();
    EXPECT_DOUBLE_EQ(ScratchModifier::angleToBeat(90.0, 120.0), 0.9);
    EXPECT_DOUBLE_EQ(ScratchModifier::beatToAngle(3.6, 120.0), 360.0);
    stack().jump(10.0, nullptr);
    deck.post(new ScratchEvents::Start);
    deck.period(0);
    // 10.0 → 9.99 → 9.99 → 10.01 at 120 BPM (0.01 beat a degree), then a NaN step moves nothing.
    const double steps[] = { -1.0, 0.0, 2.0, std::nan("") };
    scratch().setScratchAngleData(steps, 4);
    deck.period(4);
    EXPECT_NEAR(stack().beat(), 10.01, 1e-12);
    EXPECT_EQ(recorder.directions, (std::vector<int> { 1, 0 }));

    // The period's steps ran out: further frames neither move nor test the direction.
    deck.period(3);
    EXPECT_NEAR(stack().beat(), 10.01, 1e-12);

    // Half the tempo, half the movement per degree.
    deck.post(new BeatGridEvents::OriginalTempoChanged(60.0));
    deck.period(0);
    const double more[] = { 90.0 };
    scratch().setScratchAngleData(more, 1);
    deck.period(1);
    EXPECT_NEAR(stack().beat(), 10.46, 1e-12);

    // After a stop, steps handed over earlier are ignored.
    scratch().setScratchAngleData(more, 1);
    deck.post(new ScratchEvents::Stop);
    deck.period(1);
    EXPECT_NEAR(stack().beat(), 10.46, 1e-12);
    deck.idle();
}

TEST_F(HandsFixture, APausedMoveDoesNotStartDuringARampDown)
{
    deck.post(new ScratchEvents::RampDownStart);
    deck.post(new ScratchEvents::StartMovePaused);
    deck.period(0);
    EXPECT_FALSE(scratch().movePaused());
    deck.post(new ScratchEvents::RampDownStop);
    deck.post(new ScratchEvents::StartMovePaused);
    deck.period(0);
    EXPECT_TRUE(scratch().movePaused());
    const double steps[] = { 10.0 };
    const double before = stack().beat();
    scratch().setScratchAngleData(steps, 1);
    deck.period(1);
    EXPECT_NEAR(stack().beat() - before, 0.1, 1e-12);
    deck.idle();
}

TEST_F(HandsFixture, RampsHandsSlicesAndCuesRunWithoutAllocatingLockingOrSearching)
{
    stack().jump(5.0, nullptr);
    deck.post(new RampDownEvents::ChangeRampTime(1.0));
    deck.post(new PlaybackEvents::Play);
    deck.post(new SlicerEvents::Activate);
    deck.post(new SlicerEvents::PlaySlice(3));
    deck.period(512);
    deck.idle();
    std::vector<float> out(2 * 512);
    std::vector<double> steps(512, 0.5);
    testsupport::RealtimeCheck check;
    // Events are posted between the audio runs: posting takes the manager's lock on the posting
    // thread, which is not the audio thread.
    auto audioPeriods = [&](int periods, bool platter) {
        std::thread audio([&] {
            platform::realtime::ScopedMark mark;
            for (int i = 0; i < periods; ++i) {
                if (platter)
                    scratch().setScratchAngleData(steps.data(), static_cast<uint32_t>(steps.size()));
                deck.period(512, out.data());
            }
        });
        audio.join();
    };
    audioPeriods(40, false); // slices loop
    deck.post(new SlicerEvents::PlaySlice(6));
    audioPeriods(20, false); // and switch
    deck.post(new ScratchEvents::Start);
    audioPeriods(3, true);
    deck.post(new ScratchEvents::Stop);
    deck.post(new SeekEvents::BackwardStart);
    audioPeriods(20, false);
    deck.post(new SeekEvents::BackwardStop);
    deck.post(new SlicerEvents::StopSlicing);
    deck.post(new PlaybackEvents::Stop);
    audioPeriods(100, false); // the ramp coasts
    deck.post(new CueEvents::RequestCue);
    deck.post(new CueEvents::TriggerCue(6.0));
    deck.post(new CueEvents::TriggerQuickCue(8.0));
    audioPeriods(20, false); // a held quick cue plays the paused deck
    deck.post(new CueEvents::ReleaseQuickCue(8.0));
    deck.post(new PlaybackEvents::Stop);
    audioPeriods(5, false); // and returns after the fade
    check.expectNone("periods with ramp, seek, scratch, slicer and cues");
    EXPECT_EQ(stack().beat(), 8.0);
    deck.idle();
}
