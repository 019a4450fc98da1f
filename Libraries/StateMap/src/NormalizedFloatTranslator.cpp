#include "StateMap/NormalizedFloatTranslator.h"

#include "ControllerRecord.h"
#include "NormalizedFloatPayload.h"
#include "StateMap/Logging.h"
#include "StateMap/StateTypes.h"

#include <vyx/Conversion.h>

#include <QLocale>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <locale.h>

using namespace statebytes;
using namespace normalizedfloat;
using namespace controllerrecord;

namespace {

// The stand-in for an infinite real value in JSON.
constexpr double kLargestFinite = static_cast<double>(std::numeric_limits<float>::max());

// A modify carrying one float.
State floatModify(int32_t kind, float value)
{
    char* d = nullptr;
    State modify(kind, 4, &d);
    putFloat(d, 0, value);
    return modify;
}

} // namespace

NormalizedFloatTranslator::NormalizedFloatTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

NormalizedFloatTranslator::NormalizedFloatTranslator()
    : Translator()
{ }

State NormalizedFloatTranslator::createInitialState(float value, float defaultValue, float minimum, float maximum,
    float grid, const char* format, int algorithm, int extraSize, char** extraOut)
{
    return StateTypes::normalizedFloat(
        value, defaultValue, minimum, maximum, grid, format, algorithm, extraSize, extraOut);
}

void NormalizedFloatTranslator::cleanSerializedState(State*, char* payload)
{
    if (!payload) {
        return;
    }
    releaseTakeOver(payload, 0);
}

bool NormalizedFloatTranslator::stateTypeAccepted(const State& state) const
{
    return state.type() == StateTypes::NormalizedFloat;
}

int NormalizedFloatTranslator::payloadSize() const
{
    return StateTypes::kNormalizedFloatSize;
}

State NormalizedFloatTranslator::acceptedState()
{
    State state = propertyState();
    if (!stateTypeAccepted(state) || !state.hasBytes(0, payloadSize())) {
        return State();
    }
    return state;
}

void NormalizedFloatTranslator::resetNonValueRelated()
{
    sendStateModify(State(ModifyResetNonValueRelated, 0));
}

void NormalizedFloatTranslator::onStateChanged()
{
    emit valueChanged();
    emit stringChanged();
    emit softValueChanged();
    emit flashChanged();
    emit editableChanged();
    emit showSoftChanged();
    emit minimumChanged();
    emit maximumChanged();
    emit defaultValueChanged();
    emit formatChanged();
    emit gridChanged();
    Translator::onStateChanged();
}

float NormalizedFloatTranslator::value()
{
    return acceptedState().readFloat(kValue);
}

float NormalizedFloatTranslator::defaultValue()
{
    return acceptedState().readFloat(kDefault);
}

void NormalizedFloatTranslator::setDefaultValue(float value)
{
    sendStateModify(floatModify(ModifyDefault, limit01(value)));
}

float NormalizedFloatTranslator::softValue()
{
    return acceptedState().readFloat(kSoftValue);
}

bool NormalizedFloatTranslator::showSoft()
{
    return acceptedState().readByte(kShowSoft) != 0;
}

void NormalizedFloatTranslator::resetSoftTakeOver()
{
    sendStateModify(State(ModifyResetSoftTakeOver, 0));
}

void NormalizedFloatTranslator::loseLock()
{
    sendStateModify(State(ModifyLoseLock, 0));
}

void NormalizedFloatTranslator::storeState()
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    sendStateModify(floatModify(ModifyStore, state.readFloat(kValue)));
}

void NormalizedFloatTranslator::restoreState()
{
    sendStateModify(State(ModifyRestore, 0));
}

const char* NormalizedFloatTranslator::getType() const
{
    return "ContinuousValue";
}

QString NormalizedFloatTranslator::getText()
{
    return string();
}

int NormalizedFloatTranslator::lastChangeType()
{
    return acceptedState().readInt32(kLastChangeType);
}

int NormalizedFloatTranslator::lastTakeOverType()
{
    return acceptedState().readInt32(kLastTakeOverType);
}

bool NormalizedFloatTranslator::flashing()
{
    return acceptedState().readByte(kFlashing) != 0;
}

void NormalizedFloatTranslator::setFlashing(bool flashing)
{
    sendFlagModify(ModifyFlashing, flashing);
}

