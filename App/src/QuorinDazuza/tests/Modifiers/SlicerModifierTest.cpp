#include "Modifiers/SlicerModifier.h"
#include "Modifiers/PositionModifierStack.h"

#include "DeckTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace decktest;

namespace {

// Thirty seconds at 120 BPM: beats 0 to 60.
struct SlicerFixture : testing::Test
{
    MemoryProvider provider { std::vector<float>(44100 * 30 * 2, 0.5f), 44100.0 };
    DeckDriver deck;
    std::shared_ptr<BeatAudioReader> reader;

    struct Recorder
    {
        int forceToFixed = 0;
        std::vector<unsigned> slices;
        std::vector<vyxDj::LoopRegion> idleLoops;
        void onForce(SlicerEvents::ForceToFixed*) { ++forceToFixed; }
        void onSlice(SlicerEvents::ActiveSliceChanged* e) { slices.push_back(e->value); }
        void onLoop(SlicerEvents::LoopChanged* e) { idleLoops.push_back(e->loop); }
    } recorder;

    SlicerFixture()
    {
        reader = deck.load(provider, constantGrid(120, 44100, 44100 * 30));
        deck.period(0);
        deck.idle();
        EventManager& m = stack().eventManager();
        m.registerListener(&recorder, &Recorder::onForce, false);
        m.registerListener(&recorder, &Recorder::onSlice, true);
        m.registerListener(&recorder, &Recorder::onLoop, true);
    }
    ~SlicerFixture() override
    {
        EventManager& m = stack().eventManager();
        m.unregisterListener(&recorder, &Recorder::onForce, false);
        m.unregisterListener(&recorder, &Recorder::onSlice, true);
        m.unregisterListener(&recorder, &Recorder::onLoop, true);
    }
    PositionModifierStack& stack() { return *deck.stack; }
    SlicerModifier& slicer() { return *stack().slicerModifier(); }
    void moveTo(double beat) { stack().jump(beat - stack().beat(), nullptr); }
    // Activates at `beat`; true when accepted.
    bool activateAt(double beat, bool playing, vyxDj::PlayDirection direction = vyxDj::Forward)
    {
        moveTo(beat);
        deck.post(new PlaybackEvents::DirectionChange(direction));
        if (playing)
            deck.post(new PlaybackEvents::Play);
        auto* activate = new SlicerEvents::Activate;
        deck.post(activate);
        deck.period(0);
        const bool accepted = activate->accepted;
        deck.idle();
        return accepted;
    }
};

} // namespace

