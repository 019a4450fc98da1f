#include "vyxAlgorithms/TempoFilterBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using vyxAlgorithms::detail::tempoFilterBankHasVectorPath;
using vyxAlgorithms::detail::tempoFilterBankRunScalar;
using vyxAlgorithms::detail::tempoFilterBankWindow;

namespace {

constexpr float kUntouched = 123.25f;

// The plain definition: one resonator after the other over samples first to end - 1.
void referenceRun(TempoFilterBank& bank, const float* signal, std::uint32_t first, std::uint32_t end)
{
    for (std::uint32_t k = 0; k < TempoFilterBank::kActive; ++k) {
        for (std::uint32_t n = first; n < end; ++n) {
            const float x = signal[n];
            const float c = bank.coefficients[k];
            const float y = k < TempoFilterBank::kGrouped ? std::fma(c, bank.s1[k], x) - bank.s2[k]
                                                          : std::fma(c, bank.s1[k], -bank.s2[k]) + x;
            bank.s2[k] = bank.s1[k];
            bank.s1[k] = y;
        }
    }
}

std::unique_ptr<TempoFilterBank> makeBank(float sampleRate)
{
    auto bank = std::make_unique<TempoFilterBank>();
    for (std::uint32_t k = 0; k < TempoFilterBank::kSize; ++k) {
        const double bpm = 60.0 + k;
        const double omega = 2.0 * M_PI * (bpm / 60.0) / sampleRate;
        bank->coefficients[k] = k < TempoFilterBank::kActive ? float(2.0 * std::cos(omega)) : kUntouched;
        bank->s1[k] = k < TempoFilterBank::kActive ? 0.0f : kUntouched;
        bank->s2[k] = k < TempoFilterBank::kActive ? 0.0f : -kUntouched;
    }
    return bank;
}

std::vector<float> onsetSignal(std::size_t length)
{
    std::mt19937 generator(42);
    std::uniform_real_distribution<float> noise(0.0f, 1.0f);
    std::vector<float> signal(length);
    for (std::size_t n = 0; n < length; ++n)
        signal[n] = (n % 43 == 0 ? 4.0f : 0.0f) + noise(generator) * 0.25f;
    return signal;
}

bool sameBits(const TempoFilterBank& a, const TempoFilterBank& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST(TempoFilterBankTest, windowSelection)
{
    const struct
    {
        std::uint32_t count, start, available, first, end;
    } cases[] = {
        { 30, 10, 100, 10, 40 },
        { 30, 70, 100, 70, 100 },
        { 30, 80, 100, 69, 99 },
        { 30, 0, 20, 0, 20 },
        { 20, 0, 20, 0, 20 },
        { 30, 5, 30, 0, 30 },
        { 0, 5, 10, 5, 5 },
        // start + count beyond 32 bits: clamped to the samples available like any other end.
        { 10, 0xFFFFFFF8u, 100, 89, 99 },
        { 0xFFFFFFFFu, 5, 10, 0, 10 },
        { 0xFFFFFFFFu, 0, 0xFFFFFFFFu, 0, 0xFFFFFFFFu },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " " << c.start << " " << c.available);
        const auto window = tempoFilterBankWindow(c.count, c.start, c.available);
        EXPECT_EQ(window.first, c.first);
        EXPECT_EQ(window.end, c.end);
    }
}

TEST(TempoFilterBankTest, kernelIsBitExactAgainstTheReference)
{
    const std::vector<float> signal = onsetSignal(4000);
    const struct
    {
        std::uint32_t count, start, available;
    } windows[] = { { 512, 100, 4000 }, { 512, 3900, 4000 }, { 5000, 0, 4000 }, { 1, 7, 4000 }, { 0, 3, 4000 } };
    for (const auto& w : windows) {
        SCOPED_TRACE(testing::Message() << w.count << " " << w.start << " " << w.available);
        const auto window = tempoFilterBankWindow(w.count, w.start, w.available);
        auto reference = makeBank(172.0f);
        auto scalar = makeBank(172.0f);
        auto dispatched = makeBank(172.0f);
        // Two windows in a row: the states carry over between calls.
        for (int pass = 0; pass < 2; ++pass) {
            referenceRun(*reference, signal.data(), window.first, window.end);
            tempoFilterBankRunScalar(scalar.get(), signal.data(), w.count, w.start, w.available);
            tempoFilterBankRun(dispatched.get(), signal.data(), w.count, w.start, w.available);
        }
        EXPECT_TRUE(sameBits(*reference, *scalar));
        EXPECT_TRUE(sameBits(*reference, *dispatched));
        for (std::uint32_t k = TempoFilterBank::kActive; k < TempoFilterBank::kSize; ++k) {
            ASSERT_EQ(dispatched->coefficients[k], kUntouched);
            ASSERT_EQ(dispatched->s1[k], kUntouched);
            ASSERT_EQ(dispatched->s2[k], -kUntouched);
        }
    }
    if (!tempoFilterBankHasVectorPath())
        GTEST_LOG_(INFO) << "no vector path on this processor: only the portable kernel ran";
}

TEST(TempoFilterBankTest, roundingOrderDiffersBetweenGroupedAndTailResonators)
{
    // Values where (c*s1 + x) - s2 and (c*s1 - s2) + x round differently: the kernel must keep
    // each resonator's own order.
    auto bank = makeBank(172.0f);
    for (std::uint32_t k = 0; k < TempoFilterBank::kActive; ++k) {
        bank->coefficients[k] = 1.0f;
        bank->s1[k] = 1.0f;
        bank->s2[k] = 1.0f;
    }
    const float signal[] = { 1e-8f };
    tempoFilterBankRun(bank.get(), signal, 1, 0, 1);
    const float grouped = (1.0f + 1e-8f) - 1.0f;
    const float tail = (1.0f - 1.0f) + 1e-8f;
    ASSERT_NE(grouped, tail);
    EXPECT_EQ(bank->s1[0], grouped);
    EXPECT_EQ(bank->s1[455], grouped);
    EXPECT_EQ(bank->s1[456], tail);
    EXPECT_EQ(bank->s1[460], tail);
}

TEST(TempoFilterBankTest, singleSampleFromRest)
{
    auto bank = makeBank(172.0f);
    const float signal[] = { 0.0f, 0.75f, 0.0f };
    tempoFilterBankRun(bank.get(), signal, 1, 1, 3);
    for (std::uint32_t k = 0; k < TempoFilterBank::kActive; ++k) {
        ASSERT_EQ(bank->s1[k], 0.75f);
        ASSERT_EQ(bank->s2[k], 0.0f);
    }
}

TEST(TempoFilterBankTest, goertzelPowerPeaksAtTheSignalsTempo)
{
    constexpr float kRate = 100.0f;
    auto bank = makeBank(kRate);
    // 120 beats per minute: two periods a second over a minute of signal.
    std::vector<float> signal(6000);
    for (std::size_t n = 0; n < signal.size(); ++n)
        signal[n] = float(std::cos(2.0 * M_PI * 2.0 * double(n) / kRate));
    tempoFilterBankRun(bank.get(), signal.data(), std::uint32_t(signal.size()), 0, std::uint32_t(signal.size()));
    std::uint32_t strongest = 0;
    double strongestPower = -1;
    for (std::uint32_t k = 0; k < TempoFilterBank::kActive; ++k) {
        const double s1 = bank->s1[k], s2 = bank->s2[k], c = bank->coefficients[k];
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > strongestPower) {
            strongestPower = power;
            strongest = k;
        }
    }
    EXPECT_EQ(60 + strongest, 120u);
}
