// Payloads and modifies reach translators from peers and files: `modifyState` and every reader
// must stay inside the bytes they are given. The first byte picks the translator, the next two
// the state and modify type codes, the next one where the input splits into current payload and
// modify payload.
#include "../FuzzSupport.h"

#include "StateMap/ChildListTranslator.h"
#include "StateMap/DoubleTranslator.h"
#include "StateMap/LockFreeRingBufferTranslator.h"
#include "StateMap/StateMap.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringTranslator.h"
#include "StateMap/TranslatorFactory.h"

#include <cstdint>
#include <cstring>

namespace {

void exerciseReaders(Translator* translator)
{
    if (auto* list = dynamic_cast<ChildListTranslator*>(translator)) {
        list->numChildren();
        list->children();
        list->childAt(0);
        list->childTypeAt(1);
        list->hasChild("a");
    } else if (auto* text = dynamic_cast<StringTranslator*>(translator)) {
        text->string();
        text->editable();
        text->toInt();
        text->toBool();
        QJsonObject json;
        text->toJson(json, translator->propertyState());
    } else if (auto* value = dynamic_cast<DoubleTranslator*>(translator)) {
        value->value();
    } else if (auto* ring = dynamic_cast<LockFreeRingBufferTranslator*>(translator)) {
        ring->storage();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    static const int32_t kTypes[]
        = { StateTypes::ChildList, StateTypes::String, StateTypes::Double, StateTypes::LockFreeRingBuffer };
    static const int32_t kModifies[] = { StateTypes::ModifyAddChild, StateTypes::ModifyRemoveChild, -1, 1001, 4001 };
    const int32_t type = kTypes[data[0] % 4];
    const int32_t stateType = data[1] & 1 ? type : kTypes[data[1] % 4];
    const int32_t modifyType = kModifies[data[2] % 5];
    const size_t rest = size - 4;
    const size_t split = rest == 0 ? 0 : data[3] % (rest + 1);

    vyx::refptr<StateMap> map = makeFuzzMap();
    vyx::refptr<Property> property = map->getProperty("/Fuzz");
    // A typed initial value first so the translator exists, then the fuzzed payload as the value.
    property->set(map->translatorFactory()->createInitialState(type).type() == type
            ? map->translatorFactory()->createInitialState(type)
            : State(type, 0),
        true);
    const State current = makeState(stateType, data + 4, split);
    const State modification = makeState(modifyType, data + 4 + split, rest - split);
    vyx::refptr<Translator> translator = property->translator();
    if (translator) {
        translator->modifyState(current, modification);
        property->set(current, true);
        if (vyx::refptr<Translator> now = property->translator()) {
            exerciseReaders(now.get());
        }
        property->modify(modification, false);
        if (vyx::refptr<Translator> now = property->translator()) {
            exerciseReaders(now.get());
        }
    }
    return 0;
}
