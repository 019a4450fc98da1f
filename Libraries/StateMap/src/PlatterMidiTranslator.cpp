#include "StateMap/PlatterMidiTranslator.h"

#include "StateMap/Logging.h"
#include "StateMap/StateTypes.h"

#include <algorithm>
#include <cstring>

using namespace statebytes;

PlatterMidiTranslator::PlatterMidiTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

PlatterMidiTranslator::PlatterMidiTranslator()
    : Translator()
{ }

State PlatterMidiTranslator::createInitialState()
{
    return StateTypes::platterMidi();
}

void PlatterMidiTranslator::onStateChanged()
{
    emit valueChanged();
    Translator::onStateChanged();
}

double PlatterMidiTranslator::field(int offset)
{
    const State state = propertyState();
    if (state.type() != StateTypes::PlatterMidi) {
        qCDebug(log_vyx_statemap_translator) << "PlatterMidi: Wrong Type";
        return 0.0;
    }
    return state.readDouble(offset);
}

double PlatterMidiTranslator::diff()
{
    return field(0);
}

double PlatterMidiTranslator::timeStampMs()
{
    return field(8);
}

double PlatterMidiTranslator::motorTimeStampDiffMs()
{
    return field(16);
}

void PlatterMidiTranslator::setValue(double angleDiff, double timeStampMs, double motorTimeStampDiffMs)
{
    const State current = propertyState();
    if (current.type() != StateTypes::PlatterMidi) {
        qCDebug(log_vyx_statemap_translator) << "PlatterMidi: Wrong Type";
        return;
    }
    // Any bytes beyond the three values are kept; a short state grows to the whole layout.
    const int size = std::max<int>(current.size(), StateTypes::kPlatterMidiSize);
    char* d = nullptr;
    State next(StateTypes::PlatterMidi, size, &d);
    if (current.data()) {
        std::memcpy(d, current.data(), static_cast<size_t>(current.size()));
    }
    putDouble(d, 0, angleDiff);
    putDouble(d, 8, timeStampMs);
    putDouble(d, 16, motorTimeStampDiffMs);
    sendStateReplace(next);
}

void PlatterMidiTranslator::toJson(QJsonObject&, State) { }

void PlatterMidiTranslator::fromJson(QJsonObject) { }