bool NormalizedFloatTranslator::editable()
{
    return acceptedState().readByte(kEditable) != 0;
}

void NormalizedFloatTranslator::setEditable(bool editable)
{
    sendFlagModify(ModifyEditable, editable);
}

float NormalizedFloatTranslator::unnormalized()
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return 0.0f;
    }
    return unnormalize(state, state.readFloat(kValue));
}

void NormalizedFloatTranslator::setUnnormalized(float value)
{
    setUnnormalized(value, 0);
}

void NormalizedFloatTranslator::setUnnormalized(float x, int changeType)
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    x = snapToGrid(x, state.readFloat(kGrid));
    sendValue(normalize(state, x), changeType, 0, 0.0);
}

void NormalizedFloatTranslator::setMinimum(float minimum)
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    setRange(minimum, state.readFloat(kMaximum));
}

void NormalizedFloatTranslator::setMaximum(float maximum)
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    setRange(state.readFloat(kMinimum), maximum);
}

void NormalizedFloatTranslator::setRange(float minimum, float maximum)
{
    char* d = nullptr;
    State modify(ModifyRange, 8, &d);
    putFloat(d, 0, minimum);
    putFloat(d, 4, maximum);
    sendStateModify(modify);
}

float NormalizedFloatTranslator::minimum()
{
    return acceptedState().readFloat(kMinimum);
}

float NormalizedFloatTranslator::maximum()
{
    return acceptedState().readFloat(kMaximum);
}

QString NormalizedFloatTranslator::format()
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return QString();
    }
    return QString::fromLatin1(formatText(state.data()));
}

void NormalizedFloatTranslator::setFormat(const QString& format)
{
    const QByteArray text = format.toUtf8();
    // The field holds 31 bytes and its zero byte; a longer format would arrive cut in the middle
    // of a conversion, so it is refused the way the initial state refuses it.
    if (text.size() >= StateTypes::kFormatFieldSize) {
        qCWarning(log_vyx_statemap_translator).noquote() << "Error: Format string to long ( " << format << " )";
        return;
    }
    char* d = nullptr;
    State modify(ModifyFormat, StateTypes::kFormatFieldSize, &d);
    std::memcpy(d, text.constData(), static_cast<size_t>(text.size()));
    sendStateModify(modify);
}

float NormalizedFloatTranslator::grid()
{
    return acceptedState().readFloat(kGrid);
}

void NormalizedFloatTranslator::setGrid(float grid)
{
    sendStateModify(floatModify(ModifyGrid, grid));
}

void NormalizedFloatTranslator::setShowSoft(bool showSoft)
{
    sendFlagModify(ModifyShowSoft, showSoft);
}

double NormalizedFloatTranslator::timestamp()
{
    return acceptedState().readDouble(kTimestamp);
}

State NormalizedFloatTranslator::valueModify(float value, int32_t changeType, uint32_t takeOverType, double timestamp)
{
    char* d = nullptr;
    State modify(ModifyValue, 20, &d);
    putInt32(d, 0, changeType);
    putUInt32(d, 4, takeOverType);
    putFloat(d, 8, value);
    putDouble(d, 12, timestamp);
    return modify;
}

void NormalizedFloatTranslator::sendValue(float value, int32_t changeType, uint32_t takeOverType, double timestamp)
{
    sendStateModify(valueModify(value, changeType, takeOverType, timestamp));
}

void NormalizedFloatTranslator::setValue(State& state, float value, unsigned int takeOverType, unsigned int changeType)
{
    value = limit01(value);
    if (state.readFloat(kGrid) > 0.0f) {
        value = normalize(state, unnormalize(state, value));
    }
    sendValue(value, static_cast<int32_t>(changeType), takeOverType, 0.0);
}

void NormalizedFloatTranslator::setValue(float value, unsigned int takeOverType, unsigned int changeType)
{
    // The path of every audio-thread change: the value read here is the one the map applies the
    // modify to, so it reads it only once.
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    value = limit01(value);
    if (state.readFloat(kGrid) > 0.0f) {
        value = normalize(state, unnormalize(state, value));
    }
    sendStateModify(valueModify(value, static_cast<int32_t>(changeType), takeOverType, 0.0), state);
}

void NormalizedFloatTranslator::setValueAndGrid(
    float value, float grid, unsigned int takeOverType, unsigned int changeType)
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    char* d = nullptr;
    State copy = State::clone(state, &d);
    putFloat(d, kGrid, grid);
    setValue(copy, value, takeOverType, changeType);
    setGrid(grid);
}

