// One 60 s stream at +8 % with key lock: the deck's stretched path (streamer, reader, buffers and
// the kit over librubberband) against RubberBandStretcher fed and drained directly. The ratio of
// the two times is the cost of our layer and reader.
#include "Modifiers/ElastiqueStreamer.h"

#include "DeckTestSupport.h"

#include <rubberband/RubberBandStretcher.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr double kRate = 44100.0;
constexpr double kSpeed = 1.08;
constexpr std::size_t kOutputFrames = 60 * 44100;

decktest::MemoryProvider& stream()
{
    static decktest::MemoryProvider provider(decktest::sine(440.0, kRate, 70.0), kRate);
    return provider;
}

void BM_StretchedPath(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        ElastiqueStreamer streamer(&stream(), 1);
        streamer.setSystemSampleRate(kRate);
        streamer.setSpeed(kSpeed);
        state.ResumeTiming();
        float frame[2];
        double x = 0.0;
        float sum = 0.0f;
        for (std::size_t i = 0; i < kOutputFrames; ++i) {
            streamer.readOneSample(x, 2, frame);
            sum += frame[0];
            x += kSpeed;
        }
        benchmark::DoNotOptimize(sum);
    }
}

void BM_RubberBandAlone(benchmark::State& state)
{
    using RubberBand::RubberBandStretcher;
    std::vector<float> left(8192), right(8192), outLeft(8192), outRight(8192);
    for (auto _ : state) {
        state.PauseTiming();
        RubberBandStretcher stretcher(static_cast<std::size_t>(kRate), 2,
            RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionThreadingNever
                | RubberBandStretcher::OptionPitchHighConsistency | RubberBandStretcher::OptionTransientsSmooth,
            1.0 / kSpeed, 1.0);
        stretcher.setMaxProcessSize(4096);
        state.ResumeTiming();
        std::size_t produced = 0;
        int64_t position = 0;
        float sum = 0.0f;
        while (produced < kOutputFrames) {
            const std::size_t n = std::min<std::size_t>(std::max<std::size_t>(stretcher.getSamplesRequired(), 1), 4096);
            float* in[2] = { left.data(), right.data() };
            stream().readSamples(in, 2, position, static_cast<int>(n));
            position += static_cast<int64_t>(n);
            stretcher.process(in, n, false);
            int available;
            while ((available = stretcher.available()) > 0) {
                float* out[2] = { outLeft.data(), outRight.data() };
                const std::size_t got = stretcher.retrieve(out, std::min<std::size_t>(available, 8192));
                for (std::size_t i = 0; i < got; ++i)
                    sum += outLeft[i];
                produced += got;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

} // namespace

BENCHMARK(BM_StretchedPath)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_RubberBandAlone)->Unit(benchmark::kMillisecond)->MinTime(3.0);
