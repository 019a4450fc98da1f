#include "StateMap/MeterTranslator.h"

#include "ControllerRecord.h"
#include "StateMap/StateTypes.h"

#include <algorithm>
#include <cmath>

using namespace statebytes;
using namespace controllerrecord;

namespace {

constexpr int kLevel = 24;
constexpr int kLeft = 28;
constexpr int kRight = 32;
// The JSON form holds decibels scaled down by this factor.
constexpr double kJsonScale = 255.0;

float toDecibels(float linear)
{
    return 20.0f * std::log10(linear);
}

} // namespace

MeterTranslator::MeterTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

MeterTranslator::MeterTranslator()
    : Translator()
{ }

State MeterTranslator::createInitialState()
{
    return StateTypes::meter();
}

bool MeterTranslator::levelChanged(float n, float o)
{
    // Equal levels never count as a change; that includes two silent reports (minus infinity
    // twice), which would otherwise compare as NaN and be resent on every report.
    if (n == o) {
        return false;
    }
    if (std::isnan(n) || std::isnan(o)) {
        return true;
    }
    const float difference = std::fabs(n - o) * 100000.0f;
    return !(difference <= std::min(std::fabs(n), std::fabs(o)));
}

State MeterTranslator::modifyState(const State& current, const State& modification)
{
    if (!current.hasBytes(0, StateTypes::kMeterSize)) {
        return current;
    }
    char* d = nullptr;
    if (modification.type() == ModifyLevels && modification.hasBytes(0, 12)) {
        State next = State::clone(current, &d);
        putFloat(d, kLevel, modification.readFloat(0));
        putFloat(d, kLeft, modification.readFloat(4));
        putFloat(d, kRight, modification.readFloat(8));
        return next;
    }
    if (modification.type() == ModifyFlashing && modification.hasBytes(0, 1)) {
        State next = State::clone(current, &d);
        d[kFlashing] = static_cast<char>(modification.readByte(0));
        return next;
    }
    return current;
}

void MeterTranslator::onStateChanged()
{
    // A meter change is one signal and nothing more: meters change at audio-report rate.
    emit valueChanged();
}

void MeterTranslator::setValue(float level, unsigned int takeOverType, unsigned int changeType)
{
    setValue(level, level, level, takeOverType, changeType);
}

void MeterTranslator::setValue(float level, float left, float right, unsigned int, unsigned int)
{
    const float decibels[3] = { toDecibels(level), toDecibels(left), toDecibels(right) };
    const State state = propertyState();
    const float stored[3] = { state.readFloat(kLevel), state.readFloat(kLeft), state.readFloat(kRight) };
    bool changed = false;
    for (int i = 0; i < 3 && !changed; ++i) {
        changed = levelChanged(decibels[i], stored[i]);
    }
    if (!changed) {
        return;
    }
    char* d = nullptr;
    State modify(ModifyLevels, 12, &d);
    putFloat(d, 0, decibels[0]);
    putFloat(d, 4, decibels[1]);
    putFloat(d, 8, decibels[2]);
    sendStateModify(modify);
}

float MeterTranslator::value()
{
    return propertyState().readFloat(kLevel);
}

float MeterTranslator::unnormalized()
{
    return value();
}

float MeterTranslator::leftUnnormalized()
{
    return propertyState().readFloat(kLeft);
}

float MeterTranslator::rightUnnormalized()
{
    return propertyState().readFloat(kRight);
}

void MeterTranslator::setFlashing(bool flashing)
{
    sendFlagModify(ModifyFlashing, flashing);
}

bool MeterTranslator::flashing()
{
    return propertyState().readByte(kFlashing) != 0;
}

void MeterTranslator::setValueToDefault()
{
    char* d = nullptr;
    State modify(ModifyLevels, 12, &d);
    sendStateModify(modify);
}

const char* MeterTranslator::getType() const
{
    return "Meter";
}

void MeterTranslator::toJson(QJsonObject& json, State state)
{
    // Silence (minus infinity) has no JSON number; it is left out and reads back as silence.
    const auto put = [&json](const char* key, float decibels) {
        const double scaled = static_cast<double>(decibels / static_cast<float>(kJsonScale));
        if (std::isfinite(scaled)) {
            json.insert(QLatin1String(key), scaled);
        }
    };
    put("value", state.readFloat(kLevel));
    put("leftValue", state.readFloat(kLeft));
    put("rightValue", state.readFloat(kRight));
}

void MeterTranslator::fromJson(QJsonObject json)
{
    // The entries hold decibels / 255 as written by toJson; they are turned back into the linear
    // levels that setValue takes, so a saved meter reads back as it was written.
    const auto linear = [&json](const char* key) {
        const QJsonValue entry = json.value(QLatin1String(key));
        if (!entry.isDouble()) {
            return 0.0f;
        }
        const double decibels = entry.toDouble() * kJsonScale;
        return static_cast<float>(std::pow(10.0, decibels / 20.0));
    };
    setValue(linear("value"), linear("leftValue"), linear("rightValue"), 0, 0);
}
