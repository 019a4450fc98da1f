// Values of the text, list, switch, time and parameter types reach their translators from peers,
// channel records and state files. Every reader, `modifyState` and `fromJson` must stay inside
// the bytes it is given, whatever counts, offsets and terminators they claim.
// Input: byte 0 picks the value type, byte 1 the modify code, byte 2 where the rest splits into
// the current payload and the modify payload; the modify payload is also offered as JSON.
#include "../FuzzSupport.h"

#include "StateMap/ChildFactory.h"
#include "StateMap/ChildListTranslator.h"
#include "StateMap/QhParamTranslator.h"
#include "StateMap/SelectableStringListTranslator.h"
#include "StateMap/StateMap.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringListTranslator.h"
#include "StateMap/StringMapTranslator.h"
#include "StateMap/StringTranslator.h"
#include "StateMap/TimeCodeTranslator.h"
#include "StateMap/TimeTranslator.h"
#include "StateMap/TranslatorFactory.h"
#include "StateMap/TwoStateTranslator.h"
#include "StateMap/UrlTranslator.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstring>

namespace {

// Creates every child it is told of, so that the hooks walk the list.
class Factory : public ChildFactory
{
public:
    using ChildFactory::ChildFactory;
    State createChild(const char* name, const char*) override
    {
        return StringTranslator::createInitialState(name, false);
    }
};

void exerciseReaders(Translator* translator, const State& state)
{
    QJsonObject json;
    translator->toJson(json, state);
    translator->string();
    if (auto* map = dynamic_cast<StringMapTranslator*>(translator)) {
        map->maxEntries();
        map->key(0);
        map->valueString(1);
        map->currentKey();
        map->currentValue();
        map->setKey(0, QStringLiteral("k"));
        map->setValueString(0, QStringLiteral("v"));
        map->addEntry();
        map->removeEntry(0);
    }
    if (auto* selectable = dynamic_cast<SelectableStringListTranslator*>(translator)) {
        selectable->selection();
        selectable->selectedEntries();
        selectable->selectionCanBeEmpty();
        selectable->setSelection({ 0, 3, 9 });
    }
    if (auto* list = dynamic_cast<StringListTranslator*>(translator)) {
        list->numStrings();
        list->currentIdx();
        list->value();
        list->defaultValue();
        list->getQStringList();
        list->getStringList();
        list->getTranslatedQStringList();
        list->indexOf("a");
        list->incValue(1, 1, 0, true);
        list->decValue(1, 0, 1, true);
        list->setString(QStringLiteral("a"));
        list->removeOneString(QStringLiteral("a"));
    } else if (auto* twoState = dynamic_cast<TwoStateTranslator*>(translator)) {
        twoState->state();
        twoState->getQStringList();
        twoState->learnedExpression();
        twoState->stateTrueCount();
        twoState->incValue(1, 1);
        twoState->storeState();
        twoState->restoreState();
    } else if (auto* text = dynamic_cast<StringTranslator*>(translator)) {
        text->editable();
        text->toInt();
        text->toBool();
        text->toFloat();
        text->setEditable(true);
        text->setString(QStringLiteral("x"));
    } else if (auto* url = dynamic_cast<UrlTranslator*>(translator)) {
        url->url();
        url->editable();
        url->setEditable(false);
    } else if (auto* param = dynamic_cast<QhParamTranslator*>(translator)) {
        param->value();
        param->steps();
        param->setValue(0.3f);
        param->setString(QStringLiteral("p"));
    } else if (auto* time = dynamic_cast<TimeTranslator*>(translator)) {
        int h = 0, m = 0, s = 0, c = 0;
        time->getTime(&h, &m, &s, &c);
        time->getShortTextOptionalHourNormalized();
        time->getShortTextOptionalHour();
        time->seconds();
        time->hundredth();
        time->enabled();
    } else if (auto* code = dynamic_cast<TimeCodeTranslator*>(translator)) {
        code->getText();
        code->setTime(code->time());
    } else if (auto* children = dynamic_cast<ChildListTranslator*>(translator)) {
        children->children();
    }
}

void exerciseStatics(const State& state)
{
    StringListTranslator::stringFromState(state);
    StringListTranslatorUtils::packedSpans(state, nullptr);
    SelectableStringListTranslator::selectionFromState(state);
    StringMapTranslator::addEntry(state);
    StringMapTranslator::removeEntry(state, 0);
    StringMapTranslator::setStringAtIndex(state, QByteArray("abc"), 1);
    StringTranslator::stringFromState(state);
    UrlTranslator::urlFromState(state);
    QhParamTranslator::isValidState(state);
    ActionTriggerTranslator::stateFromState(state);
    ActionTriggerTranslator::stateFromStateModify(state);
    TwoStateTranslator::getStateFromState(state);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    silenceQtMessages();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > (1u << 16)) {
        return 0;
    }
    static const int32_t kTypes[] = { 1, 2, 3, 4, 5, 25, 8, 27, 21, 12, 18, 19, 6 };
    static const int32_t kModifies[] = { 1023, 1024, 1025, 1026, 1027, 1028, 1029, 1041, 1042, 1043, 1046, 1047, 1048,
        1049, 1050, 1051, 1052, 1053, 1054, 21, 1044, 1045 };
    const int32_t type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
    const int32_t modifyType = kModifies[data[1] % (sizeof kModifies / sizeof kModifies[0])];
    const size_t rest = size - 3;
    const size_t split = rest == 0 ? 0 : data[2] % (rest + 1);
    const State current = makeState(type, data + 3, split);
    const State modification = makeState(modifyType, data + 3 + split, rest - split);

    vyx::refptr<StateMap> map = makeFuzzMap();
    vyx::refptr<Property> property = map->getProperty("/Fuzz/children");
    property->set(current, true);
    vyx::refptr<Factory> factory;
    if (type == StateTypes::ChildList) {
        factory = vyx::make<Factory>(property, true);
    }
    exerciseStatics(current);
    exerciseStatics(modification);
    vyx::refptr<Translator> translator = property->translator();
    if (!translator) {
        return 0;
    }
    translator->modifyState(current, modification);
    exerciseReaders(translator.get(), current);
    map->sendStateModify(property.get(), modification);
    map->sendStateReplace(property.get(), current);
    if (vyx::refptr<Translator> now = property->translator()) {
        exerciseReaders(now.get(), now->propertyState());
        const QJsonDocument document = QJsonDocument::fromJson(
            QByteArray(reinterpret_cast<const char*>(data + 3 + split), static_cast<int>(rest - split)));
        if (document.isObject()) {
            now->fromJson(document.object());
            if (vyx::refptr<Translator> after = property->translator()) {
                exerciseReaders(after.get(), after->propertyState());
            }
        }
    }
    if (factory) {
        factory->removeFilter();
    }
    return 0;
}
