#include "QuorinDazuza/Mixer.h"
#include "QuorinDazuza/ChannelRecorder.h"

#include "DspTestBlocks.h"

#include "Platform/SimulatedAudioHost.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/RealtimeCheck.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <vector>

using platform::audio::AudioHostClient;
using platform::audio::FreeRunningHost;
using platform::audio::SimulatedDevice;

namespace {

constexpr unsigned kFrames = 256;
constexpr float kMicrophone = 0.05f;
constexpr float kPreview = 0.003f;

float deckLevel(unsigned deck)
{
    return 0.01f * float(deck + 1);
}

// The client side of the simulated device for the mixer: internal mode plays main (0, 1),
// headphones (2, 3) and speaker (4, 5); external mode plays one pair per deck. Inputs 0 and 1
// are the microphone.
class MixerClient : public AudioHostClient
{
public:
    MixerClient(Mixer& mixer, bool external)
        : m_mixer(mixer)
        , m_external(external)
    { }
    bool sampleRateChanged(unsigned rate) override
    {
        m_mixer.updateStreamInfo(float(rate), 512);
        return true;
    }
    void audio(unsigned, float** inputs, unsigned, float** outputs, unsigned frames, long long) override
    {
        float* none[2] = { nullptr, nullptr };
        if (m_external) {
            m_mixer.audio(nullptr, outputs, none, none, none, none, none, none, frames);
        } else {
            m_mixer.audio(outputs, nullptr, outputs + 2, outputs + 4, none, none, none, inputs, frames);
        }
    }

private:
    Mixer& m_mixer;
    bool m_external;
};

// Fills every deck channel with its own level and the preview with its level.
void fillChains(Mixer& mixer, std::vector<vyx::refptr<vyx::Dsp>>& keep)
{
    for (unsigned i = 0; i < mixer.channelCount(); ++i) {
        keep.push_back(vyx::make<ToneDsp>(deckLevel(i)));
        mixer.mixerChannel(i)->setDspToSlot(keep.back().get(), 0);
    }
    keep.push_back(vyx::make<ToneDsp>(kPreview));
    mixer.previewChannel()->setDspToSlot(keep.back().get(), 0);
}

float sumOfDecks(unsigned n)
{
    float sum = 0.0f;
    for (unsigned i = 0; i < n; ++i) {
        sum += deckLevel(i);
    }
    return sum;
}

// The left channel of a 24-bit stereo recording, as floats.
std::vector<float> recordedLeft(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::vector<unsigned char> bytes { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    std::vector<float> left;
    for (size_t at = 44; at + 6 <= bytes.size(); at += 6) {
        int32_t v = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16);
        v = (v & 0x800000) ? v - 0x1000000 : v;
        left.push_back(float(v) / 8388608.0f);
    }
    return left;
}

class MixerRoutingTest : public ::testing::TestWithParam<unsigned>
{ };

} // namespace

TEST_P(MixerRoutingTest, MicrophoneReachesMainHeadphonesAndRecordingButNotTheSpeaker)
{
    const unsigned decks = GetParam();
    auto mixer = vyx::make<Mixer>(decks);
    std::vector<vyx::refptr<vyx::Dsp>> keep;
    fillChains(*mixer, keep);
    // The headphone chain passes its input (the main mix) on, as the cue mix does.
    keep.push_back(vyx::make<AddConstantDsp>(0.0f));
    mixer->headphoneChannel()->setDspToSlot(keep.back().get(), 0);
    mixer->setInternalMixerMode(Mixer::Internal);
    mixer->setRecordInput(false);

    QTemporaryDir dir;
    const QString recording = dir.filePath("mix.wav");
    FreeRunningHost host(SimulatedDevice { 44100, kFrames, 2, 6 });
    MixerClient client(*mixer, false);
    host.setClient(&client);
    host.setInputSource([](float** inputs, unsigned frames) {
        for (unsigned j = 0; j < frames; ++j) {
            inputs[0][j] = kMicrophone;
            inputs[1][j] = kMicrophone;
        }
    });
    host.run(4); // warm-up: the first period applies the rate
    ASSERT_TRUE(mixer->recorderChannel()->startRecording(QFileInfo(recording)));
    {
        testsupport::RealtimeCheck check;
        host.run(20);
        check.expectNone("mixer periods");
    }
    mixer->recorderChannel()->stopRecording();

    float** out = host.outputs();
    const float decksSum = sumOfDecks(decks);
    EXPECT_FLOAT_EQ(out[0][kFrames - 1], decksSum + kMicrophone); // main
    EXPECT_FLOAT_EQ(out[1][0], decksSum + kMicrophone);
    EXPECT_FLOAT_EQ(out[2][7], decksSum + kMicrophone); // headphones
    EXPECT_FLOAT_EQ(out[4][7], decksSum); // speaker: no microphone
    EXPECT_FLOAT_EQ(out[5][0], decksSum);

    const std::vector<float> left = recordedLeft(recording);
    ASSERT_EQ(left.size(), 20u * kFrames);
    EXPECT_NEAR(left[100], decksSum + kMicrophone, 1e-5);
}

