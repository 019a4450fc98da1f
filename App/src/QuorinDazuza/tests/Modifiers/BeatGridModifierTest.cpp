#include "Modifiers/BeatGridModifier.h"
#include "Modifiers/PositionModifierStack.h"

#include "ModifierTestDeck.h"

#include <gtest/gtest.h>

#include <vector>

using namespace decktest;

namespace {

// Eight beats at 120 BPM, then 140 BPM to past the end of the 30 s track.
vyx::refptr<BeatGrid> twoTempoGrid()
{
    const double second = 176400.0 + 100 * 60.0 / 140.0 * 44100.0;
    return vyx::refptr<BeatGrid>(new BeatGrid(44100.0, 44100.0 * 30,
        { BeatAnchor(0.0, 8, 0), BeatAnchor(176400.0, 100, 8), BeatAnchor(second, 0, 108) }, 0.0));
}

struct GridFixture : testing::Test, LongTrackDeck
{
    struct Recorder
    {
        std::vector<double> tempos;
        void on(BeatGridEvents::OriginalTempoChanged* e) { tempos.push_back(e->originalTempo); }
    } recorder;

    GridFixture()
    {
        loadTrack();
        deck.post(new StackEvents::SetDeckIndex(0));
        deck.period(0);
        idle();
        stack().eventManager().registerListener(&recorder, &Recorder::on, false);
    }
    ~GridFixture() override { stack().eventManager().unregisterListener(&recorder, &Recorder::on, false); }
    BeatGridModifier& modifier() { return *stack().beatGridModifier(); }
    BeatGridEvents::BeatGridUpdated update(vyx::refptr<BeatGrid> grid, unsigned deckIndex, unsigned options = 0)
    {
        BeatGridEvents::BeatGridUpdated event;
        event.beatGrid = std::move(grid);
        event.StackEvents::DeckIndexAspect::value = deckIndex;
        event.options = options;
        event.speedFactor = 1.04;
        run(event);
        return event;
    }
};

} // namespace

TEST_F(GridFixture, CrossingIntoAnotherTempoSegmentAnnouncesItsTempoOnce)
{
    const BeatGridEvents::BeatGridUpdated event
        = update(twoTempoGrid(), 0, BeatGridEvents::OptionsAspect::FromTrackLoad);
    EXPECT_NEAR(event.playbackTempo, 120.0 * 1.04, 1e-9);
    EXPECT_TRUE(event.replacedBeatGrid);
    ASSERT_EQ(recorder.tempos.size(), 1u);
    EXPECT_NEAR(recorder.tempos[0], 120.0, 1e-9);

    placeAt(8.0); // exactly on the bound: still the first segment
    deck.period(1);
    EXPECT_EQ(recorder.tempos.size(), 1u);
    placeAt(7.99);
    send(PlaybackEvents::Play());
    deck.period(22050);
    ASSERT_EQ(recorder.tempos.size(), 2u);
    EXPECT_NEAR(recorder.tempos[1], 140.0, 1e-9);
    EXPECT_EQ(modifier().checker().lowerBound(), 8.0);
    // Past the last anchor the last tempo carries on: no announcement on every frame.
    placeAt(200.0);
    deck.period(100);
    EXPECT_EQ(recorder.tempos.size(), 2u);
    idle();
}

TEST_F(GridFixture, ANewGridKeepsTheAudibleSample)
{
    send(PlaybackEvents::Play());
    deck.period(30000);
    const double sample = reader->lastSamplePosition();
    ASSERT_NEAR(sample, 30000.0, 2.0);
    const auto faster = vyx::refptr<BeatGrid>(new BeatGrid(44100.0, 44100.0 * 30,
        { BeatAnchor(0.0, 130, 0), BeatAnchor(130 * 60.0 / 125.0 * 44100.0, 0, 130) }, 0.0));
    update(faster, 0);
    EXPECT_NEAR(stack().beat(), sample * 125.0 / (60.0 * 44100.0), 1e-9);
    EXPECT_EQ(stack().beatGrid(), faster);
    idle();
}

TEST_F(GridFixture, UpdatesFromOtherDecksApplyOnlyWhenListenedToAndNotFromALoad)
{
    deck.post(new StackEvents::StartListeningToOtherDeck(1));
    deck.period(0);
    idle();
    struct Case
    {
        const char* name;
        unsigned deckIndex;
        unsigned options;
        bool applied;
    };
    const Case cases[] = {
        { "own load", 0, BeatGridEvents::OptionsAspect::FromTrackLoad, true },
        { "listened deck's edit", 1, BeatGridEvents::OptionsAspect::Edited, true },
        { "listened deck's load", 1, BeatGridEvents::OptionsAspect::FromTrackLoad, false },
        { "other deck's edit", 2, BeatGridEvents::OptionsAspect::Edited, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const vyx::refptr<BeatGrid> grid = twoTempoGrid();
        const BeatGridEvents::BeatGridUpdated event = update(grid, c.deckIndex, c.options);
        EXPECT_EQ(stack().beatGrid() == grid, c.applied);
        EXPECT_EQ(static_cast<bool>(event.replacedBeatGrid), c.applied);
        // Only the own deck's event reports a playback tempo back.
        EXPECT_EQ(event.playbackTempo != 120.0, c.applied && c.deckIndex == 0);
    }
    idle();
}

TEST_F(GridFixture, AnchorRequestsCarryThePlayPositionAndAnalysisMarksTheQuantizer)
{
    placeAt(12.5);
    BeatGridEvents::InsertAnchorAtPlayPosition insert;
    run(insert);
    EXPECT_TRUE(insert.accepted);
    EXPECT_EQ(insert.value, 12.5);
    BeatGridEvents::DeleteAnchorAtPlayPosition remove;
    run(remove);
    EXPECT_TRUE(remove.accepted);
    EXPECT_EQ(remove.value, 12.5);

    EXPECT_FALSE(stack().beatQuantizer().analyzed());
    send(BeatGridEvents::Analyzed());
    EXPECT_TRUE(stack().beatQuantizer().analyzed());
    idle();
}
