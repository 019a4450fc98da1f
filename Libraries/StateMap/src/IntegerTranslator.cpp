#include "StateMap/IntegerTranslator.h"

#include "ControllerRecord.h"
#include "StateMap/Logging.h"
#include "StateMap/Property.h"
#include "StateMap/Saturating.h"
#include "StateMap/StateTypes.h"

#include <cmath>
#include <limits>

using namespace statebytes;
using namespace controllerrecord;

namespace {

constexpr int kDefault = 28;
constexpr int kStoredValue = 32;
constexpr int kMinimum = 36;
constexpr int kMaximum = 40;

int32_t clampToRange(int64_t value, int32_t minimum, int32_t maximum)
{
    // First the maximum, then the minimum: with an inverted range the minimum wins.
    int64_t limited = std::min<int64_t>(value, maximum);
    limited = std::max<int64_t>(limited, minimum);
    return static_cast<int32_t>(limited);
}

// max - min formed as a 32-bit integer (wrapping as the layout's arithmetic does).
int32_t span32(int32_t minimum, int32_t maximum)
{
    return static_cast<int32_t>(static_cast<uint32_t>(maximum) - static_cast<uint32_t>(minimum));
}

int modifySize(int32_t kind)
{
    switch (kind) {
    case IntegerTranslator::ModifyValue:
        return 12;
    case IntegerTranslator::ModifyRange:
        return 8;
    case IntegerTranslator::ModifyStore:
        return 4;
    case IntegerTranslator::ModifyRestore:
        return 0;
    case IntegerTranslator::ModifyFlashing:
    case IntegerTranslator::ModifyEditable:
        return 1;
    default:
        return -1;
    }
}

} // namespace

namespace IntUtils {

float normalize(const IntegerData* data, int value)
{
    if (!data || data->maximum == data->minimum) {
        return 0.0f;
    }
    return static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(value) - static_cast<uint32_t>(data->minimum)))
        / static_cast<float>(span32(data->minimum, data->maximum));
}

int unnormalize(int minimum, int maximum, float position)
{
    return saturating::roundHalfAwayToInt32(
        std::fmaf(position, static_cast<float>(span32(minimum, maximum)), static_cast<float>(minimum)));
}

} // namespace IntUtils

IntegerTranslator::IntegerTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

IntegerTranslator::IntegerTranslator()
    : Translator()
{ }

State IntegerTranslator::createInitialState(int value, int minimum, int maximum)
{
    return StateTypes::integer(value, minimum, maximum);
}

State IntegerTranslator::checkedState()
{
    State state = propertyState();
    if (state.type() != StateTypes::Integer) {
        qCDebug(log_vyx_statemap_translator) << "Integer: Wrong Type";
        return State();
    }
    if (!state.hasBytes(0, StateTypes::kIntegerSize)) {
        return State();
    }
    return state;
}

State IntegerTranslator::modifyState(const State& current, const State& modification)
{
    const int32_t kind = modification.type();
    const int expected = modifySize(kind);
    if (expected < 0 || modification.size() < expected || current.type() != StateTypes::Integer
        || !current.hasBytes(0, StateTypes::kIntegerSize)) {
        return current;
    }
    char* d = nullptr;
    State next = State::clone(current, &d);
    const State& m = modification;
    switch (kind) {
    case ModifyValue:
        putInt32(d, kValue, m.readInt32(8));
        putInt32(d, kLastChangeType, m.readInt32(0));
        putInt32(d, kLastTakeOverType, m.readInt32(4));
        break;
    case ModifyRange:
        putInt32(d, kMinimum, m.readInt32(0));
        putInt32(d, kMaximum, m.readInt32(4));
        putInt32(d, kLastChangeType, 0);
        putInt32(d, kLastTakeOverType, 0);
        break;
    case ModifyStore:
        putInt32(d, kStoredValue, m.readInt32(0));
        putInt32(d, kLastChangeType, 5);
        break;
    case ModifyRestore:
        putInt32(d, kValue, current.readInt32(kStoredValue));
        putInt32(d, kLastChangeType, 0);
        putInt32(d, kLastTakeOverType, 0);
        break;
    case ModifyFlashing:
        d[kFlashing] = static_cast<char>(m.readByte(0));
        putInt32(d, kLastChangeType, 8);
        break;
    case ModifyEditable:
        d[kEditable] = static_cast<char>(m.readByte(0));
        putInt32(d, kLastChangeType, 5);
        break;
    default:
        return current;
    }
    return next;
}

