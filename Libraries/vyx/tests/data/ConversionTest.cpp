#include "vyx/Conversion.h"
#include "vyx/Benchmark.h"
#include "vyx/Denormalization.h"
#include "vyx/MonotonicClock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

using namespace vyxUtils;
namespace denormalization = vyxUtils::intrinsics::denormalization;

TEST(ConversionTest, decibelsAndFrequencies)
{
    EXPECT_FLOAT_EQ(conversion::linToDb(10.0f), 20.0f);
    EXPECT_FLOAT_EQ(conversion::linToDb(0.5f), -6.0206f);
    EXPECT_FLOAT_EQ(conversion::powerToDb(100.0f), 20.0f);
    EXPECT_FLOAT_EQ(conversion::dbToLin(-20.0f), 0.1f);
    EXPECT_FLOAT_EQ(conversion::dbToPower(30.0f), 1000.0f);
    EXPECT_EQ(conversion::linToDb(0.0f), -std::numeric_limits<float>::infinity());
    EXPECT_FLOAT_EQ(conversion::hzToRadPerSample(11025.0f, 44100.0f), float(M_PI / 2));
    EXPECT_EQ(conversion::hzToRadPerSample(1000.0f, 48000.0f), float(1000.0 * 2 * M_PI / 48000.0));
    EXPECT_FLOAT_EQ(conversion::radPerSampleToHz(float(M_PI), 48000.0f), 24000.0f);
}

TEST(ConversionTest, byteArraysRoundTrip)
{
    const QByteArray bytes("\x00\x01\xFFzz", 5);
    const std::vector<std::byte> converted = conversion::qByteArrayToStdByteArray(bytes);
    ASSERT_EQ(converted.size(), 5u);
    EXPECT_EQ(converted[2], std::byte { 0xFF });
    EXPECT_EQ(conversion::stdByteArrayToQByteArray(converted), bytes);
    EXPECT_TRUE(conversion::qByteArrayToStdByteArray(QByteArray()).empty());
}

TEST(ConversionTest, byteSwapReversesInPlace)
{
    unsigned char four[] = { 1, 2, 3, 4 };
    data::byteSwap(four, 4);
    EXPECT_EQ(std::vector<unsigned char>(four, four + 4), (std::vector<unsigned char> { 4, 3, 2, 1 }));
    unsigned char five[] = { 1, 2, 3, 4, 5 };
    data::byteSwap(five, 5);
    EXPECT_EQ(std::vector<unsigned char>(five, five + 5), (std::vector<unsigned char> { 5, 4, 3, 2, 1 }));
    unsigned char one[] = { 9 };
    data::byteSwap(one, 1);
    data::byteSwap(one, 0);
    EXPECT_EQ(one[0], 9);
}

TEST(ConversionTest, sampleFormats)
{
    const struct
    {
        float value;
        unsigned char expected;
    } uchars[] = { { -0.5f, 0 }, { 0.0f, 0 }, { 0.999f, 254 }, { 1.0f, 255 }, { 1.5f, 255 }, { 0.5f, 127 } };
    for (const auto& c : uchars)
        EXPECT_EQ(data::floatToUChar(c.value), c.expected) << c.value;
    EXPECT_FLOAT_EQ(data::uCharToFloat(255), 1.0f);
    EXPECT_FLOAT_EQ(data::uCharToFloat(51), 0.2f);

    const struct
    {
        float value;
        int expected;
    } ints[] = { { -1.0f, -2147483647 }, { -2.0f, -2147483647 }, { 1.0f, 2147483647 }, { 3.0f, 2147483647 },
        { 0.0f, 0 }, { 0.5f, 1073741823 }, { -0.5f, -1073741823 } };
    for (const auto& c : ints)
        EXPECT_EQ(data::floatToInt(c.value), c.expected) << c.value;
    EXPECT_EQ(data::floatToInt(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_FLOAT_EQ(data::intToFloat(2147483647), 1.0f);
    EXPECT_FLOAT_EQ(data::intToFloat(-1073741823), -0.5f);
}

TEST(ConversionTest, flushToZeroFollowsTheFloatingPointUnit)
{
    denormalization::disable();
    denormalization::enable();
#if defined(__SSE__)
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr(saved & ~0x8040u);
    EXPECT_FALSE(denormalization::isFlushToZeroApplied());
    _mm_setcsr(saved | 0x8040u); // flush-to-zero and denormals-are-zero
    EXPECT_TRUE(denormalization::isFlushToZeroApplied());
    _mm_setcsr(saved);
#else
    GTEST_SKIP() << "no control over the floating-point unit's mode on this processor";
#endif
}

TEST(ConversionTest, benchmarkStatistics)
{
    const Benchmark four({ 4, 2, 1, 3 });
    EXPECT_EQ(four.samples(), (std::vector<double> { 1, 2, 3, 4 }));
    EXPECT_EQ(four.numberOfSamples(), 4);
    EXPECT_EQ(four.median(), 3);
    EXPECT_EQ(four.percentile(50), 2);
    EXPECT_EQ(four.average(), 2.5);
    EXPECT_EQ(four.toString(),
        "min: 1.00 | 1%: 0.00 | 5%: 0.00 | med: 3.00 | avr: 2.50 | avr/med: 0.83 | 95%: 3.00 | "
        "99%: 3.00 | max: 4.00");

    std::vector<double> many;
    for (int i = 1; i <= 99; ++i)
        many.push_back(i);
    const Benchmark ninetyNine(many);
    EXPECT_EQ(ninetyNine.percentile(1), 0);
    EXPECT_EQ(ninetyNine.percentile(2), 1);
    EXPECT_EQ(ninetyNine.percentile(100), 99);
    EXPECT_EQ(ninetyNine.percentile(200), 0);

    const Benchmark empty({});
    EXPECT_EQ(empty.minimum(), 0);
    EXPECT_EQ(empty.maximum(), 0);
    EXPECT_EQ(empty.median(), 0);
    EXPECT_EQ(empty.average(), 0);
    EXPECT_EQ(empty.percentile(50), 0);
}

TEST(ConversionTest, monotonicRawSecondsIsCoarseAndMonotonic)
{
    const double first = monotonicRawSeconds();
    const double second = monotonicRawSeconds();
    EXPECT_GE(second, first);
    const double fraction = first - std::floor(first);
    const double nanoseconds = std::round(fraction * 1e9);
    const double remainder = std::fmod(nanoseconds, 65536.0);
    EXPECT_LT(std::min(remainder, 65536.0 - remainder), 1.0);
}
