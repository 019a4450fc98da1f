#include "StateMap/TwoStateTranslator.h"

#include "StateMap/Logging.h"
#include "StateMap/StateTypes.h"

#include <QCoreApplication>

#include <cstring>

using namespace statebytes;

namespace {

constexpr int kValue = 24;
constexpr int kDefault = 25;
constexpr int kStored = 26;
constexpr int kToggles = 27;
constexpr int kOffLabel = 28;
constexpr int kOnLabel = 60;
constexpr int kExpression = 92;
constexpr int kTrueCount = 156;

bool isRecord(const State& state)
{
    return state.size() >= TwoStateTranslator::kRecordSize && state.data() != nullptr;
}

// A text field of at most `width` bytes ending at its first zero byte; a record that is too
// short (for example one from a peer) yields only the bytes it really has.
QString fieldText(const State& state, int offset, int width)
{
    if (!state.data() || offset >= state.size()) {
        return QString();
    }
    const int available = std::min(width, state.size() - offset);
    const char* start = state.data() + offset;
    const void* zero = std::memchr(start, 0, static_cast<size_t>(available));
    const int length = zero ? static_cast<int>(static_cast<const char*>(zero) - start) : available;
    return QString::fromUtf8(start, length);
}

} // namespace

TwoStateTranslator::TwoStateTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

TwoStateTranslator::TwoStateTranslator()
    : Translator()
{ }

State TwoStateTranslator::createInitialState(
    bool value, bool defaultValue, const char* offText, const char* onText, bool toggles)
{
    return StateTypes::twoState(value, defaultValue, offText, onText, toggles, StateTypes::TwoState);
}

void TwoStateTranslator::cleanSerializedState(State* state, char* bytes)
{
    if (!state || !bytes || state->size() < kRecordSize) {
        return;
    }
    std::memset(bytes, 0, 8);
    bytes[10] = 1;
    bytes[11] = 0;
    putInt32(bytes, kTrueCount, 0);
}

bool TwoStateTranslator::getStateFromState(const State& state)
{
    return state.type() == StateTypes::TwoState && state.readByte(kValue) != 0;
}

State TwoStateTranslator::modifyState(const State& current, const State& modification)
{
    if (!isRecord(current)) {
        return current;
    }
    const int32_t code = modification.type();
    int needed = 0;
    switch (code) {
    case ModifyValue:
        needed = 6;
        break;
    case ModifyShowSoft:
    case ModifyFlashing:
    case ModifyEditable:
        needed = 1;
        break;
    case ModifyResetNonValueRelated:
        needed = 0;
        break;
    case ModifyLearnedExpression:
        needed = kExpressionSize;
        break;
    case ModifyLabel:
        needed = 1 + kLabelSize;
        break;
    default:
        return current;
    }
    // A modify shorter than its layout (only a peer can send one) changes nothing.
    if (!modification.hasBytes(0, needed)) {
        return current;
    }
    char* d = nullptr;
    State next = State::clone(current, &d);
    const char* m = modification.data();
    switch (code) {
    case ModifyValue: {
        const uint8_t newValue = static_cast<uint8_t>(m[5]);
        if (d[kValue] == 0 && newValue != 0) {
            putInt32(d, kTrueCount, getInt32(d, kTrueCount) + 1);
        }
        d[kValue] = static_cast<char>(newValue);
        putUInt32(d, 4, static_cast<uint8_t>(m[4]));
        putInt32(d, 0, getInt32(m, 0));
        break;
    }
    case ModifyShowSoft:
        d[11] = m[0];
        putInt32(d, 0, 6);
        break;
    case ModifyFlashing:
        d[8] = m[0];
        putInt32(d, 0, 8);
        break;
    case ModifyResetNonValueRelated:
        std::memset(d, 0, 8);
        d[10] = 1;
        d[11] = 0;
        break;
    case ModifyEditable:
        d[9] = m[0];
        putInt32(d, 0, 5);
        break;
    case ModifyLearnedExpression:
        std::memcpy(d + kExpression, m, kExpressionSize);
        putInt32(d, 0, 7);
        break;
    case ModifyLabel: {
        const int slot = m[0] != 0 ? kOnLabel : kOffLabel;
        std::memset(d + slot, 0, kLabelSize);
        // At most 31 bytes, so that the label always keeps its terminator whatever a sender put
        // into the 32 bytes of the modify.
        const void* zero = std::memchr(m + 1, 0, kLabelSize - 1);
        const size_t length = zero ? static_cast<size_t>(static_cast<const char*>(zero) - (m + 1)) : kLabelSize - 1;
        std::memcpy(d + slot, m + 1, length);
        putInt32(d, 0, 5);
        break;
    }
    default:
        break;
    }
    return next;
}

