#include "StateMap/BiLinearTranslator.h"

#include "StateMap/StateTypes.h"

#include <QCoreApplication>

namespace {

constexpr int kMinimum = 40;
constexpr int kMaximum = 44;
constexpr int kMiddle = 88;

float limit01(float value)
{
    if (value > 1.0f) {
        return 1.0f;
    }
    return value > 0.0f ? value : 0.0f;
}

} // namespace

BiLinearTranslator::BiLinearTranslator(const vyx::weakptr<Property>& property)
    : NormalizedFloatTranslator(property)
{ }

BiLinearTranslator::BiLinearTranslator()
    : NormalizedFloatTranslator()
{ }

State BiLinearTranslator::createInitialState(
    float value, float defaultValue, float minimum, float middle, float maximum, float grid, const char* format)
{
    State state = StateTypes::biLinear(value, defaultValue, minimum, middle, maximum, grid, format);
    if (state.size() != StateTypes::kBiLinearSize) {
        qFatal("%s",
            qPrintable(QCoreApplication::translate(
                "FatalWarning", "BilinearTranslator::createInitialState(): size does not fit")));
    }
    return state;
}

void BiLinearTranslator::cleanSerializedState(State* state, char* payload)
{
    NormalizedFloatTranslator::cleanSerializedState(state, payload);
}

float BiLinearTranslator::normalizeBiLinear(float v, float lo, float m, float hi)
{
    if (v > hi) {
        v = hi;
    }
    if (lo >= v) {
        v = lo;
    }
    float result = 0.0f;
    if (lo < m && m < hi) {
        if (v == m) {
            result = 0.5f;
        } else if (v < m) {
            result = (v - lo) / (2.0f * (m - lo));
        } else {
            result = (v - m) / (2.0f * (hi - m)) + 0.5f;
        }
    } else {
        result = hi == lo ? 0.0f : (v - lo) / (hi - lo);
    }
    return limit01(result);
}

float BiLinearTranslator::unnormalizeBiLinear(float x, float lo, float m, float hi)
{
    x = limit01(x);
    if (lo < m && m < hi) {
        if (x == 0.5f) {
            return m;
        }
        if (x > 0.5f) {
            return m + (hi - m) * (x - 0.5f) * 2.0f;
        }
        return lo + (m - lo) * 2.0f * x;
    }
    float result = lo + x * (hi - lo);
    if (result > hi) {
        result = hi;
    }
    if (result < lo) {
        result = lo;
    }
    return result;
}

float BiLinearTranslator::unnormalize(const State& state, float position)
{
    if (!state.hasBytes(0, StateTypes::kBiLinearSize)) {
        return 0.0f;
    }
    return unnormalizeBiLinear(
        position, state.readFloat(kMinimum), state.readFloat(kMiddle), state.readFloat(kMaximum));
}

float BiLinearTranslator::normalize(const State& state, float value)
{
    if (!state.hasBytes(0, StateTypes::kBiLinearSize)) {
        return 0.0f;
    }
    return normalizeBiLinear(value, state.readFloat(kMinimum), state.readFloat(kMiddle), state.readFloat(kMaximum));
}

bool BiLinearTranslator::stateTypeAccepted(const State& state) const
{
    return state.type() == StateTypes::BiLinear;
}

int BiLinearTranslator::payloadSize() const
{
    return StateTypes::kBiLinearSize;
}

void BiLinearTranslator::incValue(float diff, float limit, float lowLimit, bool roundRobin, bool, double)
{
    // Positions only: the base takes the normalized path for every type-11 state.
    NormalizedFloatTranslator::incValue(diff, limit, lowLimit, roundRobin, false, 0.0);
}

void BiLinearTranslator::decValue(float diff, float limit, float highLimit, bool roundRobin, bool, double)
{
    NormalizedFloatTranslator::decValue(diff, limit, highLimit, roundRobin, false, 0.0);
}
