#include "vyxAlgorithms/TempoFilterBank.h"

#include <cmath>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define VYX_TEMPO_FMA_PATH 1
#endif

namespace vyxAlgorithms::detail {

TempoFilterBankWindow tempoFilterBankWindow(std::uint32_t count, std::uint32_t start, std::uint32_t available)
{
    // In 64 bits: start + count (and count + 1) may not fit in 32, and a wrapped end would pass
    // for one within the signal.
    std::uint64_t first = start;
    std::uint64_t end = first + count;
    if (end > available) {
        if (std::uint64_t(available) >= std::uint64_t(count) + 1) {
            end = std::uint64_t(available) - 1;
            first = end - count;
        } else {
            end = count;
            first = 0;
        }
    }
    if (count >= available)
        end = std::uint64_t(available) + first;
    return { static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(end) };
}

namespace {

// Rounding order is part of the result: the grouped resonators fuse c * s1 + x, the last few
// fuse c * s1 - s2.
inline float groupedStep(float c, float s1, float s2, float x)
{
    return std::fma(c, s1, x) - s2;
}

inline float tailStep(float c, float s1, float s2, float x)
{
    return std::fma(c, s1, -s2) + x;
}

void runTail(TempoFilterBank* bank, const float* window, std::uint32_t length)
{
    for (std::uint32_t k = TempoFilterBank::kGrouped; k < TempoFilterBank::kActive; ++k) {
        const float c = bank->coefficients[k];
        float s1 = bank->s1[k];
        float s2 = bank->s2[k];
        for (std::uint32_t n = 0; n < length; ++n) {
            const float y = tailStep(c, s1, s2, window[n]);
            s2 = s1;
            s1 = y;
        }
        bank->s1[k] = s1;
        bank->s2[k] = s2;
    }
}

void runGroupsPortable(TempoFilterBank* bank, const float* window, std::uint32_t length)
{
    for (std::uint32_t group = 0; group < TempoFilterBank::kGrouped; group += 8) {
        float c[8], s1[8], s2[8];
        for (int lane = 0; lane < 8; ++lane) {
            c[lane] = bank->coefficients[group + lane];
            s1[lane] = bank->s1[group + lane];
            s2[lane] = bank->s2[group + lane];
        }
        for (std::uint32_t n = 0; n < length; ++n) {
            const float x = window[n];
            for (int lane = 0; lane < 8; ++lane) {
                const float y = groupedStep(c[lane], s1[lane], s2[lane], x);
                s2[lane] = s1[lane];
                s1[lane] = y;
            }
        }
        for (int lane = 0; lane < 8; ++lane) {
            bank->s1[group + lane] = s1[lane];
            bank->s2[group + lane] = s2[lane];
        }
    }
}

#ifdef VYX_TEMPO_FMA_PATH
// Eight lanes with a fused multiply-add per sample: the same single rounding of c * s1 + x as
// std::fma, then the separately rounded subtraction, so the results are bit-identical.
__attribute__((target("avx2,fma"))) void runGroupsFma(TempoFilterBank* bank, const float* window, std::uint32_t length)
{
    for (std::uint32_t group = 0; group < TempoFilterBank::kGrouped; group += 8) {
        const __m256 c = _mm256_loadu_ps(bank->coefficients + group);
        __m256 s1 = _mm256_loadu_ps(bank->s1 + group);
        __m256 s2 = _mm256_loadu_ps(bank->s2 + group);
        for (std::uint32_t n = 0; n < length; ++n) {
            const __m256 x = _mm256_set1_ps(window[n]);
            const __m256 y = _mm256_sub_ps(_mm256_fmadd_ps(c, s1, x), s2);
            s2 = s1;
            s1 = y;
        }
        _mm256_storeu_ps(bank->s1 + group, s1);
        _mm256_storeu_ps(bank->s2 + group, s2);
    }
}

bool cpuHasFma()
{
    static const bool hasFma = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return hasFma;
}
#endif

} // namespace

void tempoFilterBankRunScalar(
    TempoFilterBank* bank, const float* signal, std::uint32_t count, std::uint32_t start, std::uint32_t available)
{
    const TempoFilterBankWindow window = tempoFilterBankWindow(count, start, available);
    if (window.first >= window.end)
        return;
    const float* samples = signal + window.first;
    const std::uint32_t length = window.end - window.first;
    runGroupsPortable(bank, samples, length);
    runTail(bank, samples, length);
}

bool tempoFilterBankHasVectorPath()
{
#ifdef VYX_TEMPO_FMA_PATH
    return cpuHasFma();
#else
    return false;
#endif
}

} // namespace vyxAlgorithms::detail

void tempoFilterBankRun(
    TempoFilterBank* bank, const float* signal, std::uint32_t count, std::uint32_t start, std::uint32_t available)
{
    using namespace vyxAlgorithms::detail;
#ifdef VYX_TEMPO_FMA_PATH
    if (cpuHasFma()) {
        const TempoFilterBankWindow window = tempoFilterBankWindow(count, start, available);
        if (window.first >= window.end)
            return;
        const float* samples = signal + window.first;
        const std::uint32_t length = window.end - window.first;
        runGroupsFma(bank, samples, length);
        runTail(bank, samples, length);
        return;
    }
#endif
    tempoFilterBankRunScalar(bank, signal, count, start, available);
}