void NormalizedFloatTranslator::setString(const QString& text)
{
    const QLocale locale;
    QString number = text;
    number.replace(QLatin1Char(','), locale.decimalPoint());
    number.replace(QLatin1Char('.'), locale.decimalPoint());
    bool ok = false;
    const float value = locale.toFloat(number, &ok);
    if (ok) {
        setUnnormalized(value);
    } else {
        // The view shows the unchanged text again.
        emit stringChanged();
    }
}

float NormalizedFloatTranslator::zeroValue()
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return 0.0f;
    }
    return limit01(normalize(state, 0.0f));
}

int NormalizedFloatTranslator::normalizeAlgo()
{
    return acceptedState().readInt32(kAlgorithm);
}

void NormalizedFloatTranslator::setValueToDefault()
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    // The default may have been built outside 0..1; a position outside it is never sent.
    sendValue(limit01(state.readFloat(kDefault)), 3, 0, 0.0);
}

void NormalizedFloatTranslator::toJson(QJsonObject& json, State state)
{
    if (!stateTypeAccepted(state) || !state.hasBytes(0, payloadSize())) {
        return;
    }
    double value = static_cast<double>(unnormalize(state, state.readFloat(kValue)));
    // JSON has no infinities (they would be written as null). The decibel curve gives minus
    // infinity at position 0, so silence is written as the lowest finite float, which every
    // reader, older ones included, turns back into position 0.
    if (std::isinf(value)) {
        value = value < 0.0 ? -kLargestFinite : kLargestFinite;
    }
    json.insert(QStringLiteral("value"), value);
}

void NormalizedFloatTranslator::fromJson(QJsonObject json)
{
    const QJsonValue entry = json.value(QStringLiteral("value"));
    // Files written before silence had a finite form hold null for it.
    double saved = entry.isNull() ? -std::numeric_limits<double>::infinity() : entry.toDouble(0.0);
    if (saved <= -kLargestFinite) {
        saved = -std::numeric_limits<double>::infinity();
    } else if (saved >= kLargestFinite) {
        saved = std::numeric_limits<double>::infinity();
    }
    // Equal infinities differ by NaN: already silent, nothing to send.
    if (std::fabs(saved - static_cast<double>(unnormalized())) >= 1.1920929e-07) {
        setUnnormalized(static_cast<float>(saved));
    }
}

void NormalizedFloatTranslator::incValue(float diff, float limit, float, bool, bool unNormalized, double timestamp)
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    const float value = state.readFloat(kValue);
    if (state.readInt32(kAlgorithm) != 0 || state.type() == StateTypes::BiLinear) {
        sendValue(limit01(std::min(value + diff, limit)), 1, 0, 0.0);
        return;
    }
    float u = unnormalize(state, value);
    if (!unNormalized) {
        diff *= state.readFloat(kMaximum) - state.readFloat(kMinimum);
    }
    u = snapToGrid(u + diff, state.readFloat(kGrid));
    float t = normalize(state, u);
    if (t > limit) {
        t = limit;
    }
    sendValue(t, 1, 0, timestamp);
}

void NormalizedFloatTranslator::decValue(float diff, float limit, float, bool, bool unNormalized, double timestamp)
{
    const State state = acceptedState();
    if (state.isEmpty()) {
        return;
    }
    const float value = state.readFloat(kValue);
    if (state.readInt32(kAlgorithm) != 0 || state.type() == StateTypes::BiLinear) {
        sendValue(limit01(std::max(value - diff, limit)), 2, 0, 0.0);
        return;
    }
    float u = unnormalize(state, value);
    if (!unNormalized) {
        diff *= state.readFloat(kMaximum) - state.readFloat(kMinimum);
    }
    u = snapToGrid(u - diff, state.readFloat(kGrid));
    float t = normalize(state, u);
    if (t < limit) {
        t = limit;
    }
    sendValue(t, 2, 0, timestamp);
}

void NormalizedFloatTranslator::inc(float delta)
{
    sendStateModify(floatModify(ModifyDelta, delta));
}

void NormalizedFloatTranslator::dec(float delta)
{
    inc(-delta);
}

void NormalizedFloatTranslator::setSoftValue(float value)
{
    sendStateModify(floatModify(ModifySoftValue, limit01(value)));
}
