#include "Platform/SimulatedAudioHost.h"
#include "Platform/RealtimeThread.h"

#include "TestSupport/RealtimeCheck.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <vector>

using namespace platform::audio;

namespace {

struct Call
{
    unsigned frames;
    float* firstOutput;
    float* firstInput;
    long long renderStart;
};

// Records what the host hands over and writes a ramp into every output.
class RecordingClient : public AudioHostClient
{
public:
    bool sampleRateChanged(unsigned rate) override
    {
        rates.push_back(rate);
        onAudioThread = onAudioThread && platform::realtime::isCurrentThreadMarked();
        return acceptRate;
    }
    void audio(unsigned, float** inputs, unsigned outputChannels, float** outputs, unsigned frames,
        long long renderStart) override
    {
        calls.push_back({ frames, outputs ? outputs[0] : nullptr, inputs ? inputs[0] : nullptr, renderStart });
        for (unsigned c = 0; outputs && c < outputChannels; ++c) {
            for (unsigned j = 0; j < frames; ++j) {
                outputs[c][j] += float(j) * 0.001f + float(c);
            }
        }
    }
    std::vector<unsigned> rates;
    std::vector<Call> calls;
    bool acceptRate = true;
    bool onAudioThread = true;
};

long long fixedClock()
{
    return 1000000;
}

} // namespace

TEST(HostPeriodTest, SplitsLongPeriodsIntoBlocksAndAdvancesTheRenderStart)
{
    struct Case
    {
        unsigned frames;
        std::vector<unsigned> blocks;
    };
    for (const Case& c : { Case { 2048, { 1024, 1024 } }, Case { 1500, { 1024, 476 } }, Case { 1024, { 1024 } } }) {
        HostPeriod period(2, 2);
        period.setClock(&fixedClock);
        RecordingClient client;
        period.setClient(&client);
        std::vector<float> l(c.frames, 5.0f), r(c.frames, 5.0f);
        float* out[2] = { l.data(), r.data() };
        period.run(48000, 0, nullptr, 2, out, c.frames);
        ASSERT_EQ(client.calls.size(), c.blocks.size());
        for (size_t i = 0; i < c.blocks.size(); ++i) {
            EXPECT_EQ(client.calls[i].frames, c.blocks[i]);
            EXPECT_EQ(client.calls[i].firstOutput, l.data() + 1024 * i);
            EXPECT_EQ(client.calls[i].firstInput, nullptr);
        }
        EXPECT_EQ(l[0], 0.0f); // zeroed before the client added to it
        if (c.blocks.size() > 1) {
            EXPECT_EQ(client.calls[1].renderStart, 1000000 + static_cast<long long>(1024 * 1e9 / 48000));
            EXPECT_EQ(period.renderStartNs(),
                1000000 + static_cast<long long>(1024 * 1e9 / 48000)
                    + static_cast<long long>((c.frames - 1024) * 1e9 / 48000));
        } else {
            EXPECT_EQ(period.renderStartNs(), 1000000);
        }
    }
}

TEST(HostPeriodTest, ReportsRateChangesUntilAcceptedAndSilencesWithoutClient)
{
    HostPeriod period(0, 1);
    std::vector<float> out(64, 3.0f);
    float* outputs[1] = { out.data() };
    period.run(44100, 0, nullptr, 1, outputs, 64);
    EXPECT_EQ(out[63], 0.0f);
    EXPECT_EQ(period.renderStartNs(), 0);

    RecordingClient client;
    client.acceptRate = false;
    period.setClient(&client);
    period.run(44100, 0, nullptr, 1, outputs, 64);
    period.run(44100, 0, nullptr, 1, outputs, 64);
    client.acceptRate = true;
    period.run(44100, 0, nullptr, 1, outputs, 64);
    period.run(44100, 0, nullptr, 1, outputs, 64);
    period.run(48000, 0, nullptr, 1, outputs, 64);
    EXPECT_EQ(client.rates, (std::vector<unsigned> { 44100, 44100, 44100, 48000 }));
    EXPECT_EQ(period.lastSampleRate(), 48000u);
}

TEST(FreeRunningHostTest, RendersDeterministicFloatWavOnAMarkedThread)
{
    QTemporaryDir dir;
    auto render = [&](const std::string& name) {
        FreeRunningHost host(SimulatedDevice { 48000, 128, 2, 2 });
        RecordingClient client;
        host.setClient(&client);
        host.setClock(&fixedClock);
        EXPECT_TRUE(host.recordTo(name));
        host.run(10);
        EXPECT_TRUE(host.finish());
        EXPECT_TRUE(client.onAudioThread);
        std::ifstream in(name, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    };
    const std::string a = dir.filePath("a.wav").toStdString();
    const std::vector<char> first = render(a);
    EXPECT_EQ(first, render(dir.filePath("b.wav").toStdString()));
    EXPECT_EQ(first.size(), 44u + 10 * 128 * 2 * 4);

    unsigned rate = 0;
    auto channels = readFloatWav(a, &rate);
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_EQ(rate, 48000u);
    EXPECT_EQ(channels[0].size(), 1280u);
    EXPECT_FLOAT_EQ(channels[0][129], 0.001f);
    EXPECT_FLOAT_EQ(channels[1][0], 1.0f);
    EXPECT_TRUE(readFloatWav(dir.filePath("missing.wav").toStdString()).empty());
}

TEST(PacedHostTest, RunsPeriodsOnAMarkedThreadThatOnlySleepsToPace)
{
    RecordingClient client;
    client.calls.reserve(64);
    client.rates.reserve(4);
    PacedHost host(SimulatedDevice { 44100, 256, 0, 2 }, PeriodPacer::Config { 44100, 256, 49, -1, 20 });
    host.setClient(&client);
    testsupport::RealtimeCheck check;
    host.start();
    host.join();
    check.expectNone("paced host");
    const PacingStats stats = host.stats();
    EXPECT_EQ(stats.periods, 20u);
    EXPECT_EQ(client.calls.size(), 20u);
    EXPECT_TRUE(client.onAudioThread);
    EXPECT_NEAR(stats.budgetMs, 5.805, 0.001);
    EXPECT_LE(stats.costP50Ms, stats.costP99Ms);
}
