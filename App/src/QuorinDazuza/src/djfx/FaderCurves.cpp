#include "djfx/FaderCurves.h"

#include <algorithm>
#include <cmath>

namespace djfx {

namespace {

constexpr int kLastPosition = FaderCurveTable::kPositions - 1;

float fromDecibels(double db)
{
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

// The trim knob's curve in dB; position 0 is silence. The centre (64) is +0.0625 dB, and no
// position is exactly 0 dB.
constexpr double kTrimDecibels[FaderCurveTable::kPositions] = {
    0, -77, -74, -72, -70, -67, -64, -62, -60, -57, -54, -52, -50, -48, -46, -43,
    -40, -38, -36, -33, -30, -29, -28, -26, -24, -23, -22, -20.5, -19, -18.5, -18, -17,
    -16, -15, -14, -13, -12, -11.5, -11, -10.5, -10, -9.5, -9, -8.5, -8, -7.5, -7, -6.5,
    -6, -5.5, -5, -4.5, -4, -3.75, -3.5, -3.25, -3, -2.5, -2, -1.75, -1.5, -1, -0.5, -1.0 / 6.0,
    0.0625, 0.1875, 0.3125, 0.4375, 0.5625, 0.6875, 0.8125, 0.9375, 1.0625, 1.1875, 1.3125, 1.4375, 1.625, 1.875, 2.125, 2.375,
    2.5625, 2.6875, 2.875, 3.125, 3.375, 3.625, 3.8125, 3.9375, 4.125, 4.375, 4.625, 4.875, 5.125, 5.375, 5.625, 5.875,
    6.125, 6.375, 6.625, 6.875, 7.125, 7.375, 7.625, 7.875, 8.1875, 8.5625, 8.8125, 8.9375, 9.625, 9.875, 10.25, 10.75,
    11.25, 11.75, 12.25, 12.75, 13.25, 13.75, 14.25, 14.75, 15.25, 15.75, 16.25, 16.75, 17.25, 17.75, 18.5, 19.5,
};

const std::array<float, FaderCurveTable::kPositions> kTrimGains = [] {
    std::array<float, FaderCurveTable::kPositions> gains {};
    for (int i = 1; i < FaderCurveTable::kPositions; ++i)
        gains[i] = fromDecibels(kTrimDecibels[i]);
    return gains;
}();

// The channel-fader curves as fixed points in dB; the gains between them are interpolated
// linearly in dB. Below the first non-zero position a curve is silent, from its first unity
// position on it is exactly 1.0. A point shown as "-0.0" lies just below unity.
constexpr int kAnchorPositions[] = {3, 8, 16, 32, 48, 64, 80, 96, 112, 120, 126};
constexpr double kUnity = 0.0;
constexpr double kJustBelowUnity = -0.04;

struct ChannelCurve
{
    int firstNonZero;
    int firstUnity;
    double decibels[11]; // at kAnchorPositions; ignored outside the audible span
};

constexpr ChannelCurve kChannelCurves[FaderCurveTable::kCurveCount] = {
    {125, 125, {}},
    {1, 127, {-116.6, -115.9, -114.9, -112.8, -110.7, -108.6, -106.6, -102.2, -93.9, -82.6, -26.0}},
    {1, 127, {-116.1, -114.8, -112.7, -108.5, -104.3, -100.2, -96.0, -87.3, -70.8, -48.1, -10.4}},
    {1, 127, {-115.0, -112.4, -108.2, -99.9, -91.6, -83.3, -74.9, -64.1, -42.7, -26.8, -3.4}},
    {1, 127, {-112.8, -107.4, -99.3, -88.6, -77.9, -67.2, -56.6, -44.7, -27.5, -16.2, -2.1}},
    {1, 127, {-110.6, -102.5, -90.3, -77.2, -64.2, -51.2, -38.2, -25.2, -12.2, -5.7, -0.8}},
    {1, 127, {-109.6, -100.6, -86.7, -70.9, -56.5, -44.2, -32.4, -20.8, -10.1, -4.7, -0.7}},
    {1, 127, {-108.6, -98.7, -83.2, -64.6, -48.7, -37.1, -26.7, -16.4, -7.9, -3.7, -0.5}},
    {1, 127, {-105.4, -91.8, -73.1, -51.7, -37.1, -27.1, -19.0, -11.0, -5.2, -2.4, -0.3}},
    {1, 127, {-102.1, -84.9, -63.1, -38.7, -25.5, -17.2, -11.3, -5.7, -2.4, -1.1, -0.2}},
    {1, 127, {-98.6, -79.5, -56.9, -33.2, -21.6, -14.4, -9.5, -4.7, -2.0, -0.9, -0.1}},
    {1, 127, {-95.0, -74.2, -50.7, -27.7, -17.8, -11.6, -7.6, -3.8, -1.5, -0.7, -0.1}},
    {1, 127, {-91.4, -68.8, -44.4, -22.2, -13.9, -8.9, -5.7, -2.8, -1.1, -0.5, -0.1}},
    {1, 127, {-87.8, -63.4, -38.2, -16.8, -10.1, -6.1, -3.8, -1.9, -0.6, -0.3, kJustBelowUnity}},
    {1, 127, {-62.4, -39.6, -21.8, -8.9, -5.1, -3.0, -1.9, -0.9, -0.3, -0.1, kJustBelowUnity}},
    {1, 50, {-41.6, -17.2, -5.7, -1.1, -0.1, kUnity, kUnity, kUnity, kUnity, kUnity, kUnity}},
    {3, 3, {}},
};

std::array<float, FaderCurveTable::kPositions> buildChannelCurve(const ChannelCurve& c)
{
    std::array<float, FaderCurveTable::kPositions> gains {};
    // Fixed points below the first unity position, then unity there.
    double px[13];
    double py[13];
    int n = 0;
    for (int k = 0; k < 11 && kAnchorPositions[k] < c.firstUnity; ++k) {
        px[n] = kAnchorPositions[k];
        py[n] = c.decibels[k];
        ++n;
    }
    px[n] = c.firstUnity;
    py[n] = kUnity;
    ++n;
    for (int p = 0; p < FaderCurveTable::kPositions; ++p) {
        if (p < c.firstNonZero) {
            gains[p] = 0.0f;
        } else if (p >= c.firstUnity) {
            gains[p] = 1.0f;
        } else if (p < px[0]) {
            // Before the first fixed point: continue the slope of the first span downwards.
            const double slope = n > 1 ? (py[1] - py[0]) / (px[1] - px[0]) : 0.0;
            gains[p] = fromDecibels(py[0] - slope * (px[0] - p));
        } else {
            int k = 0;
            while (k + 1 < n && px[k + 1] <= p)
                ++k;
            const double t = (p - px[k]) / (px[k + 1] - px[k]);
            gains[p] = fromDecibels(py[k] + t * (py[k + 1] - py[k]));
        }
    }
    return gains;
}

FaderCurveTable::Curves buildChannelCurves()
{
    FaderCurveTable::Curves curves {};
    for (int i = 0; i < FaderCurveTable::kCurveCount; ++i)
        curves[i] = buildChannelCurve(kChannelCurves[i]);
    return curves;
}

} // namespace

const FaderCurveMap FaderCurveTable::channelFader(
    {6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 66, 76, 86, 96, 106, 116, 128}, 127, buildChannelCurves());

FaderCurveTable::FaderCurveTable(uint8_t maximumSetting, const Curves& curves)
    : m_maximumSetting(maximumSetting)
    , m_curves(curves)
{
}

int FaderCurveTable::getCurveIndex(uint8_t setting) const
{
    return static_cast<int>(std::lround(16.0 * setting / m_maximumSetting));
}

float FaderCurveTable::lookup(uint8_t setting, uint8_t position) const
{
    const int curve = std::clamp(getCurveIndex(setting), 0, kCurveCount - 1);
    return m_curves[curve][std::min<int>(position, kLastPosition)];
}

FaderCurveMap::FaderCurveMap(
    const std::array<uint8_t, kCurveCount>& thresholds, uint8_t maximumSetting, const Curves& curves)
    : FaderCurveTable(maximumSetting, curves)
    , m_thresholds(thresholds)
{
}

int FaderCurveMap::getCurveIndex(uint8_t setting) const
{
    return static_cast<int>(std::upper_bound(m_thresholds.begin(), m_thresholds.end(), setting) - m_thresholds.begin());
}

float TrimCurveProvider::curveValue(uint8_t, uint8_t position)
{
    return kTrimGains[std::min<int>(position, kLastPosition)];
}

} // namespace djfx
