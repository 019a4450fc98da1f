// Whole numbers from anything a payload, file, peer or controller can hold.
#include "StateMap/Saturating.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

} // namespace

TEST(Saturating, ToInt32)
{
    struct Case
    {
        double in;
        int32_t truncated, halfAway, halfUp;
        bool fits;
    } cases[] = {
        { 0.0, 0, 0, 0, true },
        { 2.5, 2, 3, 3, true },
        { -2.5, -2, -3, -2, true },
        { -0.4, 0, 0, 0, true },
        { 7.9, 7, 8, 8, true },
        { 2147483647.0, kMax, kMax, kMax, true },
        { 2147483647.9, kMax, kMax, kMax, true },
        { 2147483648.0, kMax, kMax, kMax, false },
        { -2147483648.0, kMin, kMin, kMin, true },
        { -2147483648.9, kMin, kMin, kMin, true },
        { -2147483649.0, kMin, kMin, kMin, false },
        { 1e300, kMax, kMax, kMax, false },
        { -1e300, kMin, kMin, kMin, false },
        { kInf, kMax, kMax, kMax, false },
        { -kInf, kMin, kMin, kMin, false },
        { kNaN, 0, 0, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(saturating::truncateToInt32(c.in), c.truncated);
        EXPECT_EQ(saturating::roundHalfAwayToInt32(c.in), c.halfAway);
        EXPECT_EQ(saturating::roundHalfUpToInt32(c.in), c.halfUp);
        EXPECT_EQ(saturating::fitsInt32(c.in), c.fits);
    }
    EXPECT_EQ(saturating::toInt32(int64_t(kMax) + 1), kMax);
    EXPECT_EQ(saturating::toInt32(int64_t(kMin) - 1), kMin);
    EXPECT_EQ(saturating::toInt32(-5), -5);
}

TEST(Saturating, ToInt64)
{
    constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
    constexpr int64_t kMin64 = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(saturating::truncateToInt64(-7.9), -7);
    EXPECT_EQ(saturating::truncateToInt64(9007199254740993.0), 9007199254740992);
    EXPECT_EQ(saturating::truncateToInt64(9223372036854775808.0), kMax64);
    EXPECT_EQ(saturating::truncateToInt64(-9223372036854775808.0), kMin64);
    EXPECT_EQ(saturating::truncateToInt64(-1e300), kMin64);
    EXPECT_EQ(saturating::truncateToInt64(kInf), kMax64);
    EXPECT_EQ(saturating::truncateToInt64(kNaN), 0);
}
