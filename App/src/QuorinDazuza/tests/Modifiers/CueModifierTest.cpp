#include "Modifiers/CueModifier.h"
#include "Modifiers/QuickCueModifier.h"
#include "Modifiers/PositionModifierStack.h"

#include "ModifierTestDeck.h"

#include <gtest/gtest.h>

#include <vector>

using namespace decktest;

namespace {

struct CueFixture : testing::Test, LongTrackDeck
{
    struct Recorder
    {
        std::vector<bool> states;
        void on(CueEvents::StateChanged* e) { states.push_back(e->value); }
    } recorder;

    CueFixture()
    {
        loadTrack();
        stack().eventManager().registerListener(&recorder, &Recorder::on, false);
    }
    ~CueFixture() override { stack().eventManager().unregisterListener(&recorder, &Recorder::on, false); }
    CueModifier& cue() { return *stack().cueModifier(); }
    QuickCueModifier& quickCue() { return *stack().quickCueModifier(); }
    double requestCue()
    {
        CueEvents::RequestCue request;
        return run(request).beat;
    }
};

} // namespace

TEST_F(CueFixture, RequestsAnswerThePlayPositionOnTheQuantizeGrid)
{
    struct Case
    {
        int thirtyseconds;
        bool analysed;
        double beat;
        double expected;
    };
    const Case cases[] = {
        { 0, true, 10.0625, 10.0625 },
        { 1, false, 10.0625, 10.0625 },
        { 1, true, 10.0625, 10.125 },
        { 1, true, -10.0625, -10.125 },
        { 8, true, 10.4, 10.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beat);
        quantize(c.thirtyseconds, c.analysed);
        placeAt(c.beat);
        EXPECT_EQ(requestCue(), c.expected);
        CueEvents::RequestQuickCue quick;
        quick.index = 3;
        EXPECT_EQ(run(quick).beat, c.expected);
        EXPECT_EQ(quick.index, 3);
        // The cue point's audio is pre-buffered by the next period.
        deck.period(0);
        EXPECT_EQ(provider.lastSpecialPurpose(), ElastiqueUtils::CuePoint);
        EXPECT_EQ(provider.lastSpecialFrame(), static_cast<int64_t>(c.expected * kFramesPerBeat));
    }
    idle();
}

TEST_F(CueFixture, ACueMoveWaitsForTheFadeOutOfAStoppedDeck)
{
    placeAt(10.0);
    send(CueEvents::TriggerCue(4.0)); // after a reset: at once
    EXPECT_EQ(stack().beat(), 4.0);

    send(PlaybackEvents::PlayStateChanged(false));
    send(CueEvents::TriggerCue(6.0));
    send(CueEvents::TriggerCue(8.0)); // ignored: one move waits already
    EXPECT_EQ(stack().beat(), 4.0);
    const int specials = provider.specialBuffers();
    EXPECT_EQ(requestCue(), 6.0); // where the waiting move lands
    deck.period(0);
    EXPECT_EQ(provider.specialBuffers(), specials);
    send(MuteFadeOutEvents::Stop());
    EXPECT_EQ(stack().beat(), 6.0);

    // A move asked for while playing waits, and the stop that follows drops it.
    send(PlaybackEvents::PlayStateChanged(true));
    send(CueEvents::TriggerCue(2.0));
    EXPECT_TRUE(cue().cueJumpPending());
    send(PlaybackEvents::PlayStateChanged(false));
    send(MuteFadeOutEvents::Stop());
    EXPECT_EQ(stack().beat(), 6.0);

    send(PlaybackEvents::PlayStateChanged(true));
    send(CueEvents::PlayStutter(3.0)); // a stutter always moves at once
    EXPECT_EQ(stack().beat(), 3.0);
    idle();
}

