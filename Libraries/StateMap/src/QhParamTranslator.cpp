#include "StateMap/QhParamTranslator.h"

#include "StateMap/StateTypes.h"

#include <algorithm>
#include <cstring>

using namespace statebytes;

namespace {

constexpr int kValue = 0;
constexpr int kDefault = 4;
constexpr int kSteps = 8;
constexpr int kLength = 12;
constexpr int kText = 16;

// The text bytes of a record: the stored length, or up to the zero byte for -1.
QByteArray textOf(const State& state)
{
    if (!state.hasBytes(0, QhParamTranslator::kMinimumSize)) {
        return QByteArray();
    }
    const int32_t length = state.readInt32(kLength);
    const int available = state.size() - kText;
    if (length == -1) {
        const void* zero = std::memchr(state.data() + kText, 0, static_cast<size_t>(available));
        const int used = zero ? static_cast<int>(static_cast<const char*>(zero) - (state.data() + kText)) : available;
        return QByteArray(state.data() + kText, used);
    }
    if (length < 0) {
        return QByteArray();
    }
    return QByteArray(state.data() + kText, std::min(length, available));
}

State withText(const State& source, const QByteArray& text)
{
    char* d = nullptr;
    State next(StateTypes::QhParam, QhParamTranslator::kMinimumSize + text.size(), &d);
    std::memcpy(d, source.data(), kLength);
    putInt32(d, kLength, text.size());
    std::memcpy(d + kText, text.constData(), static_cast<size_t>(text.size()));
    return next;
}

} // namespace

QhParamTranslator::QhParamTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

QhParamTranslator::QhParamTranslator()
    : Translator()
{ }

State QhParamTranslator::createInitialState(float value)
{
    return StateTypes::qhParam(value);
}

State QhParamTranslator::createInitialState(float value, float defaultValue, const char* text, int steps)
{
    return StateTypes::qhParam(value, defaultValue, text, steps);
}

bool QhParamTranslator::isValidState(const State& state)
{
    if (state.type() != StateTypes::QhParam || !state.hasBytes(0, kMinimumSize)) {
        return false;
    }
    const int32_t length = state.readInt32(kLength);
    if (length == -1) {
        return std::memchr(state.data() + kText, 0, static_cast<size_t>(state.size() - kText)) != nullptr;
    }
    return length >= 0 && length <= state.size() - kMinimumSize;
}

State QhParamTranslator::modifyState(const State& current, const State& modification)
{
    // Only a complete parameter record may take the place of the value: any other modify (a
    // list's index change, a peer's stray bytes) would otherwise become the state itself and
    // leave the property with a value of another type and without this translator.
    return isValidState(modification) ? modification : current;
}

State QhParamTranslator::validState()
{
    const State current = propertyState();
    return isValidState(current) ? current : State();
}

float QhParamTranslator::value()
{
    return validState().readFloat(kValue);
}

float QhParamTranslator::defaultValue()
{
    return validState().readFloat(kDefault);
}

int QhParamTranslator::steps()
{
    return validState().readInt32(kSteps);
}

QString QhParamTranslator::string()
{
    const QByteArray text = textOf(validState());
    const int zero = text.indexOf('\0');
    return QString::fromUtf8(text.constData(), zero >= 0 ? zero : text.size());
}

void QhParamTranslator::setValue(float x)
{
    const State current = validState();
    if (!current.data()) {
        return;
    }
    float v = std::min(std::max(x, 0.0f), 1.0f);
    const int32_t s = current.readInt32(kSteps);
    if (s != 0) {
        const float scaled = v * static_cast<float>(s);
        int64_t c = static_cast<int64_t>(static_cast<double>(scaled) + 0.5);
        c = std::min<int64_t>(c, s);
        v = static_cast<float>(c) / static_cast<float>(s);
    }
    if (v == current.readFloat(kValue)) {
        return;
    }
    char* d = nullptr;
    State next = State::clone(current, &d);
    putFloat(d, kValue, v);
    sendStateReplace(next);
}

void QhParamTranslator::setDefaultValue(float value)
{
    const State current = validState();
    if (!current.data() || value == current.readFloat(kDefault)) {
        return;
    }
    char* d = nullptr;
    State next = State::clone(current, &d);
    putFloat(d, kDefault, value);
    sendStateReplace(next);
}

void QhParamTranslator::setSteps(int steps)
{
    const State current = validState();
    if (!current.data() || steps == current.readInt32(kSteps)) {
        return;
    }
    char* d = nullptr;
    State next = State::clone(current, &d);
    putInt32(d, kSteps, steps);
    sendStateReplace(next);
}

void QhParamTranslator::setString(const QString& text)
{
    const State current = validState();
    if (!current.data() || text == string()) {
        return;
    }
    QByteArray bytes = text.toUtf8();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0) {
        bytes.truncate(zero);
    }
    sendStateReplace(withText(current, bytes));
}

void QhParamTranslator::onStateChanged()
{
    emit valueChanged();
    emit stringChanged();
    emit editableChanged();
    emit defaultValueChanged();
    emit stepsChanged();
    Translator::onStateChanged();
}

void QhParamTranslator::toJson(QJsonObject& json, State)
{
    json.insert(QStringLiteral("value"), static_cast<double>(value()));
}

void QhParamTranslator::fromJson(QJsonObject json)
{
    setValue(static_cast<float>(json.value(QStringLiteral("value")).toDouble(0.0)));
}
