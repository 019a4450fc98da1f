#pragma once

#include "QuorinDazuza/DazuzaParts.h"
#include "QuorinDazuza/QuorinTimer.h"

#include "StateMap/StateNode.h"

#include <QDir>
#include <QMutex>
#include <QObject>
#include <QTimer>

#include <atomic>
#include <memory>
#include <vector>

class DeckAudibleTimeCalculator;
class GlobalSlipModeControl;
class LegacyControl;
class LocationControl;
class Mixer;
class MixerControl;
class SilenceControl;
namespace vyx {
class SyncUpdater;
}

// What the client's audio information tells the dazuza.
struct QuorinAudioInfo
{
    unsigned int sampleRate = 44100;
    unsigned int periodSize = 256;
};

// The root of the audio dazuza: the node "/Dazuza", its decks, mixer control, sync parts and
// silence control; runs every audio period in its fixed order and the 35 ms idle tick, and keeps
// the dazuza's part of the tree in "QuorinDazuzaState.json". One per process; main thread unless
// stated otherwise.
class QuorinDazuza : public QObject, public RefcountedStateNode, public QuorinTimer::TimeReceiver
{
    Q_OBJECT

public:
    // parts makes the controls of subsystems not built yet (stand-ins by default).
    QuorinDazuza(const vyx::refptr<StateMap>& stateMap, QuorinTimer* timer, LocationControl* locations,
        std::unique_ptr<DazuzaParts> parts = makeStandInDazuzaParts());
    ~QuorinDazuza() override;

    // Once, after construction: builds every part; the state file restores properties registered
    // until the window closes (step 17).
    void initDazuza();
    bool initialized() const { return m_initialized.load(std::memory_order_acquire); }

    // Null for an index outside 0..min(N, 4)−1.
    vyx::refptr<DazuzaDeck> deckControl(int index) const;
    QDir stateLocation() const;
    void compileDependentIdle();
    void disablePlatterControlOnAllDeckControls() { }
    void updateDeckAudibleTimeCalculators(int frames);

    MixerControl* mixerControl() const { return m_mixerControl.get(); }
    vyx::SyncUpdater* syncUpdater() const { return m_syncUpdater.get(); }
    SilenceControl* silenceControl() const { return m_silenceControl.get(); }

    // Audio thread: one period. The lists are the mixer's (main pair, all device outputs,
    // headphone pair, speaker pair, record-input pair, cue input, unused, microphone pair).
    int audio(float** mainPair, float** deviceOutputs, float** headphonePair, float** speakerPair,
        float** recordInputPair, float** cueInputPair, float** unused, float** microphonePair, int frames);

    // Client thread.
    virtual void setAudioInfo(const QuorinAudioInfo* info);
    void stateChanged(Property* property) override;
    void timeUpdate(double time, double sinceLast, QuorinTimer* timer) override;

    void prepareExit();
    void onQuit();

    double sampleRate() const { return m_sampleRate.load(std::memory_order_relaxed); }
    unsigned largestPeriod() const { return m_largestPeriod.load(std::memory_order_relaxed); }

public slots:
    virtual void idle();

private:
    QString stateFilePath() const;
    void loadConstants();

    std::unique_ptr<DazuzaParts> m_parts;
    vyx::refptr<LocationControl> m_locations;
    vyx::refptr<QuorinTimer> m_timer;
    vyx::refptr<RefcountedStateNode> m_controlStates;
    vyx::refptr<RefcountedStateNode> m_controlStatesForFaders;
    vyx::refptr<Property> m_initializedProperty;
    vyx::refptr<Property> m_saveState;
    vyx::refptr<Property> m_midiPanic;
    vyx::refptr<Property> m_quit;
    vyx::refptr<Property> m_configuration;
    vyx::refptr<Property> m_deckCount;
    // Written by the client's thread, read by the audio thread from a later period on.
    std::atomic<double> m_sampleRate {44100.0};
    std::atomic<unsigned> m_largestPeriod {32};
    std::atomic<bool> m_initialized {false};
    std::vector<vyx::refptr<DazuzaDeck>> m_decks;
    vyx::refptr<SilenceControl> m_silenceControl;
    vyx::refptr<Mixer> m_mixer;
    vyx::refptr<MixerControl> m_mixerControl;
    vyx::refptr<DazuzaSyncLead> m_syncLead;
    vyx::refptr<DazuzaSyncControl> m_syncControl;
    vyx::refptr<vyx::SyncUpdater> m_syncUpdater;
    vyx::refptr<DazuzaBeatKeeper> m_beatKeeper;
    vyx::refptr<GlobalSlipModeControl> m_globalSlipMode;
    std::vector<vyx::refptr<DeckAudibleTimeCalculator>> m_calculators;
    std::atomic<bool> m_calculatorsReady {false};
    QTimer m_idleTimer;
    double m_smoothedUpdateInterval = 0.0;
    double m_midiPanicThreshold = 5.0;
    vyx::refptr<LegacyControl> m_legacyControl;
    unsigned m_deckCountN = 0;
};
