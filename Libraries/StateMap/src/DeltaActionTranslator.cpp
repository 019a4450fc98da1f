#include "StateMap/DeltaActionTranslator.h"

#include "ControllerRecord.h"
#include "StateMap/StateTypes.h"

using namespace statebytes;
using namespace controllerrecord;

namespace {

int modifySize(int32_t kind)
{
    switch (kind) {
    case DeltaActionTranslator::ModifyValue:
        return 12;
    case DeltaActionTranslator::ModifyIncrement:
    case DeltaActionTranslator::ModifyDecrement:
        return 16;
    case DeltaActionTranslator::ModifyFlashing:
    case DeltaActionTranslator::ModifyEditable:
    case DeltaActionTranslator::ModifyShowSoft:
        return 1;
    case DeltaActionTranslator::ModifyRestore:
    case DeltaActionTranslator::ModifyResetNonValueRelated:
        return 0;
    default:
        return -1;
    }
}

} // namespace

DeltaActionTranslator::DeltaActionTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

DeltaActionTranslator::DeltaActionTranslator()
    : Translator()
{ }

State DeltaActionTranslator::createInitialState()
{
    return StateTypes::deltaAction();
}

void DeltaActionTranslator::cleanSerializedState(State*, char* payload)
{
    if (!payload) {
        return;
    }
    releaseTakeOver(payload, 0);
}

State DeltaActionTranslator::modifyState(const State& current, const State& modification)
{
    const int32_t kind = modification.type();
    const int expected = modifySize(kind);
    if (expected < 0 || modification.size() < expected || !current.hasBytes(0, StateTypes::kDeltaActionSize)) {
        return current;
    }
    char* d = nullptr;
    State next = State::clone(current, &d);
    const State& m = modification;
    switch (kind) {
    case ModifyValue:
        putFloat(d, kValue, m.readFloat(8));
        putInt32(d, kLastChangeType, m.readInt32(0));
        putInt32(d, kLastTakeOverType, m.readInt32(4));
        break;
    case ModifyIncrement:
    case ModifyDecrement: {
        const float amount = m.readFloat(0);
        putFloat(d, kValue, amount);
        putDouble(d, kTimestamp, m.readDouble(8));
        putInt32(d, kLastTakeOverType, 0);
        putInt32(d, kLastChangeType, amount > 0.0f ? 1 : 2);
        break;
    }
    case ModifyFlashing:
        d[kFlashing] = static_cast<char>(m.readByte(0));
        putInt32(d, kLastChangeType, 8);
        break;
    case ModifyEditable:
        d[kEditable] = static_cast<char>(m.readByte(0));
        putInt32(d, kLastChangeType, 5);
        break;
    case ModifyShowSoft:
        d[kShowSoft] = static_cast<char>(m.readByte(0));
        putInt32(d, kLastChangeType, 6);
        break;
    case ModifyRestore:
        putFloat(d, kValue, 0.0f);
        putInt32(d, kLastChangeType, 0);
        putInt32(d, kLastTakeOverType, 0);
        break;
    case ModifyResetNonValueRelated:
        releaseTakeOver(d, 6);
        d[kEditable] = 1;
        break;
    default:
        return current;
    }
    return next;
}

QString DeltaActionTranslator::string()
{
    const State state = propertyState();
    if (state.type() != StateTypes::DeltaAction) {
        return QString();
    }
    // Qt's own printf: independent of the process's numeric locale.
    return QString::asprintf("%g", static_cast<double>(state.readFloat(kValue)));
}

void DeltaActionTranslator::resetNonValueRelated()
{
    sendStateModify(State(ModifyResetNonValueRelated, 0));
}

void DeltaActionTranslator::onStateChanged()
{
    emit valueChanged();
    emit stringChanged();
    emit flashChanged();
    Translator::onStateChanged();
}

float DeltaActionTranslator::value()
{
    return propertyState().readFloat(kValue);
}

const char* DeltaActionTranslator::getType() const
{
    return "ContinuousValue";
}

QString DeltaActionTranslator::getText()
{
    return string();
}

int DeltaActionTranslator::lastChangeType()
{
    return propertyState().readInt32(kLastChangeType);
}

bool DeltaActionTranslator::flashing()
{
    return propertyState().readByte(kFlashing) != 0;
}

void DeltaActionTranslator::setFlashing(bool flashing)
{
    sendFlagModify(ModifyFlashing, flashing);
}

bool DeltaActionTranslator::editable()
{
    return propertyState().readByte(kEditable) != 0;
}

void DeltaActionTranslator::setEditable(bool editable)
{
    sendFlagModify(ModifyEditable, editable);
}

float DeltaActionTranslator::unnormalized()
{
    return value();
}

void DeltaActionTranslator::setShowSoft(bool showSoft)
{
    sendFlagModify(ModifyShowSoft, showSoft);
}

double DeltaActionTranslator::timestamp()
{
    return propertyState().readDouble(kTimestamp);
}

void DeltaActionTranslator::toJson(QJsonObject&, State) { }

void DeltaActionTranslator::fromJson(QJsonObject) { }

void DeltaActionTranslator::setValue(float value, unsigned int takeOverType, unsigned int changeType)
{
    char* d = nullptr;
    State modify(ModifyValue, 12, &d);
    putInt32(d, 0, static_cast<int32_t>(changeType));
    putInt32(d, 4, static_cast<int32_t>(takeOverType));
    putFloat(d, 8, value);
    sendStateModify(modify);
}

void DeltaActionTranslator::sendAmount(int32_t kind, float amount, float limit, double timestamp)
{
    char* d = nullptr;
    State modify(kind, 16, &d);
    putFloat(d, 0, amount);
    putFloat(d, 4, limit);
    putDouble(d, 8, timestamp);
    sendStateModify(modify);
}

void DeltaActionTranslator::incValue(float diff, float limit, float, bool, bool, double timestamp)
{
    sendAmount(ModifyIncrement, diff, limit, timestamp);
}

void DeltaActionTranslator::decValue(float diff, float limit, float, bool, bool, double timestamp)
{
    sendAmount(ModifyDecrement, -diff, limit, timestamp);
}

void DeltaActionTranslator::setValueToDefault()
{
    setValue(0.0f, 0, 3);
}

void DeltaActionTranslator::restoreState()
{
    sendStateModify(State(ModifyRestore, 0));
}
