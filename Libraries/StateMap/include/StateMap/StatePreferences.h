#pragma once

#include "StateMap/StateMap.h"

#include <QString>

#include <string>

// Reads typed values from text properties under a common path prefix (which carries its own
// trailing "/"), with a default when the value is missing or no text. Asking creates the
// property at the path.
class StatePreferences
{
public:
    StatePreferences(vyx::refptr<StateMap> map, const char* prefix);

    int intValue(const char* name, int defaultValue);
    float floatValue(const char* name, float defaultValue);
    QString stringValue(const char* name, const char* defaultValue);
    bool boolValue(const char* name, bool defaultValue);

private:
    // The text of the property, or false when it is no text property.
    bool text(const char* name, QString* value);

    vyx::refptr<StateMap> m_map;
    std::string m_prefix;
};
