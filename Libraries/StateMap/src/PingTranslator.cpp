#include "StateMap/PingTranslator.h"

#include "StateMap/StateTypes.h"

using namespace statebytes;

namespace PTUtils {

int32_t getCurrentTime()
{
    return -1;
}

} // namespace PTUtils

PingTranslator::PingTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

PingTranslator::PingTranslator()
    : Translator()
{ }

State PingTranslator::createInitialState()
{
    return StateTypes::ping();
}

State PingTranslator::modifyState(const State& current, const State& modification)
{
    // Works on the translator's own cached value, as the ping always has.
    const State cached = propertyState();
    if (!cached.hasBytes(0, StateTypes::kPingSize)) {
        return current;
    }
    char* d = nullptr;
    State next = State::clone(cached, &d);
    if (modification.type() == StateTypes::ModifyPing && modification.hasBytes(0, 4)) {
        putInt32(d, 0, ~modification.readInt32(0));
        putInt32(d, 4, 1);
    }
    return next;
}

void PingTranslator::onStateChanged()
{
    char* d = nullptr;
    State copy = State::clone(propertyState(), &d);
    if (copy.hasBytes(4, 4)) {
        const int32_t from = getInt32(d, 4);
        if (from < 0 && from != INT32_MIN) {
            putInt32(d, 4, from - 1);
        }
    }
    setState(copy);
    emit timeChanged();
    Translator::onStateChanged();
}

int PingTranslator::toTime()
{
    return propertyState().readInt32(0);
}

int PingTranslator::fromTime()
{
    return propertyState().readInt32(4);
}

void PingTranslator::ping()
{
    char* d = nullptr;
    State modify(StateTypes::ModifyPing, 4, &d);
    putInt32(d, 0, PTUtils::getCurrentTime());
    sendStateModify(modify);
}

// No JSON form: writing nothing and changing nothing keeps a peer's registration harmless.
void PingTranslator::toJson(QJsonObject&, State) { }

void PingTranslator::fromJson(QJsonObject) { }
