#include "Modifiers/MuteGuard.h"
#include "Modifiers/PlaybackModifier.h"
#include "Modifiers/PlayStateGuard.h"
#include "Modifiers/PositionModifierStack.h"

#include "DeckTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace decktest;

namespace {

class RecordingReader : public DummyBeatAudioReader
{
public:
    void setMuted(bool muted) override { calls.push_back(muted); }
    std::vector<bool> calls;
};

struct GuardFixture : testing::Test
{
    vyx::refptr<PositionModifierStack> stack { new PositionModifierStack(0, 2, false, 2.0) };
    std::shared_ptr<RecordingReader> reader = std::make_shared<RecordingReader>();
    MuteGuard& guard() { return stack->muteGuard(); }
    template<typename E> void execute(E event) { stack->eventManager().executeEventInAudio(&event); }
};

struct PlayStateRecorder
{
    std::vector<bool> values;
    void on(PlaybackEvents::PlayStateChanged* e) { values.push_back(e->playing); }
};

} // namespace

TEST_F(GuardFixture, MuteRuleFollowsDriveMovementAndSpeedThreshold)
{
    struct Case
    {
        const char* name;
        bool playing, scratching, quickCue, rampDown, below;
        double from, to;
        bool muted;
    };
    const Case cases[] = {
        { "stopped deck, moving", false, false, false, false, false, 1.0, 2.0, true },
        { "playing, standing still", true, false, false, false, false, 1.0, 1.0, true },
        { "playing, zeros stand still", true, false, false, false, false, 0.0, 0.0, true },
        { "playing, moving", true, false, false, false, false, 1.0, 1.1, false },
        { "playing, tiny relative move", true, false, false, false, false, 1.0, 1.0 + 2e-12, false },
        { "playing below threshold", true, false, false, false, true, 1.0, 1.1, true },
        { "scratching below threshold", true, true, false, false, true, 1.0, 1.1, false },
        { "ramping down below threshold", false, false, false, true, true, 1.0, 1.1, false },
        { "quick cue held, moving", false, false, true, false, false, 1.0, 1.1, false },
        { "quick cue held below threshold", false, false, true, false, true, 1.0, 1.1, true },
        { "scratch on a standing deck", false, true, false, false, false, 3.0, 3.0, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        guard().reset();
        guard().setBeatAudioReader(reader);
        execute(PlaybackEvents::PlayStateChanged(c.playing));
        if (c.scratching)
            execute(ScratchEvents::Start());
        execute(CueEvents::StateChanged(c.quickCue));
        execute(RampDownEvents::InRampDown(c.rampDown));
        execute(TimeStretchingEvents::BelowSpeedThresholdChanged(c.below));
        guard().setBeat(c.from);
        guard().setBeat(c.to);
        EXPECT_EQ(guard().muted(), c.muted);
        // The reader always ends in the guard's state.
        ASSERT_FALSE(reader->calls.empty());
        EXPECT_EQ(reader->calls.back(), c.muted);
        if (c.scratching)
            execute(ScratchEvents::Stop());
        reader->calls.clear();
    }
}

TEST_F(GuardFixture, ReaderIsToldOnlyOfChangesAndANewReaderStartsMuted)
{
    guard().setBeatAudioReader(reader);
    EXPECT_EQ(reader->calls, std::vector<bool> { true });
    execute(PlaybackEvents::PlayStateChanged(true));
    guard().setBeat(0.5);
    guard().setBeat(0.6);
    guard().setBeat(0.7); // still moving: no call
    guard().setBeat(0.7); // stands: muted
    guard().setBeat(0.8);
    EXPECT_EQ(reader->calls, (std::vector<bool> { true, false, true, false }));

    execute(PlaybackEvents::PlayStateChanged(false));
    auto second = std::make_shared<RecordingReader>();
    guard().setBeatAudioReader(second);
    EXPECT_EQ(second->calls, std::vector<bool> { true });
}

TEST_F(GuardFixture, PlayStateChangesAreAnnouncedOncePerEdge)
{
    PlayStateRecorder recorder;
    stack->eventManager().registerListener(&recorder, &PlayStateRecorder::on, false);
    execute(PlaybackEvents::Play());
    execute(PlaybackEvents::Play());
    execute(PlaybackEvents::Stop());
    execute(PlaybackEvents::StopImmediately());
    execute(PlaybackEvents::Play());
    execute(PlaybackEvents::StopImmediately());
    stack->playStateGuard().setPlaying(true);
    stack->playStateGuard().reset(); // silent
    stack->playStateGuard().setPlaying(true);
    EXPECT_EQ(recorder.values, (std::vector<bool> { true, false, true, false, true, true }));
    stack->eventManager().unregisterListener(&recorder, &PlayStateRecorder::on, false);
}

TEST(MuteGuardDeckTest, ADeckWaitingForItsAudioStaysMutedUntilItMovesAndAStopMutesIt)
{
    ConstantTrackDeck d;
    d.loadTrack();
    EXPECT_TRUE(d.reader->muted()); // the loaded deck starts in the guard's state
    d.provider.setDecoded(0, false);
    d.deck.post(new PlaybackEvents::Play);
    d.deck.period(4);
    EXPECT_TRUE(d.stack().playStateGuard().playing());
    EXPECT_FALSE(d.stack().playbackModifier()->playing());
    EXPECT_TRUE(d.reader->muted());

    d.provider.setDecoded(0, true);
    std::vector<float> out(2 * 1024);
    d.deck.period(1024, out.data());
    EXPECT_FALSE(d.reader->muted());
    EXPECT_LT(out[0], 0.01f);
    EXPECT_EQ(out[2 * 1023], 0.5f); // faded in within the period

    d.deck.post(new PlaybackEvents::Stop);
    d.deck.period(1);
    EXPECT_TRUE(d.reader->muted());
    d.deck.idle();
}
