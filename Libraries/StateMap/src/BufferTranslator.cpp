#include "StateMap/BufferTranslator.h"

#include "StateMap/Logging.h"
#include "StateMap/StateTypes.h"

BufferTranslator::BufferTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

BufferTranslator::BufferTranslator()
    : Translator()
{ }

State BufferTranslator::createInitialState(int subType, const char* data, int length)
{
    return StateTypes::buffer(subType, data, length);
}

const char* BufferTranslator::bufferFromState(const State& state, int& length)
{
    if (!state.hasBytes(0, 4)) {
        length = 0;
        return nullptr;
    }
    length = state.size() - 4;
    return state.data() + 4;
}

void BufferTranslator::onStateChanged()
{
    emit subTypeChanged();
    Translator::onStateChanged();
}

int BufferTranslator::subType()
{
    const State state = propertyState();
    if (state.type() != StateTypes::Buffer) {
        qCDebug(log_vyx_statemap_translator) << "Buffer: Wrong Type";
    }
    return state.readInt32(0);
}

const char* BufferTranslator::getType() const
{
    return "DiscreteValue";
}

// No JSON form: writing nothing and changing nothing keeps a peer's registration harmless.
void BufferTranslator::toJson(QJsonObject&, State) { }

void BufferTranslator::fromJson(QJsonObject) { }
