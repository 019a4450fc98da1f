#pragma once

#include "QuorinDazuza/DazuzaNeighbours.h"

#include <vyx/refcounted.h>

#include <memory>

class MixerControl;
class RefcountedStateNode;
class StateMap;

// What the dazuza root drives of subsystems not built yet (decks, mixer control, sync lead, sync
// and beat-keeping controls), for their owners to replace. Each interface holds only the calls the
// root makes; DazuzaParts makes them at the root's initialisation steps, so a part that registers
// saved properties is made inside or outside the restore window exactly where its owner is.

// One deck as the root sees it (deck subsystem).
class DazuzaDeck : public DeckControl
{
public:
    ~DazuzaDeck() override;
    // Audio thread: the instant double's step with the render start, then the deck events queued
    // for the audio thread.
    virtual void instantDoubleAudio(long long renderStartNanoseconds) = 0;
    virtual void processAudioEvents() = 0;
    // Idle thread: the track control's idle pass, then the event manager's.
    virtual void idle() = 0;
    // Client thread: the sample rate for the deck's scratch controls.
    virtual void setScratchSampleRate(float rate) = 0;
    // Main thread, on quit: release beat-information lists, unregister from the other decks,
    // unload loops, disconnect the scratch control.
    virtual void onQuit() = 0;
};

// The sync lead control (sync subsystem), made inside the restore window.
class DazuzaSyncLead : public vyx::refcounted
{
public:
    ~DazuzaSyncLead() override;
    // Idle thread: publishes a pending lead tempo.
    virtual void idle() = 0;
    virtual double syncLeadTempo() = 0;
    virtual void setSyncLeadTempo(double tempo) = 0;
};

// The sync control with its global syncable (sync subsystem), made after the restore window.
class DazuzaSyncControl : public vyx::refcounted
{
public:
    ~DazuzaSyncControl() override;
    // Audio thread.
    virtual void globalSyncableAudio(float sampleRate, int frames) = 0;
    virtual void idle() = 0;
    virtual void onQuit() = 0;
};

// The beat keeper (sync subsystem), made after the restore window.
class DazuzaBeatKeeper : public vyx::refcounted
{
public:
    ~DazuzaBeatKeeper() override;
    // Audio thread.
    virtual void updateAllDeckBeats() = 0;
    // Idle thread.
    virtual void updateBeatsProperties() = 0;
    virtual void updateOnBeatWithOtherDecks() = 0;
};

class DazuzaParts
{
public:
    virtual ~DazuzaParts();
    virtual vyx::refptr<MixerControl> createMixerControl(RefcountedStateNode* dazuza, const vyx::refptr<StateMap>& map, unsigned deckCount) = 0;
    virtual vyx::refptr<DazuzaDeck> createDeck(unsigned index, RefcountedStateNode* dazuza, const vyx::refptr<StateMap>& map) = 0;
    virtual vyx::refptr<DazuzaSyncLead> createSyncLead(RefcountedStateNode* dazuza, const vyx::refptr<StateMap>& map) = 0;
    virtual vyx::refptr<DazuzaSyncControl> createSyncControl(RefcountedStateNode* dazuza, const vyx::refptr<StateMap>& map) = 0;
    virtual vyx::refptr<DazuzaBeatKeeper> createBeatKeeper(RefcountedStateNode* dazuza, const vyx::refptr<StateMap>& map) = 0;
};

// The stand-ins: decks that never play, a mixer control over a real mixer with one channel per
// deck, and sync parts that keep the lead tempo and do nothing else.
std::unique_ptr<DazuzaParts> makeStandInDazuzaParts();
