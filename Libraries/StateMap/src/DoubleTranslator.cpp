#include "StateMap/DoubleTranslator.h"

#include "StateMap/Logging.h"
#include "StateMap/Saturating.h"
#include "StateMap/StateTypes.h"

#include <limits>

DoubleTranslator::DoubleTranslator(const vyx::weakptr<Property>& property)
    : Translator(property)
{ }

DoubleTranslator::DoubleTranslator()
    : Translator()
{ }

State DoubleTranslator::createInitialState(double value)
{
    return StateTypes::doubleValue(value);
}

double DoubleTranslator::valueFromState(const State& state)
{
    if (state.type() != StateTypes::Double) {
        qCDebug(log_vyx_statemap_translator) << "Double: Wrong Type";
    }
    // Short payloads (size 0 included) read as 0.0.
    return state.readDouble(0);
}

double DoubleTranslator::value()
{
    return valueFromState(propertyState());
}

void DoubleTranslator::setValue(double value)
{
    const State state = propertyState();
    if (state.type() != StateTypes::Double) {
        qCDebug(log_vyx_statemap_translator) << "Double: Wrong Type";
        return;
    }
    sendStateReplace(createInitialState(value));
}

int DoubleTranslator::unnormalized()
{
    return saturating::truncateToInt32(value());
}

void DoubleTranslator::onStateChanged()
{
    emit valueChanged();
    Translator::onStateChanged();
}

void DoubleTranslator::toJson(QJsonObject& json, State state)
{
    json.insert(QStringLiteral("value"), valueFromState(state));
}

void DoubleTranslator::fromJson(QJsonObject json)
{
    const double saved = json.value(QStringLiteral("value")).toDouble(0.0);
    if (saved != value()) {
        setValue(saved);
    }
}
