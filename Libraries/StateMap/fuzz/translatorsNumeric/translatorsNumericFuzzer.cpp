// Numeric, small-value and lane translators meet payloads, modifies and JSON entries written by
// peers and state files: `modifyState`, `fromJson` and every reader must stay inside the bytes
// they are given and must end. Input: byte 0 picks the translator, byte 1 whether the current
// payload keeps that type, byte 2 the modify kind, byte 3 where the rest splits into the current
// payload and the modify payload; the whole rest is also offered to `fromJson` as JSON text.
#include "../FuzzSupport.h"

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
#include "StateMap/StateMap.h"
#include "StateMap/StateTypes.h"
#include "StateMap/TranslatorFactory.h"

#include <QJsonDocument>

#include <cstdint>
#include <cstring>

namespace {

void exerciseController(ExternalControllerTranslator* c)
{
    c->value();
    c->unnormalized();
    c->defaultValue();
    c->getText();
    c->lastChangeType();
    c->flashing();
    c->editable();
    c->timestamp();
    c->incValue(0.1f, 1.0f, 0.0f, true, false, 1.0);
    c->decValue(0.3f, 0.0f, 1.0f, false, true, 2.0);
    c->setValue(0.7f, 9, 0);
    c->setValueToDefault();
    c->storeState();
    c->restoreState();
}

void exercise(Translator* translator)
{
    translator->string();
    QJsonObject json;
    translator->toJson(json, translator->propertyState());
    if (auto* c = dynamic_cast<ExternalControllerTranslator*>(translator)) {
        exerciseController(c);
    }
    if (auto* nf = dynamic_cast<NormalizedFloatTranslator*>(translator)) {
        nf->format();
        nf->zeroValue();
        nf->softValue();
        nf->minimum();
        nf->grid();
        nf->setString(QStringLiteral("1,5"));
        nf->setRange(-1.0f, 2.0f);
        nf->setGrid(0.25f);
        nf->inc(0.5f);
        nf->string();
    } else if (auto* integer = dynamic_cast<IntegerTranslator*>(translator)) {
        integer->minimum();
        integer->maximum();
        integer->setRange(-3, 3);
        integer->inc(2147483647);
        integer->dec(5);
    } else if (auto* meter = dynamic_cast<MeterTranslator*>(translator)) {
        meter->leftUnnormalized();
        meter->setValue(0.0f, 0.5f, 2.0f, 0, 0);
    } else if (auto* value = dynamic_cast<DoubleTranslator*>(translator)) {
        value->value();
        value->unnormalized();
    } else if (auto* color = dynamic_cast<ColorTranslator*>(translator)) {
        color->color();
    } else if (auto* bytes = dynamic_cast<ByteArrayTranslator*>(translator)) {
        bytes->getSize();
    } else if (auto* array = dynamic_cast<Int64ArrayTranslator*>(translator)) {
        array->getArray();
    } else if (auto* buffer = dynamic_cast<BufferTranslator*>(translator)) {
        int length = 0;
        buffer->subType();
        BufferTranslator::bufferFromState(translator->propertyState(), length);
    } else if (auto* ring = dynamic_cast<LockFreeRingBufferTranslator*>(translator)) {
        ring->storage();
        ring->signalObservers();
    } else if (auto* ping = dynamic_cast<PingTranslator*>(translator)) {
        ping->toTime();
        ping->fromTime();
        ping->ping();
    } else if (auto* platter = dynamic_cast<PlatterMidiTranslator*>(translator)) {
        platter->diff();
        platter->setValue(1.0, 2.0, 3.0);
    } else if (auto* lane = dynamic_cast<BPCLaneTranslator*>(translator)) {
        lane->isStepOn(5);
        lane->stepVelocity(127);
        lane->setStepOn(7, true);
        lane->bytearray();
    } else if (auto* list = dynamic_cast<ChildListTranslator*>(translator)) {
        list->children();
        list->childTypeAt(0);
        list->removeChild(std::string("a"));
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
    static const int32_t kTypes[] = { 0, 11, 10, 7, 13, 14, 16, 15, 17, 20, 24, 9, 26, 23, 6 };
    static const int32_t kModifies[] = { 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013,
        1014, 1015, 1016, 1018, 1019, 1020, 1021, 1022, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1038, 1039, 1040,
        1044, 1045, 1055, 16, -1, 4001 };
    constexpr size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];
    constexpr size_t kModifyCount = sizeof kModifies / sizeof kModifies[0];
    const int32_t type = kTypes[data[0] % kTypeCount];
    const int32_t stateType = data[1] & 1 ? type : kTypes[data[1] % kTypeCount];
    const int32_t modifyType = kModifies[data[2] % kModifyCount];
    const size_t rest = size - 4;
    const size_t split = rest == 0 ? 0 : data[3] % (rest + 1);

    vyx::refptr<StateMap> map = makeFuzzMap();
    vyx::refptr<Property> property = map->getProperty("/Fuzz");
    property->set(makeState(type, data + 4, split), true);
    vyx::refptr<Translator> translator = property->translator();
    if (!translator) {
        return 0;
    }
    const State current = makeState(stateType, data + 4, split);
    const State modification = makeState(modifyType, data + 4 + split, rest - split);
    translator->modifyState(current, modification);
    exercise(translator.get());
    property->modify(modification, false);
    if (vyx::refptr<Translator> now = property->translator()) {
        exercise(now.get());
    }

    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray(reinterpret_cast<const char*>(data + 4), static_cast<int>(rest)));
    if (document.isObject()) {
        property->set(makeState(type, data + 4, split), true);
        if (vyx::refptr<Translator> now = property->translator()) {
            now->fromJson(document.object());
            exercise(now.get());
        }
    }
    return 0;
}
