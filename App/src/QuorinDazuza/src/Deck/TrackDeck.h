#pragma once

#include "Deck/DeckNeighbours.h"
#include "Deck/DirectAccessSource.h"
#include "Modifiers/Events.h"
#include "Modifiers/PositionModifierStack.h"

#include "QuorinDazuza/Dsp.h"
#include "QuorinDazuza/SyncInfo.h"

#include <vyx/weakptr.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class Property;
class QuorinTimer;
class StateMap;

namespace TrackDeckEvents {
// A track (or none) on its way to the audio thread. The handler swaps the deck's reader and track
// data with the event's, so the replaced ones die with the event on the idle thread.
class Load : public Event
{
public:
    std::shared_ptr<BeatAudioReaderBase> reader;
    vyx::refptr<ITrackData> trackData;
    vyx::refptr<BeatGrid> beatGrid;
    bool processed = false;
    // What the stack handed back when it took the new reader.
    StackEvents::Start start;
};
class UnLoad : public Load
{ };
} // namespace TrackDeckEvents

// The play position one period reached, as the user interface draws it: 72 bytes, little-endian,
// positions in samples of the track's own rate.
struct SamplePositionRecord
{
    static constexpr std::size_t kSize = 72;
    // Everything but the time stamp: what decides whether a record is new.
    static constexpr std::size_t kComparedSize = 64;
    double previousPosition = 0.0;
    double position = 0.0;
    double periodSeconds = 0.0;
    double previousSlipPosition = 0.0;
    double slipPosition = 0.0;
    double loopRollStart = 0.0;
    double loopRollEnd = 0.0;
    bool loopRollActive = false;
    bool slipModeActionActive = false;
    bool sliceLoopActive = false;
    double timestamp = 0.0;

    void write(uint8_t* out) const;
    static SamplePositionRecord read(const uint8_t* in);
};

// The same for the control surface: 48 bytes, positions rescaled to 44100 samples per second.
struct MidiSamplePositionRecord
{
    static constexpr std::size_t kSize = 48;
    double previousPosition = 0.0;
    double position = 0.0;
    double previousSlipPosition = 0.0;
    double slipPosition = 0.0;
    double periodSeconds = 0.0;
    double timestamp = 0.0;

    void write(uint8_t* out) const;
    static MidiSamplePositionRecord read(const uint8_t* in);
};

// Pushes whole records into a property's lock-free ring (single producer); false when the record
// did not fit. `ring` is the translator's 20-byte record: handle, capacity, fill count, write
// index, read index.
bool pushRingRecord(const char* ring, const uint8_t* record, uint32_t size);

// First-order Butterworth high-pass by the bilinear transform, single precision, one state per
// channel; the deck removes DC at 10 Hz with it.
class FilterFirstOrder
{
public:
    static constexpr unsigned kMaxChannels = 8;
    FilterFirstOrder(float cutoff, unsigned channels, float sampleRate);
    // In place over `frames` samples of one channel.
    void process(unsigned channel, float* samples, unsigned frames);
    float a1() const { return m_a1; }
    float b0() const { return m_b0; }

private:
    float m_a1;
    float m_b0;
    float m_b1;
    unsigned m_channels;
    std::array<float, kMaxChannels> m_state {};
};

// The player of one deck: the DSP block its mixer channel runs every period, its member of beat
// sync and the holder of what the audio side needs to play the loaded track (modifier stack,
// beat audio reader, decoded-audio source, track data).
//
// Threads: construction, setters, unloadFile and idle on the idle thread; loadFile on the deck's
// load worker; audio, the sync calls and the event handlers on the audio thread. Objects reach
// the audio side only inside events and leave it the same way, so nothing is freed there.
class TrackDeck : public vyx::Dsp, public vyx::Syncable
{
public:
    using EDeck = int;

    TrackDeck(EDeck deck, dazuzaSync::SyncableDeck& syncableDeck, TrackDeckControlInjection* control,
        vyx::refptr<StateMap> stateMap, QuorinTimer* timer, unsigned numberOfDecks);
    ~TrackDeck() override;

    // vyx::Dsp
    void audio(unsigned inputChannels, float** inputs, unsigned outputChannels, float** outputs, unsigned frames,
        long& position, long extra) override;
    void idle() override;
    void resync(long, double) override { }
    bool reset(qhStreamInfo* info) override;

    // Load worker: the source serves the new file at once; reader and track data follow on the
    // audio thread. False (nothing changes) when the track's file gives no reader.
    bool loadFile(vyx::refptr<ITrackData> trackData);
    // Idle thread.
    void unloadFile();

    // Any thread; values of the last period.
    double tempo() const override;
    std::array<double, 4> beatInfo() const;
    double getCurrentBeat() const;
    bool isPlaying() const;
    bool isAtEnd() const;
    EventManager* eventManager() const { return &m_stack->eventManager(); }
    // Idle thread.
    std::shared_ptr<BeatAudioReaderBase> beatAudioReader() const { return m_reader; }
    vyx::refptr<ITrackData> getFile() const { return m_trackData; }
    unsigned numberOfDecks() const { return m_numberOfDecks; }
    PositionModifierStack& stack() { return *m_stack; }
    DirectAccessSource& source() { return *m_source; }
    uint8_t specialBufferCount() const { return m_specialBufferCount; }

