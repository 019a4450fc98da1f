#include "vyxTrackAnalysis/BeatGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Anchors = BeatAnchorCollection::Anchors;

const Anchors& anchorsOf(const BeatGrid& grid)
{
    return grid.getBeatAnchorCollection().getAnchors();
}

double tempoOf(double bpm)
{
    const BeatGrid grid(44100.0, 180.0 * 44100.0, 0.0, bpm, true, 0.0);
    return grid.getTempoInBpmAtFirstAnchor();
}

} // namespace

TEST(BeatGridTest, PlaceholderHoldsItsAnchorsAndBlob)
{
    const vyx::refptr<BeatGrid> grid = BeatGrid::createDummyBeatGrid(0.0);
    const Anchors expected { BeatAnchor(-88200.0, 5, -4), BeatAnchor(22050.0, 0, 1) };
    EXPECT_EQ(anchorsOf(*grid), expected);
    EXPECT_EQ(grid->getBeatAnchorCollection().getInitialAnchors(), expected);
    EXPECT_FALSE(grid->isValid());
    EXPECT_EQ(grid->getSource(), BeatGrid::Source::Analysed);
    EXPECT_TRUE(grid->dataContainedStartOffset());

    const QByteArray blob = grid->serialize();
    EXPECT_EQ(blob.size(), 138);
    EXPECT_EQ(blob.left(17), QByteArray::fromHex("40e58880000000003fb999999999999a00"));
    // The placeholder still converts: 120 beats per minute.
    EXPECT_EQ(grid->positionInSamplesToPositionInBeats(22050.0), 1.0);
}

TEST(BeatGridTest, TempoAndDownbeatPlaceTheFirstAndLastAnchor)
{
    struct Case
    {
        double bpm;
        double downbeat;
        Anchors expected;
    } cases[] = {
        { 120.0, 0.0, { BeatAnchor(-88200.0, 364, -4), BeatAnchor(7938000.0, 0, 360) } },
        { 128.0, 1000.0, { BeatAnchor(-81687.5, 388, -4), BeatAnchor(7939000.0, 0, 384) } },
    };
    for (const Case& c : cases) {
        const BeatGrid grid(44100.0, 180.0 * 44100.0, c.downbeat, c.bpm, true, 0.0);
        EXPECT_EQ(anchorsOf(grid), c.expected) << c.bpm;
        EXPECT_EQ(grid.getFirstDownbeatPosition(), c.downbeat);
        EXPECT_EQ(grid.getBeatAnchorCollection().getInitialAnchors(), c.expected);
        EXPECT_TRUE(grid.isValid());
        EXPECT_FALSE(grid.isAnchored());
        EXPECT_EQ(grid.getSource(), BeatGrid::Source::Analysed);
    }
    // A downbeat at or after the track's end leaves the grid as the tempo placed it: beat 0 keeps
    // the bar phase of sample 1.0, where a fresh collection has it.
    const BeatGrid late(44100.0, 180.0 * 44100.0, 180.0 * 44100.0, 120.0, true, 0.0);
    EXPECT_EQ(late.getFirstDownbeatPosition(), 1.0);
    EXPECT_EQ(anchorsOf(late), anchorsOf(BeatGrid(44100.0, 180.0 * 44100.0, 1.0, 120.0, true, 0.0)));

    EXPECT_NEAR(tempoOf(300.0), 250.0, 1e-9);
    EXPECT_NEAR(tempoOf(20.0), 30.0, 1e-9);
    EXPECT_NEAR(tempoOf(std::numeric_limits<double>::quiet_NaN()), 30.0, 1e-9);
}

TEST(BeatGridTest, BlobFormsAreToldByWhereTheDataEnds)
{
    BeatGrid original(48000.0, 1e6, 500.0, 125.0, true, 1234.5);
    original.setSource(BeatGrid::Source::ImportedFromRekordbox);
    const QByteArray blob = original.serialize();
    const int blockEnd = blob.size() - 9;

    const BeatGrid oldest(blob.left(blockEnd));
    EXPECT_EQ(oldest.getSource(), BeatGrid::Source::Analysed);
    EXPECT_EQ(oldest.trackStartInSamples(), 0.0);
    EXPECT_FALSE(oldest.dataContainedStartOffset());
    EXPECT_EQ(anchorsOf(oldest), anchorsOf(original));

    const BeatGrid middle(blob.left(blockEnd + 1));
    EXPECT_EQ(middle.getSource(), BeatGrid::Source::ImportedFromRekordbox);
    EXPECT_EQ(middle.trackStartInSamples(), 0.0);
    EXPECT_FALSE(middle.dataContainedStartOffset());

    const BeatGrid copy(blob);
    EXPECT_EQ(copy.serialize(), blob);
    EXPECT_EQ(copy.trackStartInSamples(), 1234.5);
    EXPECT_TRUE(copy.dataContainedStartOffset());
    EXPECT_EQ(copy.sampleRate(), 48000.0);

    const BeatGrid empty { QByteArray() };
    EXPECT_EQ(empty.sampleRate(), 0.0);
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(anchorsOf(empty), BeatAnchorCollection().getAnchors());
}

