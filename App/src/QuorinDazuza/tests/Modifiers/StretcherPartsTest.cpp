#include "Modifiers/DirectionTranslator.h"
#include "Modifiers/ElastiqueFader.h"
#include "Modifiers/ElastiqueStreamer.h"
#include "Modifiers/PositionModifierStack.h"
#include "Modifiers/TimeStretchingModifier.h"

#include "DeckTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace decktest;

TEST(ElastiqueAudioBufferTest, ABufferWithoutValidFramesReadsSilence)
{
    ElastiqueAudioBuffer buffer(2);
    buffer.resetBuffer(16);
    EXPECT_EQ(buffer.sampleAtPosition(0, 3.0), 0.0f); // no frame filled: not index -1
    buffer.startAdress(0)[0] = 0.25f;
    buffer.startAdress(0)[1] = 0.5f;
    buffer.setSamplesFilled(2);
    buffer.setStartPosition(10.0);
    EXPECT_EQ(buffer.sampleAtPosition(0, 9.0), 0.25f); // clamped to the valid frames
    EXPECT_EQ(buffer.sampleAtPosition(0, 11.7), 0.5f);
    EXPECT_EQ(buffer.sampleAtPosition(0, 50.0), 0.5f);
    EXPECT_EQ(buffer.endPosition(), 12.0);
    EXPECT_TRUE(buffer.shiftAdresses(14));
    EXPECT_FALSE(buffer.shiftAdresses(1)); // would reach the last frame
}

TEST(ElastiqueReaderTest, StretchLimitsPitchCorrectionAndReapplyInterval)
{
    EXPECT_EQ(ElastiqueStreamer::stretchForSpeed(3.0), 0.45);
    EXPECT_EQ(ElastiqueStreamer::stretchForSpeed(0.0005), 1000.0);
    EXPECT_EQ(ElastiqueStreamer::stretchForSpeed(0.0), 1000.0);
    EXPECT_EQ(ElastiqueStreamer::stretchForSpeed(-1.0), 0.45);

    MemoryProvider provider(sine(440.0, 44100.0, 2.0), 44100.0);
    ElastiqueReader reader(&provider, 1);
    ASSERT_TRUE(reader.setSystemSampleRate(44100.0));
    reader.setPitch(0.1f);
    reader.setSpeed(3.0);
    reader.jumpToUnstretchedPosition(100.0);
    EXPECT_FLOAT_EQ(reader.pitchHandedToKit(), (0.05f / (0.45f * 0.1f)) * 1.02f * 0.1f);

    // After a restart the factors are applied again only once 4096 frames were read.
    reader.setSpeed(1.0);
    reader.jumpToUnstretchedPosition(0.0);
    reader.setPitch(1.5f);
    float frame[2];
    for (int i = 0; i < 4000; ++i)
        reader.readContinuousSample(2, frame, i);
    EXPECT_FLOAT_EQ(reader.pitchHandedToKit(), 0.1f); // the pitch requested at the restart
    for (int i = 4000; i < 12000; ++i)
        reader.readContinuousSample(2, frame, i);
    EXPECT_FLOAT_EQ(reader.pitchHandedToKit(), 1.5f);

    ElastiqueStreamer streamer(&provider, 1);
    ASSERT_TRUE(streamer.setSystemSampleRate(44100.0));
    for (int i = 0; i < 100; ++i)
        streamer.readOneSample(i, 2, frame);
    EXPECT_TRUE(streamer.needToJump(100.0 + 10.0, 10.0));
    EXPECT_FALSE(streamer.needToJump(100.0 + 9.9, 10.0));

    struct Case
    {
        double rate;
        int factor2; // output size = factor2 / 2 * m / 2 / 0.05 + 100
    };
    for (const Case& c : { Case { 22050.0, 1 }, Case { 48000.0, 2 }, Case { 96000.0, 4 } }) {
        ElastiqueReader r(&provider, 1);
        ASSERT_TRUE(r.setSystemSampleRate(c.rate));
        const float scaled = static_cast<float>(r.maxFramesNeeded()) * c.factor2 / 2.0f;
        EXPECT_EQ(r.outputBufferSize(), static_cast<int>((scaled / 2.0f) / 0.05f) + 100) << c.rate;
    }
}

TEST(DirectionTranslatorTest, MirrorsAtThePointOfReversal)
{
    DirectionTranslator t;
    EXPECT_EQ(t.toVirtualPosition(123.0), 123.0);
    t.setDirection(vyxDj::Reverse, 1000.0);
    EXPECT_EQ(t.toVirtualPosition(1000.0), 1000.0);
    EXPECT_EQ(t.toVirtualPosition(1010.0), 990.0);
    EXPECT_EQ(t.fromVirtualPosition(t.toVirtualPosition(777.0)), 777.0);
    t.setDirection(vyxDj::Reverse, 5.0); // unchanged direction: the mirror point stays
    EXPECT_EQ(t.mirrorPoint(), 1000.0);
    t.reset();
    EXPECT_EQ(t.direction(), vyxDj::Forward);
    EXPECT_EQ(t.mirrorPoint(), 0.0);
}