bool TwoStateTranslator::merge(const State& incoming, State& pending)
{
    return incoming.type() == ModifyValue && pending.type() == ModifyValue;
}

QString TwoStateTranslator::string()
{
    return stringForState(state());
}

QString TwoStateTranslator::stringForState(bool on)
{
    return fieldText(propertyState(), on ? kOnLabel : kOffLabel, kLabelSize);
}

void TwoStateTranslator::resetNonValueRelated()
{
    sendStateModify(State(ModifyResetNonValueRelated, 0));
}

void TwoStateTranslator::onStateChanged()
{
    emit valueChanged();
    emit toggled();
    emit flashChanged();
    emit editableChanged();
    Translator::onStateChanged();
}

void TwoStateTranslator::sendValue(int32_t changeType, uint8_t takeOverType, bool on)
{
    char* d = nullptr;
    State modify(ModifyValue, 6, &d);
    putInt32(d, 0, changeType);
    d[4] = static_cast<char>(takeOverType);
    d[5] = on ? 1 : 0;
    sendStateModify(modify);
}

void TwoStateTranslator::setValue(float value, unsigned int takeOverType, unsigned int changeType)
{
    sendValue(static_cast<int32_t>(changeType), static_cast<uint8_t>(takeOverType & 0xFF), value != 0.0f);
}

float TwoStateTranslator::value()
{
    return state() ? 1.0f : 0.0f;
}

float TwoStateTranslator::defaultValue()
{
    return propertyState().readByte(kDefault) != 0 ? 1.0f : 0.0f;
}

void TwoStateTranslator::setValueToDefault()
{
    sendValue(3, 0, propertyState().readByte(kDefault) != 0);
}

void TwoStateTranslator::storeState()
{
    const State current = propertyState();
    if (!isRecord(current)) {
        return;
    }
    char* d = nullptr;
    State next = State::clone(current, &d);
    d[kStored] = d[kValue];
    sendStateReplace(next);
}

void TwoStateTranslator::restoreState()
{
    const State current = propertyState();
    if (!isRecord(current)) {
        return;
    }
    char* d = nullptr;
    State next = State::clone(current, &d);
    d[kValue] = d[kStored];
    sendStateReplace(next);
}

const char* TwoStateTranslator::getType() const
{
    return "TwoStateValue";
}

int TwoStateTranslator::lastChangeType()
{
    return propertyState().readInt32(0);
}

bool TwoStateTranslator::flashing()
{
    return propertyState().readByte(8) != 0;
}

void TwoStateTranslator::setFlashing(bool flag)
{
    sendFlagModify(ModifyFlashing, flag);
}

bool TwoStateTranslator::editable()
{
    return propertyState().readByte(9) != 0;
}

void TwoStateTranslator::setEditable(bool flag)
{
    sendFlagModify(ModifyEditable, flag);
}

int TwoStateTranslator::stateTrueCount()
{
    return propertyState().readInt32(kTrueCount);
}

float TwoStateTranslator::unnormalized()
{
    return value();
}

void TwoStateTranslator::toggle(bool on)
{
    sendValue(0, 0, on);
}

bool TwoStateTranslator::state()
{
    return propertyState().readByte(kValue) != 0;
}

void TwoStateTranslator::setShowSoft(bool showSoft)
{
    sendFlagModify(ModifyShowSoft, showSoft);
}

