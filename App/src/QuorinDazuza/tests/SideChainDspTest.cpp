#include "QuorinDazuza/SideChainDsp.h"
#include "QuorinDazuza/AudioBuffer.h"
#include "QuorinDazuza/qhStreamInfo.h"

#include <gtest/gtest.h>

#include <vector>

TEST(AudioBufferTest, GrowsToExactSizeAndAlwaysClears)
{
    vyx::AudioBuffer buffer;
    EXPECT_EQ(buffer.capacity(), 1024);
    float* before = buffer.data()[0];
    before[10] = 3.0f;
    buffer.setupBuffer(512);
    EXPECT_EQ(buffer.data()[0], before);
    EXPECT_EQ(buffer.data()[0][10], 0.0f);
    buffer.setupBuffer(2048);
    EXPECT_EQ(buffer.capacity(), 2048);
    EXPECT_EQ(buffer.data()[1][2047], 0.0f);
    buffer.deleteBuffer();
    EXPECT_EQ(buffer.data(), nullptr);
    buffer.setupBuffer(16);
    EXPECT_EQ(buffer.capacity(), 16);
}

TEST(AudioBufferTest, FadeClampsAfterTheFirstFrame)
{
    std::vector<float> samples(6, 1.0f);
    vyx::AudioBufferUtils::applyFade(samples.data(), 6, 1.0f, -0.25f);
    EXPECT_EQ(samples, (std::vector<float> { 1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f }));

    std::vector<float> dst(3, 1.0f), src(3, 3.0f);
    vyx::AudioBufferUtils::xfadeWithGainRamp(dst.data(), src.data(), 3, 0.0f, 0.5f);
    EXPECT_EQ(dst, (std::vector<float> { 1.0f, 2.0f, 3.0f }));
    vyx::AudioBufferUtils::addWithGainRamp(dst.data(), src.data(), 0, 1.0f, 0.0f);
    EXPECT_EQ(dst[0], 1.0f);
}

namespace {

struct SideChainFixture : ::testing::Test
{
    SideChainFixture()
    {
        info.setSampleRate(48000.0f);
        info.setMaxFrames(256);
        receiver->reset(&info);
        sender->reset(&info);
    }
    // One period: the sender sees `level` on both channels, the receiver adds its inputs to
    // zero outputs. Returns the receiver's left output at frame `at`.
    float period(float level, unsigned at = 255)
    {
        std::vector<float> l(256, level), r(256, level);
        float* in[2] = { l.data(), r.data() };
        long position = 0;
        sender->audio(2, in, 2, in, 256, position, 0);
        std::vector<float> zl(256, 0.0f), zr(256, 0.0f), ol(256, 0.0f), orr(256, 0.0f);
        float* zero[2] = { zl.data(), zr.data() };
        float* out[2] = { ol.data(), orr.data() };
        receiver->audio(2, zero, 2, out, 256, position, 0);
        return ol[at];
    }
    qhStreamInfo info;
    vyx::refptr<vyx::SideChainDsp> receiver = vyx::make<vyx::SideChainDsp>(2);
    vyx::refptr<vyx::SideChainSenderDsp> sender = vyx::make<vyx::SideChainSenderDsp>();
};

} // namespace

TEST_F(SideChainFixture, SenderWithoutReceiverDoesNothing)
{
    sender->enable(true);
    EXPECT_FALSE(sender->isRamping());
    EXPECT_EQ(period(1.0f), 0.0f);
}

TEST_F(SideChainFixture, EnabledSenderRampsGeometricallyAndStops)
{
    sender->setReceiver(receiver.get());
    sender->enable(true);
    EXPECT_NEAR(period(1.0f), 256.0f / 1500.0f, 1e-4);
    int periods = 1;
    while (sender->isRamping() && periods < 10000) {
        period(1.0f);
        ++periods;
    }
    EXPECT_FALSE(sender->isRamping());
    EXPECT_EQ(sender->currentGain(), 1.0f);
    EXPECT_EQ(period(0.5f, 0), 0.5f);
    EXPECT_EQ(period(0.0f), 0.0f); // inputs cleared after every period
}

TEST_F(SideChainFixture, IndexAtOrAboveTheReceiversCountIsRefused)
{
    sender->setReceiver(receiver.get());
    EXPECT_TRUE(sender->setStereoChannel(1));
    EXPECT_FALSE(sender->setStereoChannel(2));
    EXPECT_EQ(sender->stereoChannelIndex(), 1u);

    // An index set before attaching a receiver with fewer inputs sends nothing.
    auto small = vyx::make<vyx::SideChainDsp>(1);
    small->reset(&info);
    auto early = vyx::make<vyx::SideChainSenderDsp>();
    early->reset(&info);
    EXPECT_TRUE(early->setStereoChannel(3));
    early->setReceiver(small.get());
    early->enable(true);
    std::vector<float> l(256, 1.0f), r(256, 1.0f);
    float* in[2] = { l.data(), r.data() };
    long position = 0;
    early->audio(2, in, 2, in, 256, position, 0);
    EXPECT_EQ(small->sideChain(0)[0][255], 0.0f);
}

TEST_F(SideChainFixture, ReceiverSumsInputsIntoFirstAndAddsOnlyForStereo)
{
    std::vector<float> one(256, 1.0f), two(256, 2.0f);
    float* a[2] = { one.data(), one.data() };
    float* b[2] = { two.data(), two.data() };
    long position = 0;
    receiver->sidechainAudio(2, a, 256, 0, position, 0);
    receiver->sidechainAudio(2, b, 256, 1, position, 0);
    receiver->sidechainAudio(2, b, 256, 7, position, 0); // no such input
    std::vector<float> ol(256, 0.5f), orr(256, 0.5f);
    float* out[2] = { ol.data(), orr.data() };
    receiver->audio(2, out, 2, out, 256, position, 0); // inputs are the outputs: counted twice
    EXPECT_EQ(ol[0], 0.5f + 3.0f + 0.5f);

    receiver->sidechainAudio(2, a, 256, 0, position, 0);
    std::vector<float> ml(256, 0.0f);
    float* mono[1] = { ml.data() };
    receiver->audio(1, mono, 1, mono, 256, position, 0);
    EXPECT_EQ(ml[0], 0.0f);
    EXPECT_EQ(receiver->sideChain(0)[0][0], 0.0f); // still cleared
}
