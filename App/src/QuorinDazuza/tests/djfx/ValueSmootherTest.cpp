#include "djfx/ValueSmoother.h"

#include <gtest/gtest.h>

#include <cmath>

using djfx::ValueSmoother;

namespace {

int stepsToArrive(ValueSmoother& s, int limit = 100000)
{
    int steps = 0;
    while (!s.isAtTarget() && steps < limit) {
        s.smooth();
        ++steps;
    }
    return steps;
}

TEST(ValueSmootherTest, NewSmootherRestsAtZero)
{
    ValueSmoother s;
    EXPECT_TRUE(s.isAtTarget());
    EXPECT_EQ(s.getTimeConstant(), 10);
    EXPECT_FLOAT_EQ(s.getTimeConstantWithToleranceMs(), 0.5f);
    s.smooth();
    EXPECT_EQ(s.getValue(), 0.0f);
    EXPECT_TRUE(s.isAtTarget());
}

TEST(ValueSmootherTest, TargetsWithinTheThresholdCompleteAtOnce)
{
    struct Case
    {
        float from, to;
    };
    // The same value; 1e-7 below 1.0, within two units in the last place of 1.0 (2^-22).
    for (const Case c : {Case {0.5f, 0.5f}, Case {0.9999999f, 1.0f}}) {
        ValueSmoother s;
        s.reset(c.from);
        s.setTarget(c.to);
        EXPECT_TRUE(s.isAtTarget()) << c.from;
        EXPECT_EQ(s.getValue(), c.to);
    }
}

TEST(ValueSmootherTest, GlideIsExponentialAndEndsExactlyOnTheTarget)
{
    ValueSmoother s;
    s.reset(1.0f);
    s.setTarget(0.0f);
    EXPECT_FALSE(s.isAtTarget());
    s.smooth();
    EXPECT_FLOAT_EQ(s.getValue(), 1.0f - 1.0f / 441.0f);
    // 1 % of the distance is left after ln(100) time constants of 441 steps.
    const int steps = 1 + stepsToArrive(s);
    EXPECT_NEAR(steps, std::log(100.0) * 441.0, 3.0);
    EXPECT_EQ(s.getValue(), 0.0f);
    EXPECT_TRUE(s.isAtTarget());
}

TEST(ValueSmootherTest, RetargetResetAndRateChangesDuringAGlide)
{
    ValueSmoother s;
    s.reset(1.0f);
    s.setTarget(0.0f);
    for (int i = 0; i < 441; ++i)
        s.smooth();
    const float mid = s.getValue();
    EXPECT_NEAR(mid, std::exp(-1.0f), 2e-3f);

    // A new target glides from where the value stands.
    s.setTarget(1.0f);
    s.smooth();
    EXPECT_FLOAT_EQ(s.getValue(), mid + (1.0f - mid) / 441.0f);

    // A longer time constant makes the next steps smaller, nothing else.
    s.setTimeConstant(30);
    const float before = s.getValue();
    s.smooth();
    EXPECT_FLOAT_EQ(s.getValue(), before + (1.0f - before) / 1323.0f);
    s.setSampleRate(48000.0f);
    const float before48 = s.getValue();
    s.smooth();
    EXPECT_FLOAT_EQ(s.getValue(), before48 + (1.0f - before48) / 1440.0f);
    EXPECT_EQ(s.getTarget(), 1.0f);

    s.reset(0.25f);
    EXPECT_TRUE(s.isAtTarget());
    EXPECT_EQ(s.getValue(), 0.25f);
    EXPECT_EQ(s.getTarget(), 0.25f);
    s.smooth();
    EXPECT_EQ(s.getValue(), 0.25f);
}

} // namespace