QString IntegerTranslator::string()
{
    return QString::number(static_cast<int>(unnormalized()));
}

void IntegerTranslator::onStateChanged()
{
    emit valueChanged();
    emit defaultValueChanged();
    emit minimumChanged();
    emit maximumChanged();
    emit flashingChanged();
    emit editableChanged();
    emit stringChanged();
    Translator::onStateChanged();
}

float IntegerTranslator::value()
{
    const State state = checkedState();
    if (state.isEmpty()) {
        return 0.0f;
    }
    IntUtils::IntegerData data;
    data.minimum = state.readInt32(kMinimum);
    data.maximum = state.readInt32(kMaximum);
    return IntUtils::normalize(&data, state.readInt32(kValue));
}

void IntegerTranslator::storeState()
{
    const State state = checkedState();
    if (state.isEmpty()) {
        return;
    }
    char* d = nullptr;
    State modify(ModifyStore, 4, &d);
    putInt32(d, 0, state.readInt32(kValue));
    sendStateModify(modify);
}

void IntegerTranslator::restoreState()
{
    sendStateModify(State(ModifyRestore, 0));
}

QString IntegerTranslator::getText()
{
    return string();
}

int IntegerTranslator::lastChangeType()
{
    return propertyState().readInt32(kLastChangeType);
}

bool IntegerTranslator::flashing()
{
    return propertyState().readByte(kFlashing) != 0;
}

void IntegerTranslator::setFlashing(bool flashing)
{
    sendFlagModify(ModifyFlashing, flashing);
}

bool IntegerTranslator::editable()
{
    return propertyState().readByte(kEditable) != 0;
}

void IntegerTranslator::setEditable(bool editable)
{
    sendFlagModify(ModifyEditable, editable);
}

float IntegerTranslator::unnormalized()
{
    return static_cast<float>(getUnnormalized());
}

const char* IntegerTranslator::getType() const
{
    return "IntegerValue";
}

QString IntegerTranslator::getValueType()
{
    return QString::fromLatin1(getType());
}

int IntegerTranslator::getUnnormalized()
{
    return getValueFromState(propertyState());
}

int IntegerTranslator::getValueFromState(const State& state)
{
    if (state.type() != StateTypes::Integer) {
        qCDebug(log_vyx_statemap_translator) << "Integer: Wrong Type";
        return 0;
    }
    return state.readInt32(kValue);
}

void IntegerTranslator::sendValue(int32_t value, int32_t changeType, int32_t takeOverType)
{
    char* d = nullptr;
    State modify(ModifyValue, 12, &d);
    putInt32(d, 0, changeType);
    putInt32(d, 4, takeOverType);
    putInt32(d, 8, value);
    sendStateModify(modify);
}

void IntegerTranslator::sendRange(int minimum, int maximum)
{
    char* d = nullptr;
    State modify(ModifyRange, 8, &d);
    putInt32(d, 0, minimum);
    putInt32(d, 4, maximum);
    sendStateModify(modify);
}

void IntegerTranslator::setUnnormalized(int value)
{
    const State state = propertyState();
    sendValue(clampToRange(value, state.readInt32(kMinimum), state.readInt32(kMaximum)), 0, 0);
}

int IntegerTranslator::minimum()
{
    return checkedState().readInt32(kMinimum);
}

int IntegerTranslator::maximum()
{
    return checkedState().readInt32(kMaximum);
}

void IntegerTranslator::setMinimum(int minimum)
{
    const State state = checkedState();
    if (state.isEmpty()) {
        return;
    }
    setRange(minimum, state.readInt32(kMaximum));
}

void IntegerTranslator::setMaximum(int maximum)
{
    const State state = checkedState();
    if (state.isEmpty()) {
        return;
    }
    setRange(state.readInt32(kMinimum), maximum);
}

void IntegerTranslator::setRange(int minimumValue, int maximumValue)
{
    const State state = checkedState();
    if (state.isEmpty()) {
        return;
    }
    const int32_t current = state.readInt32(kValue);
    const int32_t limited = clampToRange(current, minimumValue, maximumValue);
    // The value first, so observers never see it outside the range it is about to get.
    if (limited != current) {
        sendValue(limited, 0, 0);
    }
    sendRange(minimumValue, maximumValue);
}