    void setTimeStretchMode(int mode) { m_timeStretchMode = mode; }
    void setDeckSyncControlInjection(vyx::refptr<DeckSyncControlInjection> control);
    void setScratchControlAudioInterface(ScratchControlAudioInterface* scratch);
    void setPlayState(const PlayState& state);
    void vyx_setSlipMode(bool active);
    void setDirection(vyxDj::PlayDirection direction);
    void registerToOtherStack(EventManager* other);
    void unregisterFromOtherStack(EventManager* other);

    // vyx::Syncable, audio thread.
    void sync(std::shared_ptr<vyx::SyncInfo> info, bool isLead, int frames) override;
    void postAudioSync(std::shared_ptr<vyx::SyncInfo> info, bool isLead, int frames) override;
    void requestSyncLeadInfo(std::shared_ptr<vyx::SyncInfo> info) override;
    void resetPhaseTo(const double& phase) override;

    // From the sync controls, idle thread.
    void requestPhaseResetToCurrentPosition();
    void setAnyOtherSyncedDeckPlaying(bool playing);
    void requestDisableSyncLead(bool requestAutoSyncLead);
    // Throws std::runtime_error for a mode that is not a sync mode.
    bool isCurrentLoopLengthValidForSyncMode(int mode) const;
    // The rule on a given loop region (none: no active loop).
    static bool loopLengthValidForSyncMode(const vyxDj::LoopRegion* loop, int mode);
    double getBeatPhase() const { return beatToSyncTo(); }
    double beatToSyncTo() const;
    void setNumberOf32ndToQuantizeTo(const int& n);
    int numberOf16thToQuantizeTo() const { return m_thirtySecondsToQuantizeTo; }
    double quantizeSizeInBeats() const { return m_thirtySecondsToQuantizeTo * 0.125; }
    double fudgeQuantizationDivider() const { return m_fudgeQuantizationDivider; }

    // Tests: the sync handlers reached the stack; the last records built.
    const SamplePositionRecord& lastSamplePositionRecord() const { return m_lastRecord; }

private:
    void initDirectAccessSource();
    void resolveRingBuffers();
    void updateWaveformPosition(unsigned frames);

    void onLoad(TrackDeckEvents::Load* event);
    void onUnLoad(TrackDeckEvents::UnLoad* event);
    void onJump(StackEvents::Jump* event);
    void onActiveSliceLoopChangedEvent(SlicerEvents::ActiveSliceLoopChanged* event);
    void onDeactivate(SlicerEvents::Deactivate* event);
    void keyLockActive(TimeStretchingEvents::KeyLockActive* event);
    void requestSwitchToTempoSync(SyncEvents::RequestSwitchToTempoSync* event);
    void onRequestDisableSyncLead(SyncEvents::RequestDisableSyncLead* event);
    void requestPhaseReset(SyncEvents::RequestPhaseReset* event);
    void resetPhaseOnPostAudioSync(SyncEvents::ResetSyncLeadPhase* event);
    void transportRunningChanged(SyncEvents::TransportRunningChanged* event);
    template<class F> void forEachHandler(F&& f);

    dazuzaSync::SyncableDeck& m_syncableDeck;
    vyx::refptr<StateMap> m_stateMap;
    TrackDeckControlInjection* m_control;
    vyx::refptr<PositionModifierStack> m_stack;
    std::shared_ptr<BeatAudioReaderBase> m_reader;
    std::unique_ptr<DirectAccessSource> m_source;
    EDeck m_deckIndex;
    vyx::refptr<Property> m_samplePositionProperty;
    vyx::refptr<Property> m_midiSamplePositionProperty;
    // The rings' 20-byte records, resolved on the idle thread once the deck control has given
    // the properties their ring (a ring state is never replaced): the audio thread touches no
    // translator.
    std::atomic<const char*> m_samplePositionBuffer { nullptr };
    std::atomic<const char*> m_midiSamplePositionBuffer { nullptr };
    vyx::weakptr<QuorinTimer> m_timer;
    vyx::refptr<ITrackData> m_trackData;
    vyx::refptr<DeckSyncControlInjection> m_deckSyncControl;
    std::atomic<bool> m_anyOtherSyncedDeckPlaying { false };
    vyx::refptr<ScratchControlAudioInterface> m_scratchInterface;
    SamplePositionRecord m_lastRecord;
    float m_frame[8] = {};
    std::atomic<bool> m_samplePositionChanged { true };
    bool m_positionDiscontinuity = false;
    int m_timeStretchMode = 0;
    FilterFirstOrder m_dcFilter { 10.0f, FilterFirstOrder::kMaxChannels, 44100.0f };
    std::atomic<int> m_scratchStartPending { 0 };
    std::atomic<int> m_scratchStopPending { 0 };
    bool m_phaseResetPending = false;
    bool m_inAudio = false;
    bool m_inSync = false;
    std::atomic<double> m_beatInfo[4] = {};
    bool m_sliceLoopActive = false;
    unsigned m_numberOfDecks;
    uint8_t m_specialBufferCount = 31;
    int m_thirtySecondsToQuantizeTo = 8;
    double m_fudgeQuantizationDivider = 2.0;
    // The mute guard: a reader fades in when the position starts moving and out when it stops.
    double m_muteGuardLast = 0.0;
    bool m_muteGuardMoving = false;
    std::atomic<double> m_tempo { 120.0 };
    std::atomic<bool> m_playing { false };
    std::atomic<double> m_currentBeat { 0.0 };
};
