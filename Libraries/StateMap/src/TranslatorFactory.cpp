#include "StateMap/TranslatorFactory.h"

#include "StateMap/ChildListTranslator.h"
#include "StateMap/DoubleTranslator.h"
#include "StateMap/LockFreeRingBufferTranslator.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringTranslator.h"

namespace {

template<class T> vyx::refptr<Translator> makeTranslator(const vyx::weakptr<Property>& property)
{
    // The new object starts with the one reference that the returned pointer adopts.
    return vyx::refptr<Translator>(vyx::make<T>(property));
}

} // namespace

vyx::refptr<Translator> TranslatorFactory::createTranslator(const vyx::weakptr<Property>& property, int type)
{
    // The classes of the other value types (continuous, two-state, actions, string lists,
    // integer, time, meter and the small value types) join this table as they are built; until
    // then a property of such a type has no translator and says so when it gets a value.
    switch (type) {
    case StateTypes::ChildList:
        return makeTranslator<ChildListTranslator>(property);
    case StateTypes::String:
        return makeTranslator<StringTranslator>(property);
    case StateTypes::Double:
        return makeTranslator<DoubleTranslator>(property);
    case StateTypes::LockFreeRingBuffer:
        return makeTranslator<LockFreeRingBufferTranslator>(property);
    default:
        return vyx::refptr<Translator>();
    }
}

State TranslatorFactory::createInitialState(int type)
{
    return StateTypes::defaultFor(type);
}

void TranslatorFactory::cleanSerializedState(State* state, char* bytes)
{
    if (state) {
        StateTypes::cleanSerializedState(*state, bytes);
    }
}
