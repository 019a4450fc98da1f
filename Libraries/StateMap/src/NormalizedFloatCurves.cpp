// The curves of the continuous value: position (0..1) to the value in real units and back.
#include "StateMap/NormalizedFloatTranslator.h"

#include "ControllerRecord.h"
#include "NormalizedFloatPayload.h"
#include "StateMap/StateTypes.h"

#include <vyx/Conversion.h>

#include <cmath>

using namespace normalizedfloat;

const float NormalizedFloatTranslator::kAllenHeathDecibelPartThresholdDbfs = -14.0f;
const float NormalizedFloatTranslator::kAllenHeathDecibelPartThresholdValue = 0.25f;
const float NormalizedFloatTranslator::kAllenHeathDecibelSlope = -18.666666f;
const float NormalizedFloatTranslator::kAllenHeathDecibelPartThresholdLin = vyxUtils::conversion::dbToLin(-14.0f);
const float NormalizedFloatTranslator::kAllenHeathLinearSlope = 4.0f * vyxUtils::conversion::dbToLin(-14.0f);

float normalizeLinear(float minimum, float maximum, float value)
{
    if (value > maximum) {
        value = maximum;
    }
    if (minimum >= value) {
        value = minimum;
    }
    if (maximum == minimum) {
        return 0.0f;
    }
    return (value - minimum) / (maximum - minimum);
}

float NormalizedFloatTranslator::normalize(float v, float lo, float hi, int algorithm)
{
    float result = 0.0f;
    switch (algorithm) {
    case 1:
        result = v <= 0.0f ? (v - lo) / (-2.0f * lo) : v / (2.0f * hi) + 0.5f;
        break;
    case 2:
        result = std::pow(10.0f, 0.05f * v);
        break;
    case 4: {
        const float r = std::fabs(v) / hi;
        float root = r > 1.0f ? 1.0f : std::sqrt(r);
        if (v < 0.0f) {
            root = -root;
        }
        result = 0.5f + 0.5f * root;
        break;
    }
    case 5:
        if (v > hi) {
            v = hi;
        }
        if (lo >= v) {
            v = lo;
        }
        result = hi == lo ? 0.0f : std::sqrt((v - lo) / (hi - lo));
        break;
    case 6: {
        const float quotient = v / lo;
        const float range = hi / lo;
        result = static_cast<float>(std::log(static_cast<double>(quotient)))
            / static_cast<float>(std::log(static_cast<double>(range)));
        break;
    }
    case 7: {
        const float sum = 1.0f + v / 0.044282302f;
        result = static_cast<float>(std::log(static_cast<double>(sum)) / 4.514999866485596);
        break;
    }
    case 8:
        if (v <= -200.0f) {
            result = 0.0f;
        } else if (v > hi) {
            result = 1.0f;
        } else {
            const float exponent = 0.05f * (v - hi);
            result = static_cast<float>(std::pow(10.0, static_cast<double>(exponent)));
        }
        break;
    case 9:
        if (v > kAllenHeathDecibelPartThresholdLin) {
            result = 20.0f * std::log10(v) / -kAllenHeathDecibelSlope + 1.0f;
        } else {
            result = v / kAllenHeathLinearSlope;
        }
        break;
    default:
        result = normalizeLinear(lo, hi, v);
        break;
    }
    return limit01(result);
}

float NormalizedFloatTranslator::unnormalizeCurve(float x, float lo, float hi, float grid, int algorithm)
{
    float result = 0.0f;
    switch (algorithm) {
    case 1:
        result = x <= 0.5f ? lo - lo * 2.0f * x : (x - 0.5f) * hi * 2.0f;
        break;
    case 2:
        result = static_cast<float>(20.0 * std::log10(static_cast<double>(x)));
        break;
    case 4: {
        const float a = 2.0f * x - 1.0f;
        result = a * a * hi;
        if (a < 0.0f) {
            result = -result;
        }
        break;
    }
    case 5:
        result = lo + (hi - lo) * x * x;
        break;
    case 6: {
        const float logRange = static_cast<float>(std::log(static_cast<double>(hi / lo)));
        const float power = static_cast<float>(std::exp(static_cast<double>(x * logRange)));
        result = lo * power;
        break;
    }
    case 7: {
        const float exponent = x * 4.515f;
        result = static_cast<float>((std::exp(static_cast<double>(exponent)) - 1.0) * 0.044282302260398865);
        break;
    }
    case 8: {
        const double floorPosition = 1.000000013351432e-10;
        const double position = static_cast<double>(x) < floorPosition ? floorPosition : static_cast<double>(x);
        result = static_cast<float>(20.0 * std::log10(position) + static_cast<double>(hi));
        break;
    }
    case 9:
        if (x > 0.25f) {
            result = std::pow(10.0f, (1.0f - x) * kAllenHeathDecibelSlope * 0.05f);
        } else {
            result = x * kAllenHeathLinearSlope;
        }
        break;
    default:
        result = lo + (hi - lo) * x;
        break;
    }
    return snapToGrid(result, grid);
}

float NormalizedFloatTranslator::normalize(const State& state, float value)
{
    if (!state.hasBytes(0, StateTypes::kNormalizedFloatSize)) {
        return 0.0f;
    }
    return normalize(value, state.readFloat(kMinimum), state.readFloat(kMaximum), state.readInt32(kAlgorithm));
}

float NormalizedFloatTranslator::unnormalize(const State& state, float position)
{
    if (!state.hasBytes(0, StateTypes::kNormalizedFloatSize)) {
        return 0.0f;
    }
    return unnormalizeCurve(position, state.readFloat(kMinimum), state.readFloat(kMaximum), state.readFloat(kGrid),
        state.readInt32(kAlgorithm));
}
