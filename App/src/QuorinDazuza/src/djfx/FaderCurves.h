#pragma once

#include <array>
#include <cstdint>

namespace djfx {

class FaderCurveMap;

// Selectable fader curves: 17 curves of 128 linear gains, [curve][position]. Built once during
// static initialisation, read-only afterwards, read from any thread.
class FaderCurveTable
{
public:
    static constexpr int kCurveCount = 17;
    static constexpr int kPositions = 128;
    using Curves = std::array<std::array<float, kPositions>, kCurveCount>;

    FaderCurveTable(uint8_t maximumSetting, const Curves& curves);
    virtual ~FaderCurveTable() = default;

    // lround(16 × setting / maximum setting).
    virtual int getCurveIndex(uint8_t setting) const;
    // A setting or position beyond the table reads its last curve or position.
    float lookup(uint8_t setting, uint8_t position) const;

    // Channel faders: curve chosen through thresholds.
    static const FaderCurveMap channelFader;

protected:
    uint8_t m_maximumSetting;
    Curves m_curves;
};

class FaderCurveMap : public FaderCurveTable
{
public:
    FaderCurveMap(const std::array<uint8_t, kCurveCount>& thresholds, uint8_t maximumSetting, const Curves& curves);

    // The number of thresholds at or below the setting.
    int getCurveIndex(uint8_t setting) const override;

private:
    std::array<uint8_t, kCurveCount> m_thresholds;
};

// Providers of the curve a fader reads.
struct ChannelFaderCurveProvider
{
    static constexpr bool kHasCurveSetting = true;
    static float curveValue(uint8_t setting, uint8_t position) { return FaderCurveTable::channelFader.lookup(setting, position); }
};

struct TrimCurveProvider
{
    static constexpr bool kHasCurveSetting = false;
    static float curveValue(uint8_t, uint8_t position);
};

} // namespace djfx