namespace {
struct FaderFixture : testing::Test
{
    MemoryProvider provider { sine(440.0, 44100.0, 4.0), 44100.0 };
    ElastiqueFader fader { &provider, 0 };
    double x = 1000.0;
    FaderFixture()
    {
        fader.setSystemSampleRate(44100.0);
        fader.requestFadeToStretched();
        for (int i = 0; i < 300; ++i)
            next();
    }
    float next(double step = 1.0)
    {
        float out[2];
        fader.readOneSample(x, 2, out);
        x += step;
        return out[0];
    }
};
} // namespace

TEST_F(FaderFixture, AStretchedFrameAtThePreviousPositionRepeatsThePreviousFrame)
{
    ASSERT_EQ(fader.renderState(), ElastiqueFader::Render::Stretched);
    const float last = next();
    x -= 1.0;
    EXPECT_EQ(next(), last);
}

TEST_F(FaderFixture, AReversalBlendsTheOldDirectionsContinuationOver100Frames)
{
    fader.setDirection(vyxDj::Reverse, x, false, false);
    x = provider.directionTranslator().toVirtualPosition(x);
    next();
    EXPECT_EQ(fader.renderState(), ElastiqueFader::Render::FadingBetweenPositions);
    for (int i = 0; i < 99; ++i)
        next();
    EXPECT_EQ(fader.renderState(), ElastiqueFader::Render::FadingBetweenPositions);
    next();
    EXPECT_EQ(fader.renderState(), ElastiqueFader::Render::Stretched);

    // With either flag set the reversal does not fade.
    fader.setDirection(vyxDj::Forward, x, true, false);
    next();
    EXPECT_EQ(fader.renderState(), ElastiqueFader::Render::Stretched);
}

TEST_F(FaderFixture, ScratchStartLetsTheStretchedSideRunOnWhileTheUnstretchedFollows)
{
    fader.lockSpeed(true);
    fader.requestContinuosFadeToUnstretched();
    next();
    EXPECT_EQ(fader.renderState(), ElastiqueFader::Render::ContinuousFadingToUnstretched);
    for (int i = 0; i < 100; ++i)
        next(0.0); // the platter holds the position
    EXPECT_EQ(fader.renderState(), ElastiqueFader::Render::Unstretched);
    EXPECT_FALSE(fader.stretched());
}

namespace {
struct ModifierFixture : testing::Test, ConstantTrackDeck
{
    ModifierFixture()
    {
        reader = deck.load(provider, constantGrid(120, 44100, 441000), true);
        reader->setMuted(false);
        deck.period(0);
        deck.idle();
    }
    ElastiqueFader& fader() { return *reader->elastique(); }
    TimeStretchingModifier& modifier() { return *deck.stack->timeStretchingModifier(); }
    void run(Event* event)
    {
        deck.post(event);
        deck.period(1);
        deck.idle();
    }
};
} // namespace

TEST_F(ModifierFixture, VeryShortLoopsReadUnstretchedUnlessSlowEnough)
{
    run(new PlaybackEvents::Play);
    run(new PlaybackEvents::PlayStateChanged(true));
    deck.period(200);
    ASSERT_TRUE(fader().stretched());
    vyxDj::LoopRegion loop(0.0, 1.0 / 64); // about 7.8 ms at 120 BPM
    loop.setActive(true, 0.005, vyxDj::Forward);
    deck.stack->setBeat(0.005);
    run(new LoopEvents::LoopChanged(loop));
    EXPECT_TRUE(modifier().loopTooShort());
    deck.period(150);
    EXPECT_FALSE(fader().stretched());

    run(new PlaybackEvents::PlaybackTempoChange(24.0)); // speed 0.2: 39 ms of audio
    deck.stack->setBeat(0.005);
    run(new LoopEvents::LoopChanged(loop));
    EXPECT_FALSE(modifier().loopTooShort());
    deck.period(150);
    EXPECT_TRUE(fader().stretched());
}

TEST_F(ModifierFixture, ScratchAndKeyLockRequests)
{
    run(new ScratchEvents::Start);
    EXPECT_TRUE(fader().speedLocked());
    EXPECT_EQ(
        fader().renderState(), ElastiqueFader::Render::Unstretched); // the continuous fade waits for stretched reading
    run(new ScratchEvents::Stop); // paused: no fade to stretched
    deck.period(200);
    EXPECT_FALSE(fader().stretched());
    EXPECT_FALSE(fader().speedLocked());

    run(new TimeStretchingEvents::KeyLockActive(false));
    EXPECT_TRUE(fader().speedLocked());
    // A second identical request changes nothing: it would cancel this request.
    fader().requestFadeToStretched();
    run(new TimeStretchingEvents::KeyLockActive(false));
    deck.period(150);
    EXPECT_TRUE(fader().stretched());
}

TEST_F(ModifierFixture, PreBufferRequestsFromTheControlThreadGoThroughTheAudioThread)
{
    const int before = provider.specialBuffers();
    TimeStretchingEvents::CreatePreBufferAt request(3.0, ElastiqueUtils::QuickCue1);
    deck.stack->eventManager().executeEventInIdle(request);
    EXPECT_EQ(provider.specialBuffers(), before);
    deck.period(1);
    EXPECT_EQ(provider.specialBuffers(), before + 1);
    EXPECT_EQ(provider.lastSpecialPurpose(), ElastiqueUtils::QuickCue1);
}
