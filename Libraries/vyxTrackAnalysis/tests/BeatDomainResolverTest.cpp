#include "vyxTrackAnalysis/BeatAnchor.h"
#include "vyxTrackAnalysis/BeatGrid.h"

#include "vyx/NanCast.h"

#include <QDataStream>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// 120 beats per minute at 44100 frames per second, beat 0 on sample 0.
BeatAnchorCollection grid120()
{
    BeatAnchorCollection collection;
    collection.getAnchors() = { BeatAnchor(-88200.0, 104, -4), BeatAnchor(2205000.0, 0, 100) };
    return collection;
}

// Beat 0 on sample 0, a manual anchor at beat 8 where the tempo doubles.
BeatAnchorCollection gridWithManualAnchor()
{
    BeatAnchorCollection collection;
    collection.getAnchors() = { BeatAnchor(-88200.0, 12, -4), BeatAnchor(176400.0, 8, 8), BeatAnchor(264600.0, 0, 16) };
    return collection;
}

using R = BeatDomainResolver;

} // namespace

TEST(BeatDomainResolverTest, ConvertsBothWaysOnTheGrid)
{
    const BeatAnchorCollection grid = grid120();
    EXPECT_EQ(R::positionInBeatsToPositionInSamples(grid, 0.0), 0.0);
    EXPECT_EQ(R::positionInSamplesToPositionInBeats(grid, 22050.0), 1.0);
    EXPECT_EQ(R::positionInBeatsToPositionInSamples(grid, 2.5), 55125.0);
    EXPECT_EQ(R::getTempoAfterAnchor(grid.getFirstAnchorIterator(), 44100.0), 120.0);
    // Outside the anchors the end segments extrapolate.
    EXPECT_EQ(R::positionInBeatsToPositionInSamples(grid, -8.0), -176400.0);
    EXPECT_EQ(R::positionInSamplesToPositionInBeats(grid, 2205000.0 + 44100.0), 102.0);

    const BeatAnchorCollection manual = gridWithManualAnchor();
    EXPECT_EQ(R::positionInBeatsToPositionInSamples(manual, 10.0), 176400.0 + 2 * 11025.0);
    EXPECT_EQ(R::positionInSamplesToPositionInBeats(manual, 264600.0 + 11025.0), 17.0);
    EXPECT_EQ(R::getMeanTempoInBetweenAnchors(manual.getAnchors().front(), manual.getAnchors().back(), 44100.0),
        20.0 / 352800.0 * 44100.0 * 60.0);
}

TEST(BeatDomainResolverTest, SearchFindsTheSegmentStartWithTheUpperBoundRule)
{
    const BeatAnchorCollection grid = gridWithManualAnchor();
    const auto& anchors = grid.getAnchors();
    struct Case
    {
        double samplePosition;
        size_t expected;
    } cases[]
        = { { -1e9, 0 }, { -88200.0, 0 }, { 0.0, 0 }, { 176400.0, 1 }, { 200000.0, 1 }, { 264600.0, 1 }, { 1e9, 1 } };
    for (const Case& c : cases) {
        EXPECT_EQ(grid.getAnchorIteratorBeforeSamplePosition(c.samplePosition) - anchors.begin(),
            static_cast<long>(c.expected))
            << c.samplePosition;
    }
    EXPECT_EQ(grid.getAnchorIteratorBeforeBeatPosition(8.0) - anchors.begin(), 1);
    EXPECT_EQ(grid.getAnchorIteratorBeforeBeatPosition(7.999) - anchors.begin(), 0);
}