void TwoStateTranslator::setLearnedExpression(const QString& expression)
{
    const QByteArray text = expression.toUtf8();
    char* d = nullptr;
    State modify(ModifyLearnedExpression, kExpressionSize, &d);
    // Exactly 64 bytes without terminator when it is that long; the zeroed rest terminates it.
    std::memcpy(d, text.constData(), static_cast<size_t>(std::min<int>(text.size(), kExpressionSize)));
    sendStateModify(modify);
}

QString TwoStateTranslator::learnedExpression()
{
    return fieldText(propertyState(), kExpression, kExpressionSize);
}

void TwoStateTranslator::setStringForState(QString text, bool on)
{
    const QByteArray bytes = text.toUtf8();
    char* d = nullptr;
    State modify(ModifyLabel, 1 + kLabelSize, &d);
    d[0] = on ? 1 : 0;
    std::memcpy(d + 1, bytes.constData(), static_cast<size_t>(std::min<int>(bytes.size(), kLabelSize - 1)));
    sendStateModify(modify);
}

QStringList TwoStateTranslator::getQStringList()
{
    const State current = propertyState();
    return { fieldText(current, kOffLabel, kLabelSize), fieldText(current, kOnLabel, kLabelSize) };
}

QString TwoStateTranslator::getTranslatedString()
{
    const QByteArray label = string().toUtf8();
    return QCoreApplication::translate("PropertyValue", label.constData());
}

QStringList TwoStateTranslator::getTranslatedQStringList()
{
    QStringList translated;
    for (const QString& label : getQStringList()) {
        const QByteArray bytes = label.toUtf8();
        translated.append(TwoStateTranslator::staticMetaObject.tr("PropertyValue", bytes.constData(), 0));
    }
    return translated;
}

void TwoStateTranslator::incValue(float, float, float, bool, bool, double)
{
    const State current = propertyState();
    const bool on = current.readByte(kToggles) != 0 ? current.readByte(kValue) == 0 : true;
    sendValue(1, 0, on);
}

void TwoStateTranslator::decValue(float, float, float, bool, bool, double)
{
    const State current = propertyState();
    const bool on = current.readByte(kToggles) != 0 ? current.readByte(kValue) == 0 : false;
    sendValue(2, 0, on);
}

void TwoStateTranslator::toJson(QJsonObject& json, State state)
{
    json.insert(QStringLiteral("state"), state.readByte(kValue) != 0);
}

void TwoStateTranslator::fromJson(QJsonObject json)
{
    const QJsonValue entry = json.value(QStringLiteral("state"));
    const bool on = entry.isBool() && entry.toBool();
    if (on != state()) {
        toggle(on);
    }
}

// ---- Actions -----------------------------------------------------------------------------------

ActionHoldTranslator::ActionHoldTranslator(const vyx::weakptr<Property>& property)
    : TwoStateTranslator(property)
{ }

ActionHoldTranslator::ActionHoldTranslator()
    : TwoStateTranslator()
{ }

State ActionHoldTranslator::createInitialState(
    bool value, bool defaultValue, const char* offText, const char* onText, bool toggles)
{
    return StateTypes::twoState(value, defaultValue, offText, onText, toggles, StateTypes::ActionHold);
}

ActionTriggerTranslator::ActionTriggerTranslator(const vyx::weakptr<Property>& property)
    : TwoStateTranslator(property)
{ }

ActionTriggerTranslator::ActionTriggerTranslator()
    : TwoStateTranslator()
{ }

State ActionTriggerTranslator::createInitialState(
    bool value, bool defaultValue, const char* offText, const char* onText)
{
    return StateTypes::actionTrigger(value, defaultValue, offText, onText);
}

State ActionTriggerTranslator::createInitialState()
{
    return StateTypes::actionTrigger(false, false, "", "");
}

int ActionTriggerTranslator::stateFromState(const State& state)
{
    if (state.type() != StateTypes::ActionTrigger || state.size() != kRecordSize) {
        return -1;
    }
    return state.readByte(kValue) != 0 ? 1 : 0;
}

int ActionTriggerTranslator::stateFromStateModify(const State& state)
{
    if (state.type() != ModifyValue || state.size() != 6) {
        return -1;
    }
    return state.readByte(5);
}

void ActionTriggerTranslator::trigger()
{
    toggle(true);
    toggle(false);
}
