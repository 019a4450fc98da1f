#include "StateMap/StatePreferences.h"

#include "StateMap/Saturating.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringTranslator.h"

#include <cmath>
#include <limits>

StatePreferences::StatePreferences(vyx::refptr<StateMap> map, const char* prefix)
    : m_map(std::move(map))
    , m_prefix(prefix ? prefix : "")
{ }

bool StatePreferences::text(const char* name, QString* value)
{
    if (!m_map) {
        return false;
    }
    vyx::refptr<Property> property = m_map->getProperty(m_prefix + (name ? name : ""));
    if (property->stateType() != StateTypes::String) {
        return false;
    }
    vyx::refptr<StringTranslator> translator = property->translatorAs<StringTranslator>();
    if (!translator) {
        return false;
    }
    *value = translator->string();
    return true;
}

int StatePreferences::intValue(const char* name, int defaultValue)
{
    QString value;
    if (!text(name, &value)) {
        return defaultValue;
    }
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    if (ok) {
        return number;
    }
    const float real = value.toFloat(&ok);
    // A constants file may hold anything; converting an out-of-range float is undefined.
    if (ok && saturating::fitsInt32(static_cast<double>(real))) {
        return saturating::truncateToInt32(static_cast<double>(real));
    }
    return defaultValue;
}

float StatePreferences::floatValue(const char* name, float defaultValue)
{
    QString value;
    if (!text(name, &value)) {
        return defaultValue;
    }
    bool ok = false;
    const float real = value.toFloat(&ok);
    return ok ? real : defaultValue;
}

QString StatePreferences::stringValue(const char* name, const char* defaultValue)
{
    QString value;
    if (!text(name, &value)) {
        return defaultValue ? QString::fromLatin1(defaultValue) : QString();
    }
    return value;
}

bool StatePreferences::boolValue(const char* name, bool defaultValue)
{
    QString value;
    if (!text(name, &value)) {
        return defaultValue;
    }
    return value.toLower() == QLatin1String("true");
}
