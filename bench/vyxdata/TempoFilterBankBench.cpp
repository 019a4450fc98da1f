#include "vyxAlgorithms/TempoFilterBank.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<TempoFilterBank> makeBank()
{
    auto bank = std::make_unique<TempoFilterBank>();
    for (std::uint32_t k = 0; k < TempoFilterBank::kSize; ++k) {
        bank->coefficients[k] = float(2.0 * std::cos(2.0 * M_PI * (1.0 + k / 60.0) / 172.0));
        bank->s1[k] = bank->s2[k] = 0.0f;
    }
    return bank;
}

template<void (*Kernel)(TempoFilterBank*, const float*, std::uint32_t, std::uint32_t, std::uint32_t)>
void runKernel(benchmark::State& state)
{
    const std::uint32_t length = std::uint32_t(state.range(0));
    std::vector<float> signal(length);
    for (std::uint32_t n = 0; n < length; ++n)
        signal[n] = float(n % 43 == 0);
    auto bank = makeBank();
    for (auto _ : state) {
        Kernel(bank.get(), signal.data(), length, 0, length);
        benchmark::DoNotOptimize(bank->s1[0]);
    }
    state.SetItemsProcessed(state.iterations() * length * TempoFilterBank::kActive);
}

} // namespace

static void BM_TempoFilterBank(benchmark::State& state)
{
    runKernel<tempoFilterBankRun>(state);
}
BENCHMARK(BM_TempoFilterBank)->Arg(2048);

static void BM_TempoFilterBankPortable(benchmark::State& state)
{
    runKernel<vyxAlgorithms::detail::tempoFilterBankRunScalar>(state);
}
BENCHMARK(BM_TempoFilterBankPortable)->Arg(2048);