TEST_F(CueFixture, AHeldQuickCuePlaysAPausedDeckAndReturnsAfterTheFade)
{
    placeAt(5.0);
    deck.post(new CueEvents::TriggerQuickCue(20.0));
    deck.period(22050);
    EXPECT_TRUE(quickCue().cueing());
    EXPECT_NEAR(stack().beat(), 21.0, 2.0 / kFramesPerBeat);
    EXPECT_FALSE(reader->muted()); // the mute guard lets the held cue sound

    // Release: the position freezes while the stop fades out, then lands on the quick cue again.
    deck.post(new CueEvents::ReleaseQuickCue(20.0));
    deck.post(new PlaybackEvents::Stop);
    deck.period(1);
    EXPECT_TRUE(quickCue().returnPending());
    const double released = stack().beat();
    deck.period(10);
    EXPECT_EQ(stack().beat(), released);
    deck.period(1000);
    EXPECT_EQ(stack().beat(), 20.0);
    deck.period(100);
    EXPECT_EQ(stack().beat(), 20.0);
    EXPECT_EQ(recorder.states, (std::vector<bool> { true, false }));

    // Play pressed during that fade cancels the return; the deck plays on from where it was.
    deck.post(new CueEvents::TriggerQuickCue(30.0));
    deck.period(100);
    deck.post(new CueEvents::ReleaseQuickCue(30.0));
    deck.post(new PlaybackEvents::Stop);
    deck.post(new PlaybackEvents::Play);
    deck.period(2000);
    EXPECT_FALSE(quickCue().returnPending());
    EXPECT_GT(stack().beat(), 30.0 + 2000 / kFramesPerBeat);
    idle();
}

TEST_F(CueFixture, ReleasesThatDoNotReturn)
{
    // A playing deck without slip mode just jumps and plays on; its release changes nothing.
    send(PlaybackEvents::Play());
    send(CueEvents::TriggerQuickCue(12.0));
    EXPECT_EQ(stack().beat(), 12.0);
    EXPECT_FALSE(quickCue().cueing());
    send(CueEvents::ReleaseQuickCue(12.0));
    EXPECT_FALSE(quickCue().quickCueHeld());
    EXPECT_TRUE(recorder.states.empty());
    send(PlaybackEvents::StopImmediately());

    // A scratching deck ends the cueing without a return.
    send(CueEvents::TriggerQuickCue(14.0));
    send(ScratchEvents::Start());
    send(CueEvents::ReleaseQuickCue(14.0));
    EXPECT_FALSE(quickCue().cueing());
    EXPECT_FALSE(quickCue().returnPending());
    send(ScratchEvents::Stop());

    // A second release without a trigger changes nothing; the return keeps the first beat.
    send(CueEvents::TriggerQuickCue(16.0));
    send(CueEvents::ReleaseQuickCue(16.0));
    send(CueEvents::ReleaseQuickCue(40.0));
    EXPECT_EQ(quickCue().returnBeat(), 16.0);
    idle();
}

TEST_F(CueFixture, OnAPlayingDeckAQuickCueJumpKeepsTheBeatPhase)
{
    quantize(8); // one beat
    struct Case
    {
        const char* name;
        double from;
        int framesToJump; // 1: at once
        double landing;
    };
    const Case cases[] = {
        { "early in the beat: at once, off the cue by the phase", 10.3, 1, 20.3 },
        { "late in the beat: waits for the next beat", 10.7, 6615, 20.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        send(PlaybackEvents::StopImmediately());
        placeAt(c.from);
        send(PlaybackEvents::Play());
        send(CueEvents::TriggerQuickCue(20.0));
        EXPECT_EQ(stack().beat(), c.from);
        int frames = 0;
        while (stack().beat() < 15.0 && frames < 44100) {
            deck.period(1);
            ++frames;
        }
        EXPECT_NEAR(frames, c.framesToJump, 2.0);
        EXPECT_NEAR(stack().beat(), c.landing, 2.0 / kFramesPerBeat);
        EXPECT_FALSE(quickCue().cueing());
    }

    // Any other modifier's jump cancels a planned one.
    placeAt(30.7);
    send(CueEvents::TriggerQuickCue(40.0));
    EXPECT_TRUE(quickCue().isActive());
    send(JumpEvents::Jump(30.8));
    EXPECT_FALSE(quickCue().isActive());
    deck.period(22050);
    EXPECT_NEAR(stack().beat(), 31.8, 2.0 / kFramesPerBeat);
    idle();
}