TEST(BeatDomainResolverTest, ConversionsNeverThrowAndSnappingDoesOffTheAudioThread)
{
    const BeatAnchorCollection grid = grid120();
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(R::positionInBeatsToPositionInSamples(grid, nan), 0.0);
    EXPECT_EQ(R::positionInSamplesToPositionInBeats(grid, nan), 0.0);
    EXPECT_NO_THROW(EXPECT_EQ(R::positionInBeatsToPositionInSamples(grid, inf), inf));
    EXPECT_NO_THROW(EXPECT_EQ(R::positionInSamplesToPositionInBeats(grid, -1e300), -1e300 / 22050.0));
    EXPECT_EQ(R::getFirstBarNumber(grid, nan), -1);

    EXPECT_THROW(R::snapToInteger(nan, 0.0), vyx::nan_cast);
    EXPECT_THROW(R::snapToInteger(inf, 0.0), vyx::nan_cast);
    EXPECT_THROW(R::snapToInteger(-1e19, 0.0), boost::numeric::negative_overflow);
    EXPECT_THROW(R::snapToInteger(1e19, 0.0), boost::numeric::positive_overflow);
    EXPECT_EQ(R::snapToInteger(2.0 + 1e-16, 1e-15), 2.0);
    EXPECT_EQ(R::snapToInteger(2.5, 1e-15), 2.5);
    try {
        R::snapToInteger(nan, 0.0);
    } catch (const boost::numeric::bad_numeric_cast& error) {
        EXPECT_STREQ(error.what(), "bad numeric conversion: cast from NaN");
    }
}

TEST(BeatDomainResolverTest, BarsAreNumberedAroundTheReferenceWithoutBarZero)
{
    const BeatAnchorCollection grid = grid120();
    struct Case
    {
        double referenceBeat;
        int64_t expected;
    } cases[] = { { 0.0, -1 }, { 8.0, -3 }, { -4.0, 1 }, { -8.0, 2 } };
    for (const Case& c : cases) {
        EXPECT_EQ(R::getFirstBarNumber(grid, c.referenceBeat * 22050.0), c.expected) << c.referenceBeat;
    }

    // Beat 0 on the track start: the list starts there.
    std::vector<BeatInfo> beats = R::getBeatInfos(grid, 0.0, 1000, 0.0);
    ASSERT_EQ(beats.size(), 104u - 4u);
    EXPECT_EQ(beats[0].position(), 0.0);
    EXPECT_EQ(beats[0].barIndex(), 1);
    EXPECT_EQ(beats[0].beatIndexInBar(), 0u);
    EXPECT_EQ(beats[0].absoluteBeatIndex(), 0u);
    EXPECT_FALSE(beats[0].isManualAnchor());
    EXPECT_EQ(beats[4].barIndex(), 2);
    EXPECT_EQ(beats[5].beatIndexInBar(), 1u);

    beats = R::getBeatInfos(grid, 8.0 * 22050.0, 1000, 0.0);
    EXPECT_EQ(beats[0].barIndex(), -2);
    EXPECT_EQ(beats[4].barIndex(), -1);
    EXPECT_EQ(beats[8].barIndex(), 1);

    // The first beat of every later segment is the manual anchor; maxCount bounds each segment.
    beats = R::getBeatInfos(gridWithManualAnchor(), 0.0, 1000, 0.0);
    ASSERT_EQ(beats.size(), 16u);
    EXPECT_TRUE(beats[8].isManualAnchor());
    EXPECT_EQ(beats[8].position(), 176400.0);
    EXPECT_EQ(beats[9].position(), 187425.0);
    EXPECT_EQ(R::getBeatInfos(gridWithManualAnchor(), 0.0, 3, 0.0).size(), 3u);
}

TEST(BeatDomainResolverTest, CleaningKeepsCountedAnchorsAndTheLastWithoutRepeats)
{
    struct Case
    {
        BeatAnchorCollection::Anchors input;
        BeatAnchorCollection::Anchors expected;
    } cases[] = {
        { { { 0.0, 4, -4 }, { 0.0, 4, 0 }, { 100.0, 0, 4 } }, { { 0.0, 4, -4 }, { 100.0, 0, 4 } } },
        { { { 0.0, 4, -4 }, { 50.0, 0, 0 }, { 100.0, 0, 4 } }, { { 0.0, 4, -4 }, { 100.0, 0, 4 } } },
        { { { -0.0, 4, -4 }, { 0.0, 4, 0 }, { 100.0, 0, 4 } }, { { -0.0, 4, -4 }, { 100.0, 0, 4 } } },
        { { { 0.0, 4, -4 }, { 50.0, 4, 0 }, { 100.0, 0, 4 } }, { { 0.0, 4, -4 }, { 50.0, 4, 0 }, { 100.0, 0, 4 } } },
    };
    for (Case& c : cases) {
        BeatGridMutator::parseAnchors(c.input);
        EXPECT_EQ(c.input, c.expected);
    }
}

