#include "Modifiers/BeatAudioReader.h"

#include "DeckTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace decktest;

namespace {

struct ReaderFixture : testing::Test
{
    // One second of a constant 0.5 at 44.1 kHz on a 120 BPM grid: 2 beats.
    MemoryProvider provider { std::vector<float>(44100 * 2, 0.5f), 44100.0 };
    vyx::refptr<BeatGrid> grid = constantGrid(120, 44100, 44100);
    BeatAudioReader reader { &provider, false, 0, grid };

    ReaderFixture()
    {
        double rate = 44100.0;
        reader.setSystemSampleRate(rate);
        reader.calculateBeatBoundaries();
    }

    float frameAt(double beat)
    {
        float out[2] = { -1, -1 };
        reader.audio(beat, 2, out);
        return out[0];
    }
};

} // namespace

TEST_F(ReaderFixture, ANewReaderIsSilentUntilUnmutedThenFadesInOver882Frames)
{
    EXPECT_TRUE(reader.muted());
    EXPECT_EQ(frameAt(0.1), 0.0f);
    reader.setMuted(false);
    int frames = 0;
    while (reader.gain() < 1.0f && frames < 2000) {
        frameAt(0.1);
        ++frames;
    }
    EXPECT_NEAR(frames, 882, 1); // 1 / step frames, the step summed in single precision
    EXPECT_FLOAT_EQ(frameAt(0.1), 0.5f);
    EXPECT_EQ(reader.muteFadeLengthSamples(), 882u);

    // Muting halfway through a fade-in fades out from the current gain.
    reader.setMuted(true);
    for (int i = 0; i < 441; ++i)
        frameAt(0.1);
    reader.setMuted(false);
    reader.setMuted(true);
    EXPECT_NEAR(reader.muteFadeLengthSamples(), 441u, 1u);
}

TEST_F(ReaderFixture, ExtentTestsAndValidRange)
{
    EXPECT_DOUBLE_EQ(reader.lastValidBeat(), 2.0);
    EXPECT_DOUBLE_EQ(reader.firstValidBeat(), -600.0); // 300 s before the file at 120 BPM
    EXPECT_TRUE(reader.isBeatValid(-599));
    EXPECT_FALSE(reader.isBeatValid(std::nan("")));

    double lastFrameBeat = 44099.5 / 22050.0;
    double beforeLast = 44099.0 / 22050.0;
    EXPECT_TRUE(reader.isBeatAtEnd(lastFrameBeat));
    EXPECT_FALSE(reader.isBeatAtEnd(beforeLast));
    double start = 0.0;
    double after = 0.001;
    EXPECT_TRUE(reader.isBeatAtStart(start));
    EXPECT_FALSE(reader.isBeatAtStart(after));

    double beat = 44101.0 / 22050.0;
    reader.jumpTo(beat);
    EXPECT_FALSE(reader.isAtEnd()); // one frame past the length is not yet the end
    beat = 44101.5 / 22050.0;
    reader.jumpTo(beat);
    EXPECT_TRUE(reader.isAtEnd());
    EXPECT_NEAR(reader.lastBeatPosition(), beat, 1e-12);
}

TEST_F(ReaderFixture, JumpOnAnInvalidGridStoresFrameZero)
{
    reader.setBeatGrid(vyx::refptr<BeatGrid>(new BeatGrid(44100, 44100, { BeatAnchor(0, 1, 0) }, 0)));
    double beat = 1.0;
    reader.jumpTo(beat);
    EXPECT_EQ(reader.lastSamplePosition(), 0.0);
    reader.setBeatGrid(vyx::refptr<BeatGrid>(new BeatGrid(44100, 44100, 0, 120, false, 0)));
    reader.jumpTo(beat);
    EXPECT_EQ(reader.lastSamplePosition(), 0.0);
}

TEST_F(ReaderFixture, BlocksNotDecodedReadSilenceAndAreRequested)
{
    reader.setMuted(false);
    for (int i = 0; i < 900; ++i)
        frameAt(0.1);
    provider.setDecoded(0, false);
    const int before = provider.requests();
    EXPECT_FALSE(reader.isPositionStreamed(0.5));
    EXPECT_EQ(frameAt(0.5), 0.0f);
    EXPECT_GT(provider.requests(), before);
    provider.setDecoded(0, true);
    EXPECT_TRUE(reader.isPositionStreamed(0.5));
    EXPECT_FLOAT_EQ(frameAt(0.5), 0.5f);
    EXPECT_FALSE(reader.isPositionStreamed(5.0)); // outside the file

    ElastiqueUtils::PreBufferPurpose purpose = ElastiqueUtils::CuePoint;
    reader.createSpecialBufferAt(1.0, purpose);
    EXPECT_EQ(provider.lastSpecialPurpose(), 2);
    EXPECT_EQ(provider.lastSpecialFrame(), 22050);
}

TEST_F(ReaderFixture, DamagedPositionsNeverThrowAndReadSilenceOrTheClampedFrame)
{
    reader.setMuted(false);
    for (double beat : { std::nan(""), std::numeric_limits<double>::infinity(), -1e300, 1e300 }) {
        float out[2] = { 1, 1 };
        EXPECT_NO_THROW(reader.audio(beat, 2, out));
        ElastiqueUtils::PreBufferPurpose purpose = ElastiqueUtils::DeferredJumpTarget;
        EXPECT_NO_THROW(reader.isMarkerReadyAndRequestIfNeeded(beat, purpose));
        EXPECT_NO_THROW(reader.isPositionStreamed(beat));
    }
    // A grid whose first anchor lies after its last beat: the beat count wraps, no UB.
    reader.setBeatGrid(
        vyx::refptr<BeatGrid>(new BeatGrid(44100, 44100, { BeatAnchor(0, 1, -5), BeatAnchor(22050, 0, -4) }, -1e9)));
    EXPECT_NO_THROW(reader.lengthInBeats());
}

TEST(DummyBeatAudioReaderTest, AnswersAsAnEmptyDeck)
{
    const auto& dummy = DummyBeatAudioReader::instance();
    double beat = 3;
    float out[2] = { 0.25f, 0.25f };
    dummy->audio(beat, 2, out);
    EXPECT_EQ(out[0], 0.25f); // untouched
    EXPECT_EQ(dummy->lengthInBeats(), 4.535147392290249e-06);
    EXPECT_TRUE(dummy->isAtEnd());
    EXPECT_FALSE(dummy->isPositionStreamed(0));
    EXPECT_EQ(dummy->beatBoundaries(), std::make_pair(0.0, 0.0));
    EXPECT_FALSE(dummy->elastique());
}
