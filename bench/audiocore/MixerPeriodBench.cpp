#include "QuorinDazuza/Mixer.h"

#include "Platform/SimulatedAudioHost.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

constexpr unsigned kRate = 44100;
constexpr unsigned kFrames = 256;
constexpr double kBudgetMs = 1000.0 * kFrames / kRate; // 5.805 ms

// A deck's stand-in: a sine at its own frequency.
class SineDsp : public vyx::Dsp
{
public:
    explicit SineDsp(float hz)
        : m_step(6.2831853f * hz / float(kRate))
    { }
    void audio(unsigned, float**, unsigned, float** out, unsigned frames, long&, long) override
    {
        for (unsigned j = 0; j < frames; ++j) {
            const float v = 0.25f * std::sin(m_phase);
            out[0][j] += v;
            out[1][j] += v;
            m_phase += m_step;
            if (m_phase > 6.2831853f) {
                m_phase -= 6.2831853f;
            }
        }
    }
    void idle() override { }
    void resync(long, double) override { }

private:
    float m_phase = 0.0f;
    float m_step;
};

// A channel pad at unity gain: gain x input into the output.
class UnityGainDsp : public vyx::Dsp
{
public:
    void audio(unsigned, float** in, unsigned, float** out, unsigned frames, long&, long) override
    {
        for (int c = 0; c < 2; ++c) {
            for (unsigned j = 0; j < frames; ++j) {
                out[c][j] = m_gain * in[c][j];
            }
        }
    }
    void idle() override { }
    void resync(long, double) override { }

private:
    float m_gain = 1.0f;
};

struct Graph
{
    explicit Graph(unsigned decks)
        : mixer(vyx::make<Mixer>(decks))
    {
        for (unsigned i = 0; i < decks; ++i) {
            add(mixer->mixerChannel(i), vyx::make<SineDsp>(110.0f * float(i + 1)), 0);
            add(mixer->mixerChannel(i), vyx::make<UnityGainDsp>(), 1);
        }
        for (vyx::DspChain* chain : { static_cast<vyx::DspChain*>(mixer->outputChannel()),
                 static_cast<vyx::DspChain*>(mixer->headphoneChannel()),
                 static_cast<vyx::DspChain*>(mixer->speakerChannel()) }) {
            add(chain, vyx::make<UnityGainDsp>(), 0);
        }
        mixer->updateStreamInfo(float(kRate), kFrames);
        mixer->setInternalMixerMode(Mixer::Internal);
    }
    void add(vyx::DspChain* chain, vyx::refptr<vyx::Dsp> dsp, unsigned slot)
    {
        chain->setDspToSlot(dsp.get(), slot);
        blocks.push_back(dsp);
    }
    vyx::refptr<Mixer> mixer;
    std::vector<vyx::refptr<vyx::Dsp>> blocks;
};

class GraphClient : public platform::audio::AudioHostClient
{
public:
    explicit GraphClient(Mixer& mixer)
        : m_mixer(mixer)
    { }
    bool sampleRateChanged(unsigned rate) override
    {
        m_mixer.updateStreamInfo(float(rate), kFrames);
        return true;
    }
    void audio(unsigned, float** inputs, unsigned, float** outputs, unsigned frames, long long) override
    {
        float* none[2] = { nullptr, nullptr };
        m_mixer.audio(outputs, nullptr, outputs + 2, outputs + 4, none, none, none, inputs, frames);
    }

private:
    Mixer& m_mixer;
};

// One internal threaded period with N decks; reports the cost per deck as a share of the budget.
void BM_InternalThreadedPeriod(benchmark::State& state)
{
    const unsigned decks = static_cast<unsigned>(state.range(0));
    Graph graph(decks);
    platform::audio::DeviceBuffers outputs(6, kFrames);
    platform::audio::DeviceBuffers microphone(2, kFrames);
    for (int i = 0; i < 100; ++i) { // warm-up
        graph.mixer->audio(outputs.data(), nullptr, outputs.data() + 2, outputs.data() + 4, nullptr, nullptr, nullptr,
            microphone.data(), kFrames);
    }
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        graph.mixer->audio(outputs.data(), nullptr, outputs.data() + 2, outputs.data() + 4, nullptr, nullptr, nullptr,
            microphone.data(), kFrames);
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(outputs.data()[0][0]);
    }
    const double perPeriod = total / double(state.iterations());
    state.counters["period_ms"] = perPeriod;
    state.counters["budget_pct"] = 100.0 * perPeriod / kBudgetMs;
    state.counters["per_deck_budget_pct"] = 100.0 * perPeriod / decks / kBudgetMs;
}
BENCHMARK(BM_InternalThreadedPeriod)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond);

// The paced host playing four decks (VANTOR_PACED_SECONDS, default 60): cost p50/p99/max against
// the budget, wake-up jitter, overruns.
void BM_PacedHostFourDecks(benchmark::State& state)
{
    const char* env = std::getenv("VANTOR_PACED_SECONDS");
    const double seconds = env ? std::atof(env) : 60.0;
    for (auto _ : state) {
        Graph graph(4);
        GraphClient client(*graph.mixer);
        platform::audio::PeriodPacer::Config pacing;
        pacing.periods = static_cast<uint64_t>(seconds * kRate / kFrames);
        // Unpinned unless VANTOR_PACED_CPU names a core (as cyclictest runs by default).
        const char* cpu = std::getenv("VANTOR_PACED_CPU");
        pacing.cpu = cpu ? std::atoi(cpu) : -1;
        platform::audio::PacedHost host(platform::audio::SimulatedDevice { kRate, kFrames, 2, 6 }, pacing);
        host.setClient(&client);
        const auto start = std::chrono::steady_clock::now();
        host.start();
        host.join();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        const platform::audio::PacingStats stats = host.stats();
        state.counters["periods"] = double(stats.periods);
        state.counters["overruns"] = double(stats.overruns);
        state.counters["cost_p50_ms"] = stats.costP50Ms;
        state.counters["cost_p99_ms"] = stats.costP99Ms;
        state.counters["cost_max_ms"] = stats.costMaxMs;
        state.counters["jitter_p99_ms"] = stats.jitterP99Ms;
        state.counters["jitter_max_ms"] = stats.jitterMaxMs;
        state.counters["budget_ms"] = stats.budgetMs;
    }
}
BENCHMARK(BM_PacedHostFourDecks)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
