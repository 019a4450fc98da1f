#pragma once

#include "StateMap/State.h"
#include "StateMap/Translator.h"

#include <vyx/refcounted.h>

class Property;

// Creates the translator class that belongs to a state type, builds the default value of a few
// types and clears the transient part of payloads read back from state files. Holds no data; any
// thread may call it.
class TranslatorFactory : public vyx::refcounted
{
public:
    ~TranslatorFactory() override = default;

    // A new translator for the type code, or null for a code without one (22, and anything
    // outside 0 to 27).
    virtual vyx::refptr<Translator> createTranslator(const vyx::weakptr<Property>& property, int type);
    // The default value of the type: codes 0, 1, 3, 4, 7, 8, 10 and 27 have one, every other code
    // gives the empty state.
    virtual State createInitialState(int type);
    // Clears the transient bytes of `bytes`, a copy of the payload of `state`.
    virtual void cleanSerializedState(State* state, char* bytes);
};
