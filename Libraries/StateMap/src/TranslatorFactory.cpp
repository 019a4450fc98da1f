#include "StateMap/TranslatorFactory.h"

#include "StateMap/BPCLaneTranslator.h"
#include "StateMap/BiLinearTranslator.h"
#include "StateMap/BufferTranslator.h"
#include "StateMap/ByteArrayTranslator.h"
#include "StateMap/ChildListTranslator.h"
#include "StateMap/ColorTranslator.h"
#include "StateMap/DeltaActionTranslator.h"
#include "StateMap/DoubleTranslator.h"
#include "StateMap/Int64ArrayTranslator.h"
#include "StateMap/IntegerTranslator.h"
#include "StateMap/LockFreeRingBufferTranslator.h"
#include "StateMap/MeterTranslator.h"
#include "StateMap/NormalizedFloatTranslator.h"
#include "StateMap/PingTranslator.h"
#include "StateMap/PlatterMidiTranslator.h"
#include "StateMap/QhParamTranslator.h"
#include "StateMap/SelectableStringListTranslator.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringListTranslator.h"
#include "StateMap/StringMapTranslator.h"
#include "StateMap/StringTranslator.h"
#include "StateMap/TimeCodeTranslator.h"
#include "StateMap/TimeTranslator.h"
#include "StateMap/TwoStateTranslator.h"
#include "StateMap/UrlTranslator.h"

namespace {

template<class T> vyx::refptr<Translator> makeTranslator(const vyx::weakptr<Property>& property)
{
    // The new object starts with the one reference that the returned pointer adopts.
    return vyx::refptr<Translator>(vyx::make<T>(property));
}

} // namespace

vyx::refptr<Translator> TranslatorFactory::createTranslator(const vyx::weakptr<Property>& property, int type)
{
    // Every value type has its class except 22; that code and any other give no translator, and
    // a property holding such a value says so when it gets it.
    switch (type) {
    case StateTypes::ChildList:
        return makeTranslator<ChildListTranslator>(property);
    case StateTypes::String:
        return makeTranslator<StringTranslator>(property);
    case StateTypes::TwoState:
        return makeTranslator<TwoStateTranslator>(property);
    case StateTypes::ActionHold:
        return makeTranslator<ActionHoldTranslator>(property);
    case StateTypes::ActionTrigger:
        return makeTranslator<ActionTriggerTranslator>(property);
    case StateTypes::StringList:
        return makeTranslator<StringListTranslator>(property);
    case StateTypes::SelectableStringList:
        return makeTranslator<SelectableStringListTranslator>(property);
    case StateTypes::StringMap:
        return makeTranslator<StringMapTranslator>(property);
    case StateTypes::Url:
        return makeTranslator<UrlTranslator>(property);
    case StateTypes::QhParam:
        return makeTranslator<QhParamTranslator>(property);
    case StateTypes::Time:
        return makeTranslator<TimeTranslator>(property);
    case StateTypes::TimeCode:
        return makeTranslator<TimeCodeTranslator>(property);
    case StateTypes::TimeCodeLength:
        return makeTranslator<TimeCodeLengthTranslator>(property);
    case StateTypes::Double:
        return makeTranslator<DoubleTranslator>(property);
    case StateTypes::LockFreeRingBuffer:
        return makeTranslator<LockFreeRingBufferTranslator>(property);
    case StateTypes::NormalizedFloat:
        return makeTranslator<NormalizedFloatTranslator>(property);
    case StateTypes::BiLinear:
        return makeTranslator<BiLinearTranslator>(property);
    case StateTypes::Integer:
        return makeTranslator<IntegerTranslator>(property);
    case StateTypes::DeltaAction:
        return makeTranslator<DeltaActionTranslator>(property);
    case StateTypes::Meter:
        return makeTranslator<MeterTranslator>(property);
    case StateTypes::Color:
        return makeTranslator<ColorTranslator>(property);
    case StateTypes::ByteArray:
        return makeTranslator<ByteArrayTranslator>(property);
    case StateTypes::Int64Array:
        return makeTranslator<Int64ArrayTranslator>(property);
    case StateTypes::Buffer:
        return makeTranslator<BufferTranslator>(property);
    case StateTypes::Ping:
        return makeTranslator<PingTranslator>(property);
    case StateTypes::PlatterMidi:
        return makeTranslator<PlatterMidiTranslator>(property);
    case StateTypes::BPCLane:
        return makeTranslator<BPCLaneTranslator>(property);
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
