#include "Quorin/QuorinStateMap.h"

vyx::refptr<Translator> QuorinTranslatorFactory::createTranslator(const vyx::weakptr<Property>& property, int type)
{
    return TranslatorFactory::createTranslator(property, type);
}

State QuorinTranslatorFactory::createInitialState(int type)
{
    return TranslatorFactory::createInitialState(type);
}

void QuorinTranslatorFactory::cleanSerializedState(State* state, char* bytes)
{
    TranslatorFactory::cleanSerializedState(state, bytes);
}

QuorinStateMap::QuorinStateMap(vyx::refptr<TranslatorFactory> factory, vyx::weakptr<PipeWriterInterface> pipeWriter)
    : StateMap(std::move(factory), std::move(pipeWriter), true)
{ }

QuorinStateMap::~QuorinStateMap() = default;

bool QuorinStateMap::checkAndDeferStateChange(Property* property)
{
    return deferIdleNotification(property);
}