void IntegerTranslator::inc(int n)
{
    const int64_t next = static_cast<int64_t>(getUnnormalized()) + n;
    setUnnormalized(saturating::toInt32(next));
}

void IntegerTranslator::dec(int n)
{
    const int64_t next = static_cast<int64_t>(getUnnormalized()) - n;
    setUnnormalized(saturating::toInt32(next));
}

void IntegerTranslator::setString(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (ok) {
        setUnnormalized(value);
    }
}

void IntegerTranslator::setValue(float position, unsigned int takeOverType, unsigned int changeType)
{
    if (position < 0.0f || position > 1.0f) {
        vyx::refptr<Property> owner = property();
        if (owner && rangeWarningDue()) {
            qCWarning(log_vyx_statemap_translator)
                << "Invalid value send to:" << owner->path().c_str() << ", value:" << position;
        }
    }
    const State state = propertyState();
    if (state.data() == nullptr) {
        return;
    }
    const int32_t minimum = state.readInt32(kMinimum);
    const int32_t maximum = state.readInt32(kMaximum);
    const int32_t n = IntUtils::unnormalize(minimum, maximum, position);
    sendValue(clampToRange(n, minimum, maximum), static_cast<int32_t>(changeType), static_cast<int32_t>(takeOverType));
}

bool IntegerTranslator::rangeWarningDue()
{
    constexpr int64_t kIntervalMs = 1000;
    const auto now = m_warningClock ? m_warningClock() : std::chrono::steady_clock::now();
    const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    int64_t last = m_lastRangeWarning.load(std::memory_order_relaxed);
    if (last != std::numeric_limits<int64_t>::min() && nowMs - last < kIntervalMs) {
        return false;
    }
    // Of several threads crossing the second together, one warns.
    return m_lastRangeWarning.compare_exchange_strong(last, nowMs, std::memory_order_relaxed);
}

void IntegerTranslator::incValue(float diff, float rangeMax, float rangeMin, bool roundRobin, bool, double)
{
    stepValue(diff, rangeMin, rangeMax, roundRobin, true);
}

void IntegerTranslator::decValue(float diff, float rangeMin, float rangeMax, bool roundRobin, bool, double)
{
    stepValue(diff, rangeMin, rangeMax, roundRobin, false);
}

void IntegerTranslator::stepValue(float diff, float rangeMin, float rangeMax, bool roundRobin, bool up)
{
    const State state = checkedState();
    if (state.isEmpty()) {
        return;
    }
    const int32_t minimum = state.readInt32(kMinimum);
    const int32_t maximum = state.readInt32(kMaximum);
    const int32_t z = saturating::truncateToInt32(rangeMin);
    const int32_t top = saturating::truncateToInt32(rangeMax);
    const int64_t step = static_cast<int64_t>(saturating::roundHalfAwayToInt32(
                             static_cast<float>(z) + diff * static_cast<float>(top - static_cast<int64_t>(z))))
        - z;
    const int64_t current = state.readInt32(kValue);
    const int64_t amount = step >= 1 ? step : 1;
    int64_t n = up ? current + amount : current - amount;
    const int64_t span = static_cast<int64_t>(maximum) - minimum + 1;
    if (roundRobin) {
        // Wraps from the end it moves away from. An inverted range whose span is 0 cannot wrap:
        // the step is sent as it is.
        if (span != 0) {
            const int64_t anchor = up ? minimum : maximum;
            n = (n - anchor) % span + anchor;
        }
    } else {
        n = clampToRange(n, minimum, maximum);
    }
    sendValue(saturating::toInt32(n), up ? 1 : 2, 0);
}

void IntegerTranslator::setValueToDefault()
{
    const State state = checkedState();
    if (state.isEmpty()) {
        return;
    }
    // A default built outside the range is brought into it: no writer may leave the value there.
    sendValue(clampToRange(state.readInt32(kDefault), state.readInt32(kMinimum), state.readInt32(kMaximum)), 3, 0);
}

void IntegerTranslator::toJson(QJsonObject& json, State state)
{
    json.insert(QStringLiteral("value"), getValueFromState(state));
}

void IntegerTranslator::fromJson(QJsonObject json)
{
    setUnnormalized(saturating::truncateToInt32(json.value(QStringLiteral("value")).toDouble(0.0)));
}

float IntegerTranslator::defaultValue()
{
    return static_cast<float>(propertyState().readInt32(kDefault));
}
