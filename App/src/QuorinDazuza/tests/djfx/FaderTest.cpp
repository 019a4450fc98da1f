#include "djfx/Fader.h"

#include "Platform/RealtimeThread.h"
#include "TestSupport/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using djfx::FaderCurveTable;

namespace {

double decibels(float gain)
{
    return 20.0 * std::log10(static_cast<double>(gain));
}

TEST(FaderCurvesTest, ChannelFaderSettingsSelectRowsThroughTheThresholds)
{
    struct Case
    {
        int firstSetting, lastSetting, row;
    };
    const Case cases[] = {{0, 5, 0}, {6, 11, 1}, {60, 65, 10}, {66, 75, 11}, {106, 115, 15}, {116, 127, 16}};
    for (const Case& c : cases) {
        for (int s = c.firstSetting; s <= c.lastSetting; ++s)
            EXPECT_EQ(FaderCurveTable::channelFader.getCurveIndex(static_cast<uint8_t>(s)), c.row) << s;
    }
    // The base rule, lround(16 × setting / 127).
    const FaderCurveTable plain(127, FaderCurveTable::Curves {});
    for (auto [setting, row] : {std::pair {0, 0}, {3, 0}, {4, 1}, {64, 8}, {123, 15}, {124, 16}, {127, 16}})
        EXPECT_EQ(plain.getCurveIndex(static_cast<uint8_t>(setting)), row) << setting;
}

TEST(FaderCurvesTest, ChannelFaderCurvesHoldTheirFixedPoints)
{
    const auto& t = FaderCurveTable::channelFader;
    // One setting per row: row r is selected by the r-th threshold minus one (row 0 by 0).
    const uint8_t settingOfRow[17] = {0, 6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 66, 76, 86, 96, 106, 116};
    for (int row = 0; row < 17; ++row) {
        SCOPED_TRACE(row);
        const uint8_t s = settingOfRow[row];
        EXPECT_EQ(t.lookup(s, 0), 0.0f);
        EXPECT_EQ(t.lookup(s, 127), 1.0f);
        for (int p = 1; p < 128; ++p)
            EXPECT_LE(t.lookup(s, static_cast<uint8_t>(p - 1)), t.lookup(s, static_cast<uint8_t>(p))) << p;
    }
    struct Point
    {
        int row, position;
        double db;
    };
    const Point points[] = {{1, 126, -26.0}, {1, 3, -116.6}, {10, 64, -14.4}, {10, 3, -98.6}, {5, 96, -25.2},
        {14, 120, -0.1}, {15, 48, -0.1}, {9, 32, -38.7}};
    for (const Point& p : points)
        EXPECT_NEAR(decibels(t.lookup(settingOfRow[p.row], static_cast<uint8_t>(p.position))), p.db, 0.05)
            << p.row << "/" << p.position;
    // Row 0 is silent up to 124; row 15 reaches unity at 50; row 16 is a hard cut at 3.
    EXPECT_EQ(t.lookup(0, 124), 0.0f);
    EXPECT_EQ(t.lookup(0, 125), 1.0f);
    EXPECT_LT(t.lookup(106, 49), 1.0f);
    EXPECT_EQ(t.lookup(106, 50), 1.0f);
    EXPECT_EQ(t.lookup(116, 2), 0.0f);
    EXPECT_EQ(t.lookup(116, 3), 1.0f);
    EXPECT_LT(t.lookup(96, 126), 1.0f); // "-0.0" lies below unity
}

TEST(FaderCurvesTest, TrimCurveCentreIsJustAboveUnity)
{
    struct Point
    {
        int position;
        double db;
    };
    for (const Point p : {Point {1, -77}, {63, -1.0 / 6.0}, {64, 0.0625}, {104, 8.1875}, {127, 19.5}})
        EXPECT_NEAR(decibels(djfx::TrimCurveProvider::curveValue(0, static_cast<uint8_t>(p.position))), p.db, 1e-5);
    EXPECT_EQ(djfx::TrimCurveProvider::curveValue(0, 0), 0.0f);
}

TEST(FaderTest, ProcessGlidesTowardsTheNewPositionWithoutAllocating)
{
    auto fader = vyx::make<Fader<djfx::ChannelFaderCurveProvider>>(1.0f, 4.0f);
    fader->setFaderPosition(127);
    EXPECT_EQ(fader->targetGain(), 4.0f);
    EXPECT_EQ(fader->curveGain(), 1.0f);

    constexpr unsigned kFrames = 256;
    std::vector<float> left(kFrames, 0.5f), right(kFrames, -0.25f);
    float* io[] = {left.data(), right.data()};
    long position = 0;
    {
        platform::realtime::ScopedMark audioThread;
        testsupport::RealtimeCheck check;
        // Zero frames step nothing.
        fader->audio(2, io, 2, io, 0, position, 0);
        EXPECT_EQ(fader->smoother().getValue(), 0.0f);
        fader->audio(2, io, 2, io, kFrames, position, 0); // in place
        check.expectNone("fader");
    }
    // From silence towards 4.0 with a 441-frame time constant: the first frame moves 1/441.
    EXPECT_FLOAT_EQ(left[0], 0.5f * 4.0f / 441.0f);
    EXPECT_FLOAT_EQ(right[0], -0.25f * 4.0f / 441.0f);
    const float g = fader->smoother().getValue();
    EXPECT_NEAR(g, 4.0f * (1.0f - std::pow(1.0f - 1.0f / 441.0f, float(kFrames))), 1e-4f);
    EXPECT_FLOAT_EQ(left[kFrames - 1], 0.5f * g);

    // Position 0 fades to silence, not at once; repeating it changes nothing.
    fader->setFaderPosition(0);
    fader->setFaderPosition(0);
    EXPECT_EQ(fader->targetGain(), 0.0f);
    std::vector<float> ones(kFrames, 1.0f), ones2(kFrames, 1.0f);
    float* in[] = {ones.data(), ones2.data()};
    std::vector<float> outL(kFrames), outR(kFrames);
    float* out[] = {outL.data(), outR.data()};
    fader->process(in, out, kFrames);
    EXPECT_GT(outL[0], 0.0f);
    EXPECT_LT(outL[kFrames - 1], outL[0]);
    for (int i = 0; i < 20; ++i)
        fader->process(in, out, kFrames);
    EXPECT_EQ(outL[kFrames - 1], 0.0f);
    EXPECT_EQ(ones[0], 1.0f); // input untouched when out is separate
}

TEST(FaderTest, ATrimFaderWithoutPositionIsSilent)
{
    auto fader = vyx::make<Fader<djfx::TrimCurveProvider>>(1.0f, 1.0f);
    std::vector<float> l(64, 1.0f), r(64, 1.0f);
    float* io[] = {l.data(), r.data()};
    fader->process(io, io, 64);
    EXPECT_EQ(l[63], 0.0f);
    EXPECT_EQ(r[0], 0.0f);
}

} // namespace
