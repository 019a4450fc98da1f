#pragma once

#include "Quorin/QuorinStateMap.h"
#include "StateMap/StringTranslator.h"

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