TEST_F(SlicerFixture, TheRegionStartsAtTheBarThePlayHeadIsHeadingInto)
{
    struct Case
    {
        const char* name;
        double beat;
        bool playing;
        vyxDj::PlayDirection direction;
        bool accepted;
        double start;
        int forceToFixed;
    };
    const Case cases[] = {
        { "stopped at 13.5", 13.5, false, vyxDj::Forward, true, 12.0, 0 },
        { "playing forward at 15.2", 15.2, true, vyxDj::Forward, true, 16.0, 0 },
        { "playing in reverse at 16.5", 16.5, true, vyxDj::Reverse, true, 8.0, 0 },
        { "last region that fits: the next would leave the track", 49.0, false, vyxDj::Forward, true, 48.0, 1 },
        { "would end after the track", 57.0, false, vyxDj::Forward, false, 0.0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stack().reset();
        recorder.forceToFixed = 0;
        EXPECT_EQ(activateAt(c.beat, c.playing, c.direction), c.accepted);
        EXPECT_EQ(slicer().active(), c.accepted);
        EXPECT_EQ(recorder.forceToFixed, c.forceToFixed);
        if (c.accepted) {
            EXPECT_EQ(slicer().slicerLoop().start(), c.start);
            EXPECT_EQ(slicer().slicerLoop().end(), c.start + 8.0);
            EXPECT_TRUE(slicer().slicerLoop().active());
            EXPECT_EQ(provider.lastSpecialPurpose(), ElastiqueUtils::SlicerRegionBeat0 + 15);
        }
    }
}

TEST_F(SlicerFixture, Slice5At17_3PlaysOnTo18ThenLoops21To22UntilReleased)
{
    ASSERT_TRUE(activateAt(17.3, true));
    deck.post(new SlicerEvents::PlaySlice(5));
    deck.period(0);
    EXPECT_EQ(provider.lastSpecialPurpose(), ElastiqueUtils::SlicerFirstSlice);
    EXPECT_EQ(provider.lastSpecialFrame(), 17 * 22050);
    double previous = stack().beat();
    int frame = 0;
    for (; frame < 44100 && stack().beat() < 20.0; ++frame) {
        previous = stack().beat();
        deck.period(1);
    }
    EXPECT_NEAR(previous, 18.0, 1.0 / 22050 + 1e-9); // played on to the end of the cell
    EXPECT_NEAR(stack().beat(), 21.0, 1e-9);
    EXPECT_NEAR(frame, 0.7 * 22050 + 1, 1.0); // the last frame is the jump
    for (int i = 0; i < 3 * 22050; ++i) {
        deck.period(1);
        ASSERT_GE(stack().beat(), 21.0);
        ASSERT_LT(stack().beat(), 22.0);
    }
    // Released: the slice ends at its next boundary and playback runs on past it without a jump.
    deck.post(new SlicerEvents::StopSlicing);
    deck.period(22050);
    EXPECT_GT(stack().beat(), 22.0);
    EXPECT_FALSE(slicer().sliceLoop().active());
    deck.idle();
}

TEST_F(SlicerFixture, AReverseSliceIsEnteredAtItsFarEndWhateverItsLength)
{
    ASSERT_TRUE(activateAt(13.7, true, vyxDj::Reverse));
    ASSERT_EQ(slicer().slicerLoop().start(), 8.0);
    deck.post(new SlicerEvents::Halve);
    deck.post(new SlicerEvents::PlaySlice(2));
    deck.period(0);
    // 13.7 runs down to the cell's bound at 13, where the half-beat slice 2, [10, 10.5], takes over.
    deck.period(static_cast<std::size_t>(0.7 * 22050) + 2);
    EXPECT_NEAR(stack().beat(), 10.5 - 1.0 / 22050, 2.0 / 22050);
    for (int i = 0; i < 22050; ++i) {
        deck.period(1);
        ASSERT_GE(stack().beat(), 10.0);
        ASSERT_LE(stack().beat(), 10.5);
    }
    EXPECT_EQ(slicer().sliceLength(), 0.5);
    deck.idle();
}

TEST_F(SlicerFixture, SliceLengthHalvesTo8thAndDoublesBackToOne)
{
    std::vector<double> lengths;
    for (int i = 0; i < 4; ++i) {
        deck.post(new SlicerEvents::Halve);
        deck.period(0);
        lengths.push_back(slicer().targetSliceLength());
    }
    for (int i = 0; i < 4; ++i) {
        deck.post(new SlicerEvents::Double);
        deck.period(0);
        lengths.push_back(slicer().targetSliceLength());
    }
    EXPECT_EQ(lengths, (std::vector<double> { 0.5, 0.25, 0.125, 0.125, 0.25, 0.5, 1.0, 1.0 }));
    deck.idle();
}

TEST_F(SlicerFixture, FixedRegionsWrapThePlayHeadMovingOnesMoveOn)
{
    ASSERT_TRUE(activateAt(17.0, true));
    ASSERT_EQ(slicer().slicerLoop().start(), 16.0);
    deck.post(new SlicerEvents::Fixed(true));
    deck.period(0);
    moveTo(23.9);
    deck.period(22050 / 5);
    EXPECT_NEAR(stack().beat(), 16.1, 1e-3);
    EXPECT_EQ(slicer().slicerLoop().start(), 16.0);

    deck.post(new SlicerEvents::Fixed(false));
    moveTo(23.9);
    deck.period(22050 / 5);
    EXPECT_NEAR(stack().beat(), 24.1, 1e-3);
    EXPECT_EQ(slicer().slicerLoop().start(), 24.0);
    EXPECT_EQ(slicer().slicerRegion().start(), 24.0);
    deck.idle();
    ASSERT_FALSE(recorder.idleLoops.empty());
    EXPECT_EQ(recorder.idleLoops.back().start(), 24.0);
    EXPECT_EQ(recorder.idleLoops.back().end(), 32.0);
}

TEST_F(SlicerFixture, TheIdleSideReportsTheBeatOfTheRegionWhilePlaying)
{
    ASSERT_TRUE(activateAt(17.3, true));
    ASSERT_EQ(slicer().slicerLoop().start(), 16.0);
    recorder.slices.clear(); // the idle side had not seen a frame at the new position yet
    deck.period(1);
    deck.idle();
    moveTo(23.5);
    deck.period(1);
    deck.idle();
    deck.post(new PlaybackEvents::Stop);
    deck.period(1);
    deck.idle();
    EXPECT_EQ(recorder.slices, (std::vector<unsigned> { 2, 8, 0 }));
}
