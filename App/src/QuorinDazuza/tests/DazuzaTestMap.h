#pragma once

#include "Quorin/QuorinStateMap.h"

#include "StateMap/NormalizedFloatTranslator.h"
#include "StateMap/StringListTranslator.h"
#include "StateMap/StringTranslator.h"
#include "StateMap/TwoStateTranslator.h"

#include <vyx/refcounted.h>

#include <string>

// The application's property tree as start-up makes it, with the test thread as its idle thread.
inline vyx::refptr<QuorinStateMap> makeDazuzaTestMap()
{
    auto map = vyx::make<QuorinStateMap>(vyx::make<QuorinTranslatorFactory>(), vyx::weakptr<PipeWriterInterface>());
    map->captureIdleThreadId();
    return map;
}

// One per-model configuration value, as the configuration loader leaves it: a text property.
inline void setConfiguration(StateMap* map, const std::string& key, const char* value)
{
    const std::string path = "/Configuration/" + key;
    vyx::refptr<Property> property
        = map->registerProperty(path, StringTranslator::createInitialState(value, false), true);
    if (auto text = property->translatorAs<StringTranslator>()) {
        text->setString(value);
    }
}

// The same with the model's deck count set.
inline vyx::refptr<QuorinStateMap> makeDazuzaTestMap(unsigned decks)
{
    auto map = makeDazuzaTestMap();
    setConfiguration(map.get(), "NumberOfDecks", std::to_string(decks).c_str());
    return map;
}

inline vyx::refptr<Property> setTwoState(StateMap& map, const std::string& path, bool on)
{
    return map.registerProperty(path, TwoStateTranslator::createInitialState(on, false, "Off", "On", false), true);
}

// A linear 0..300 value (tempi in BPM); the state holds the normalised position.
inline vyx::refptr<Property> setFloat(StateMap& map, const std::string& path, float value)
{
    const float position = value / 300.0f;
    return map.registerProperty(
        path, NormalizedFloatTranslator::createInitialState(position, position, 0.0f, 300.0f, 0.0f, "%f", 0), true);
}
