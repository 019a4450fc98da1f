#pragma once

#include "StateMap/StateMap.h"
#include "StateMap/TranslatorFactory.h"

// The application's translator factory: the same translators, initial states and cleaning as
// the generic one. Any thread.
class QuorinTranslatorFactory : public TranslatorFactory
{
public:
    vyx::refptr<Translator> createTranslator(const vyx::weakptr<Property>& property, int type) override;
    State createInitialState(int type) override;
    void cleanSerializedState(State* state, char* bytes) override;
};

// The application's property tree. A change of a property marked for idle notification made on
// any thread but the idle (main) thread is queued and announced from the idle work
// (sendQueuedStateChanges) instead of on the changing thread.
class QuorinStateMap : public StateMap
{
public:
    QuorinStateMap(vyx::refptr<TranslatorFactory> factory, vyx::weakptr<PipeWriterInterface> pipeWriter);
    ~QuorinStateMap() override;

    // Any thread: a notify-in-idle property changed off the idle thread is queued (only the
    // append is locked, and on a real-time thread nothing is); everything else is announced at once.
    bool checkAndDeferStateChange(Property* property) override;
};