TEST(BeatDomainResolverTest, DeletingTheOnlyManualAnchorKeepsTheFirstTempoToTheEnd)
{
    BeatAnchorCollection grid = gridWithManualAnchor();
    grid.deleteAnchorAtIterator(grid.getAnchors().begin() + 1);
    ASSERT_EQ(grid.getNumberOfAnchors(), 2u);
    EXPECT_EQ(grid.getAnchors()[0].beatsToNextAnchor, 20u);
    EXPECT_EQ(grid.getAnchors()[1].samplePosition, -88200.0 + 20 * 22050.0);

    // Inserting gives the segment's count to the new anchor.
    grid.insertAnchorAfterIterator(grid.getAnchors().begin(), BeatAnchor(100000.0, 15, 5));
    EXPECT_EQ(grid.getAnchors()[0].beatsToNextAnchor, 5u);
    EXPECT_EQ(grid.getAnchors()[1].samplePosition, 100000.0);

    EXPECT_FALSE(R::isGridEquidistant(BeatAnchorCollection({ BeatAnchor(0.0, 0, 0) })));
    EXPECT_TRUE(R::isGridEquidistant(grid120()));
    EXPECT_FALSE(R::isGridEquidistant(gridWithManualAnchor()));
}

TEST(BeatDomainResolverTest, StoredBlockRoundTripsAndDamagedCountsReadNothing)
{
    BeatAnchorCollection grid = gridWithManualAnchor();
    grid.setCurrentStateAsInitialState();
    grid.getAnchors().pop_back();
    const QByteArray block = grid.serialize();
    ASSERT_EQ(block.size(), 16 + 24 * 5);
    // Counts big-endian, anchor records little-endian.
    EXPECT_EQ(block.left(8), QByteArray::fromHex("0000000000000003"));
    EXPECT_EQ(block.mid(8 + 8, 8), QByteArray::fromHex("fcffffffffffffff")); // beat index -4

    QDataStream in(block);
    const BeatAnchorCollection read(in);
    EXPECT_EQ(read.getInitialAnchors(), grid.getInitialAnchors());
    EXPECT_EQ(read.getAnchors(), grid.getAnchors());

    // Counts of 0 keep what the collection had.
    QDataStream zeros(QByteArray(16, '\0'));
    BeatAnchorCollection kept;
    kept.fillByDataChunk(zeros);
    EXPECT_EQ(kept.getAnchors(), BeatAnchorCollection().getAnchors());
    EXPECT_EQ(kept.getInitialAnchors(), BeatAnchorCollection().getAnchors());

    // A count larger than the bytes present is refused before anything is allocated.
    for (const char* count : { "7fffffffffffffff", "0000000000000006", "ffffffffffffffff" }) {
        QByteArray damaged = block;
        damaged.replace(0, 8, QByteArray::fromHex(count));
        QDataStream stream(damaged);
        BeatAnchorCollection collection;
        collection.fillByDataChunk(stream);
        EXPECT_NE(stream.status(), QDataStream::Ok) << count;
        EXPECT_EQ(collection.getInitialAnchors(), BeatAnchorCollection().getAnchors()) << count;
    }

    // Leading anchors without a position are dropped.
    BeatAnchorCollection withNan = grid120();
    withNan.getAnchors().insert(
        withNan.getAnchors().begin(), BeatAnchor(std::numeric_limits<double>::quiet_NaN(), 1, -5));
    QDataStream nanStream(withNan.serialize());
    EXPECT_EQ(BeatAnchorCollection(nanStream).getAnchors(), grid120().getAnchors());
}
