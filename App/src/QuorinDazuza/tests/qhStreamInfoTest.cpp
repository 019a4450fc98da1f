#include "QuorinDazuza/qhStreamInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

TEST(qhStreamInfoTest, StartsAt44100And120BpmWithDerivedPair)
{
    qhStreamInfo info;
    EXPECT_EQ(info.getSampleRate(), 44100.0f);
    EXPECT_EQ(info.getMaxFrames(), 1024);
    EXPECT_EQ(info.getNumInputChannels(), 2);
    EXPECT_EQ(info.getNumOutputChannels(), 2);
    EXPECT_EQ(info.getBeatsPerMinute(), 120.0);
    EXPECT_EQ(info.getBeatsPerFrame(), 4.5351473922902495e-05);
    EXPECT_EQ(info.getFramesPerBeat(), 22050.0);
    EXPECT_EQ(info.getBeatsPerBar(), 4.0);
    EXPECT_EQ(info.getTuningCorrection(), 1.0);
    EXPECT_FALSE(info.isTransportRunning());
    EXPECT_EQ(info.getBeatMarkers(), nullptr);
    EXPECT_EQ(info.getUID(), 0);
}

TEST(qhStreamInfoTest, AdvancingHalfASecondAt120BpmIsExactlyOneBeat)
{
    qhStreamInfo info;
    info.updateCurrentBeat(22050);
    EXPECT_EQ(info.getCurrentBeat(), 1.0);
    EXPECT_EQ(info.getBeatPhase(), 1.0);
}

TEST(qhStreamInfoTest, SampleRateAndTempoKeepTheDerivedPair)
{
    qhStreamInfo info;
    info.setSampleRate(48000.0f);
    EXPECT_EQ(info.getBeatsPerFrame(), 120.0 / (48000.0 * 60.0));
    EXPECT_EQ(info.getFramesPerBeat(), 24000.0);
    EXPECT_EQ(info.getBeatsPerMinute(), 120.0);

    EXPECT_TRUE(info.setTempo(0.0));
    EXPECT_EQ(info.getBeatsPerFrame(), 0.0);
    EXPECT_EQ(info.getFramesPerBeat(), std::numeric_limits<double>::infinity());
    EXPECT_FALSE(info.setTempo(0.0));
    EXPECT_TRUE(info.setTempo(std::nan("")));
    EXPECT_TRUE(info.setTempo(std::nan("")));

    qhStreamInfo other;
    other.setBeatsPerFrame(1.0);
    EXPECT_EQ(other.getFramesPerBeat(), 22050.0);
}

TEST(qhStreamInfoTest, BeatPhaseFollowsSignatureAndSignOfBeat)
{
    qhStreamInfo info;
    info.setCurrentBeat(9.5);
    EXPECT_EQ(info.getBeatPhase(), 1.5);
    info.setSignatureNominator(3.0);
    EXPECT_EQ(info.getBeatPhase(), 1.5); // not recomputed until a beat operation
    info.setCurrentBeat(9.5);
    EXPECT_EQ(info.getBeatPhase(), 0.5);
    info.setSignatureNominator(4.0);
    info.setCurrentBeat(-1.0);
    EXPECT_EQ(info.getBeatPhase(), -1.0);
}

TEST(qhStreamInfoTest, BeatsPerBarRefusesZeroAndNegative)
{
    qhStreamInfo info;
    for (double bad : { 0.0, -3.0 }) {
        try {
            info.setBeatsPerBar(bad);
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Bad Value!");
        }
        EXPECT_EQ(info.getBeatsPerBar(), 4.0);
    }
    info.setBeatsPerBar(3.0);
    EXPECT_EQ(info.getBeatsPerBar(), 3.0);
}