TEST_P(MixerRoutingTest, ExternalModeGivesAPairPerDeckPlusThePreview)
{
    const unsigned decks = GetParam();
    auto mixer = vyx::make<Mixer>(decks);
    std::vector<vyx::refptr<vyx::Dsp>> keep;
    fillChains(*mixer, keep);
    mixer->setInternalMixerMode(Mixer::External);
    mixer->setPreviewOutputDeck(decks); // the last deck's pair

    FreeRunningHost host(SimulatedDevice { 48000, kFrames, 0, 2 * decks });
    MixerClient client(*mixer, true);
    host.setClient(&client);
    host.run(2);
    {
        // A device rate change arrives on the audio thread and re-applies every stream there.
        testsupport::RealtimeCheck check;
        host.run(2);
        host.setRate(44100);
        host.run(3);
        check.expectNone("external mixer periods and a rate change");
    }
    EXPECT_EQ(mixer->streamInfo(Mixer::Channel1)->getSampleRate(), 44100.0f);
    float** out = host.outputs();
    for (unsigned i = 0; i < decks; ++i) {
        const float expected = deckLevel(i) + (i == decks - 1 ? kPreview : 0.0f);
        EXPECT_FLOAT_EQ(out[2 * i][0], expected) << i;
        EXPECT_FLOAT_EQ(out[2 * i + 1][kFrames - 1], expected) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Decks, MixerRoutingTest, ::testing::Values(1u, 2u, 3u, 4u));

TEST(MixerTest, ChannelThreadsArePinnedFromCoreTwoDown)
{
    auto mixer = vyx::make<Mixer>(4);
    ASSERT_EQ(mixer->channelThreadCount(), 3u);
    EXPECT_EQ(mixer->channelThread(0)->cpu(), 2);
    EXPECT_EQ(mixer->channelThread(1)->cpu(), 1);
    EXPECT_EQ(mixer->channelThread(2)->cpu(), 0);
    EXPECT_EQ(vyx::make<Mixer>(1)->channelThreadCount(), 0u);
}

TEST(MixerTest, IncompletePairsAreSilentAndThreadsStillFinish)
{
    auto mixer = vyx::make<Mixer>(3);
    std::vector<vyx::refptr<vyx::Dsp>> keep;
    fillChains(*mixer, keep);
    mixer->updateStreamInfo(44100.0f, 256);
    mixer->setInternalMixerMode(Mixer::External);
    std::vector<std::vector<float>> buffers(6, std::vector<float>(kFrames, 0.0f));
    float* outputs[6];
    for (int c = 0; c < 6; ++c) {
        outputs[c] = buffers[c].data();
    }
    outputs[3] = nullptr; // channel 1 (a channel thread's) has half a pair
    outputs[4] = nullptr; // channel 2 likewise
    float* none[2] = { nullptr, nullptr };
    mixer->audio(nullptr, outputs, none, none, none, none, none, none, kFrames);
    EXPECT_FLOAT_EQ(buffers[0][0], deckLevel(0) + kPreview);
    EXPECT_EQ(buffers[2][0], 0.0f);
    EXPECT_EQ(buffers[5][0], 0.0f);
}

TEST(MixerTest, FirstPassHalvesEachSideIntoAMonoMainOutput)
{
    auto mixer = vyx::make<Mixer>(1);
    std::vector<vyx::refptr<vyx::Dsp>> keep;
    fillChains(*mixer, keep);
    mixer->updateStreamInfo(44100.0f, 256);
    std::vector<float> mono(kFrames, 0.0f), hl(kFrames, 0.0f), hr(kFrames, 0.0f);
    float* main[2] = { mono.data(), mono.data() };
    float* headphones[2] = { hl.data(), hr.data() };
    float* none[2] = { nullptr, nullptr };
    mixer->audio(main, nullptr, headphones, none, none, none, none, none, kFrames);
    EXPECT_FLOAT_EQ(mono[0], deckLevel(0));
}

TEST(MixerTest, StreamInfoIsAppliedOnceAndAgainOnlyOnARateChange)
{
    auto mixer = vyx::make<Mixer>(2);
    auto block = vyx::make<AddConstantDsp>(0.0f);
    mixer->mixerChannel(1)->setDspToSlot(block.get(), 0);
    mixer->updateStreamInfo(44100.0f, 4096);
    EXPECT_EQ(block->resets, 1);
    EXPECT_EQ(mixer->streamInfo(Mixer::Headphone)->getSampleRate(), 44100.0f);
    EXPECT_EQ(mixer->streamInfo(Mixer::Main)->getMaxFrames(), 1024); // the period size is not applied
    EXPECT_EQ(mixer->streamInfo(Mixer::Cue)->getNumOutputChannels(), 6);
    mixer->updateStreamInfo(44100.0f, 256);
    EXPECT_EQ(block->resets, 1);
    mixer->updateStreamInfo(48000.0f, 256);
    EXPECT_EQ(block->resets, 2);
    EXPECT_EQ(mixer->streamInfo(Mixer::Recorder)->getSampleRate(), 48000.0f);
}

TEST(MixerTest, AnInvalidModeEndsTheProgram)
{
    const testsupport::ChildResult result = testsupport::runInChild([] {
        auto mixer = vyx::make<Mixer>(1);
        mixer->setInternalMixerMode(static_cast<Mixer::MixerMode>(1));
    });
    EXPECT_EQ(result.signal, SIGABRT);
    EXPECT_NE(result.output.find("Invalid mixermode selected!"), std::string::npos);
}