TEST(BeatGridTest, DamagedGridsFromOutsideBecomeThePlaceholder)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Anchors cases[] = {
        { BeatAnchor(0.0, 4, -4) }, // one anchor
        { BeatAnchor(0.0, 4, -4), BeatAnchor(inf, 0, 0) }, // infinite position
        { BeatAnchor(0.0, 4, -4), BeatAnchor(nan, 0, 0) }, // NaN position
        { BeatAnchor(100.0, 4, -4), BeatAnchor(50.0, 0, 0) }, // backwards
        { BeatAnchor(0.0, 4, -4), BeatAnchor(100.0, 0, 7) }, // count disagrees
        { BeatAnchor(0.0, 4, -4), BeatAnchor(1e300, 0, 0) }, // beyond any track
        { BeatAnchor(0.0, 4, INT64_MIN), BeatAnchor(100.0, 0, INT64_MIN + 4) }, // huge beat index
    };
    for (const Anchors& anchors : cases) {
        BeatGrid imported(44100.0, 1e6, anchors, 0.0);
        EXPECT_FALSE(imported.isValid());
        EXPECT_TRUE(BeatGrid::anchorsAreUsable(anchorsOf(imported)));
        for (double position : { -1e12, 0.0, 12345.6, 1e12 }) {
            EXPECT_TRUE(std::isfinite(imported.positionInSamplesToPositionInBeats(position)));
            EXPECT_TRUE(std::isfinite(imported.positionInBeatsToPositionInSamples(position)));
        }
        // The same anchors in a stored blob.
        BeatGrid stored(44100.0, 1e6, 0.0, 120.0, true, 0.0);
        stored.getBeatAnchorCollection().getAnchors() = anchors;
        const BeatGrid read(stored.serialize());
        EXPECT_FALSE(read.isValid());
        EXPECT_TRUE(BeatGrid::anchorsAreUsable(anchorsOf(read)));
        EXPECT_TRUE(BeatGrid::anchorsAreUsable(read.getBeatAnchorCollection().getInitialAnchors()));
    }
    // A rate or start that isn't a number can't place anchors either.
    const BeatGrid noRate(nan, 1e6, 0.0, 120.0, true, 0.0);
    EXPECT_FALSE(noRate.isValid());
    EXPECT_EQ(noRate.sampleRate(), BeatGrid::kInitialSampleRate);
}

TEST(BeatGridTest, StateQueries)
{
    BeatGrid grid(44100.0, 180.0 * 44100.0, 0.0, 120.0, true, 0.0);
    BeatGrid::Editability locked = grid.getEditability(0.5f, true);
    EXPECT_FALSE(locked.canEdit || locked.isInLastSegment || locked.isNearManualAnchor || locked.canEditTempo);
    const BeatGrid::Editability open = grid.getEditability(0.0f, false);
    EXPECT_TRUE(open.canEdit);
    EXPECT_TRUE(open.isInLastSegment);
    EXPECT_FALSE(open.isNearManualAnchor);
    EXPECT_TRUE(open.canEditTempo);

    // Truncation toward zero: half a beat before beat 0 is beat 0.
    EXPECT_EQ(grid.getBeatIndexAtPosition(-11025.0), 0);
    EXPECT_EQ(grid.getBeatIndexAtPosition(33075.0), 1);
    EXPECT_EQ(grid.getNumberOfFullBeatsInTrack(), 360 + 3 - 4);
    EXPECT_EQ(grid.trackLengthInSeconds(), 180.0);
    EXPECT_EQ(grid.getBeatInfos(0.0, 200.0).size(), 360u);

    BeatGrid invalid(44100.0, 1e6, 0.0, 120.0, false, 0.0);
    EXPECT_FALSE(invalid.isValid());
    EXPECT_FALSE(invalid.getEditability(0.0f, false).canEdit);

    // Editing a copy leaves the original; reset returns to the initial anchors.
    grid.getBeatAnchorCollection().getAnchors().back().samplePosition += 1.0;
    EXPECT_NE(anchorsOf(grid), grid.getBeatAnchorCollection().getInitialAnchors());
    grid.resetToInitialState();
    EXPECT_EQ(anchorsOf(grid), grid.getBeatAnchorCollection().getInitialAnchors());
}
