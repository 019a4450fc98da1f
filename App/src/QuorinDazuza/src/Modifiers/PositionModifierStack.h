#pragma once

#include "Modifiers/BeatAudioReader.h"
#include "Modifiers/BeatQuantizer.h"
#include "Modifiers/Events.h"
#include "Modifiers/PositionModifierBase.h"
#include "Modifiers/PreBufferRequests.h"

#include <vyx/refcounted.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class JumpModifier;
class MuteFadeOutModifier;
class PlaybackModifier;
class BasicSlipModeModifier;
class LoopModifier;
class LoopRollModifier;
class SyncModifier;
class InstantDoubleModifier;
class TimeStretchingModifier;
class OtherStackListener;
class RampDownModifier;
class BeatGridModifier;
class CueModifier;
class QuickCueModifier;
class ScratchModifier;
class SeekModifier;
class SlicerModifier;
class MuteGuard;
class PlayStateGuard;

// A deck's play position in beats, advanced or moved once per output frame by its modifiers in
// slot order. The beat audio reader turns the beat into audio; the stack never handles frames.
// Slots whose modifiers are not part of this build stay empty and are skipped by the walk.
class PositionModifierStack : public virtual vyx::refcounted
{
public:
    static constexpr int kSlotCount = 16;
    enum Slot
    {
        MuteFadeOutSlot = 0,
        BeatGridSlot = 1,
        JumpSlot = 2,
        PlaybackSlot = 3,
        SlipModeSlot = 4,
        QuickCueSlot = 5,
        SlicerSlot = 6,
        LoopRollSlot = 7,
        LoopSlot = 8,
        CueSlot = 9,
        SyncSlot = 10,
        ScratchSlot = 11,
        SeekSlot = 12,
        TimeStretchingSlot = 13,
        RampDownSlot = 14,
        InstantDoubleSlot = 15,
    };

    // Not on the audio thread (allocates).
    PositionModifierStack(int deckIndex, unsigned numberOfDecks, bool advancedSlipMode, double rollQuantizeBeat);
    ~PositionModifierStack() override;

    // Audio thread.
    void preAudioUpdate();
    double processStackReturnBeat()
    {
        (this->*m_updateRoutine)();
        passBeatToMuteGuard();
        m_idleSideBeat.store(m_beat, std::memory_order_relaxed);
        return m_beat;
    }
    void updateBeatPosition();
    void updateBeatPositionStopped() { }
    void jump(double distance, PositionModifierBase* source);
    void jumpEvent(double distance, PositionModifierBase* source);
    void setBeat(double beat) { m_beat = limitToValidBeatPosition(beat); }
    double limitToValidBeatPosition(double beat) const
    {
        if (beat > m_lastValidBeat)
            return m_lastValidBeat;
        return beat > m_firstValidBeat ? beat : m_firstValidBeat;
    }
    bool isValidBeat(double beat) const { return limitToValidBeatPosition(beat) == beat; }
    void calculateBeatBoundaries();
    void setBeatGrid(vyx::refptr<BeatGrid> grid);
    // The grid the stack held before; the caller releases it off the audio thread.
    vyx::refptr<BeatGrid> exchangeBeatGrid(vyx::refptr<BeatGrid> grid);
    void setBeatAudioReader(std::shared_ptr<BeatAudioReaderBase> reader);
    void setSampleRate(double rate);
    void reset();
    double beatToSyncTo() const;
    void onStart(StackEvents::Start* event);
    void onStop(StackEvents::Stop* event);

    // Any thread: queued for the audio thread's next period (see PreBufferRequests).
    void requestPreBuffer(double beat, ElastiqueUtils::PreBufferPurpose purpose)
    {
        m_preBufferRequests.request(beat, purpose);
    }

    double beat() const { return m_beat; }
    // Audio thread: where the track would be without the current slip excursion.
    double slipModeBeat() const;
    bool isSlipModeActive() const;
    bool isAtEnd() const { return m_atEnd.load(std::memory_order_relaxed); }
    void resetIsAtEnd() { m_atEnd.store(false, std::memory_order_relaxed); }
    // Any thread: the beat of the last frame (may be one frame old).
    double idleSideBeat() const { return m_idleSideBeat.load(std::memory_order_relaxed); }
    double sampleRate() const { return m_sampleRate; }
    // Any thread: the reader the audio thread last installed (see m_idleSideReader).
    BeatAudioReaderBase* idleSideReader() const { return m_idleSideReader.load(std::memory_order_acquire); }
    // Audio thread only; other threads read the reader through idleSideReader().
    const std::shared_ptr<BeatAudioReaderBase>& beatAudioReader() const { return m_reader; }
    const vyx::refptr<BeatGrid>& beatGrid() const { return m_beatGrid; }
    const vyx::refptr<BeatGrid>& placeholderBeatGrid() const { return m_placeholderBeatGrid; }
    EventManager& eventManager() { return m_eventManager; }
    int deckIndex() const { return m_deckIndex; }
    double firstValidBeat() const { return m_firstValidBeat; }
    double lastValidBeat() const { return m_lastValidBeat; }

    PositionModifierBase* modifier(int slot) const { return m_modifiers[static_cast<std::size_t>(slot)]; }
    PlaybackModifier* playbackModifier() const { return m_playbackModifier; }
    BasicSlipModeModifier* slipModeModifier() const { return m_slipModeModifier; }
    LoopModifier* loopModifier() const { return m_loopModifier; }
    LoopRollModifier* loopRollModifier() const { return m_loopRollModifier; }
    SyncModifier* syncModifier() const { return m_syncModifier; }
    BeatQuantizer& beatQuantizer() { return m_beatQuantizer; }
    const BeatQuantizer& beatQuantizer() const { return m_beatQuantizer; }
    JumpModifier* jumpModifier() const { return m_jumpModifier; }
    TimeStretchingModifier* timeStretchingModifier() const { return m_timeStretchingModifier; }
    RampDownModifier* rampDownModifier() const { return m_rampDownModifier; }
    BeatGridModifier* beatGridModifier() const { return m_beatGridModifier; }
    CueModifier* cueModifier() const { return m_cueModifier; }
    QuickCueModifier* quickCueModifier() const { return m_quickCueModifier; }
    ScratchModifier* scratchModifier() const { return m_scratchModifier; }
    SeekModifier* seekModifier() const { return m_seekModifier; }
    SlicerModifier* slicerModifier() const { return m_slicerModifier; }
    MuteGuard& muteGuard() const { return *m_muteGuard; }
    PlayStateGuard& playStateGuard() const { return *m_playStateGuard; }

    // Idle thread.
    void idle();
    void checkAndUpdateIsAtEnd();
    void sendPositionIfNeeded();
    void registerToOtherStack(EventManager& other);
    void unregisterFromOtherStack(EventManager& other);

private:
    using UpdateRoutine = void (PositionModifierStack::*)();
    void modifierJumpCalls(double distance, PositionModifierBase* source);
    void publishReader();
    void passBeatToMuteGuard();

    vyx::refptr<BeatGrid> m_placeholderBeatGrid;
    vyx::refptr<BeatGrid> m_beatGrid;
    EventManager m_eventManager;
    UpdateRoutine m_updateRoutine = &PositionModifierStack::updateBeatPositionStopped;
    std::array<PositionModifierBase*, kSlotCount> m_modifiers {};
    // The filled slots in slot order: the per-frame walk has no gaps to test.
    std::array<PositionModifierBase*, kSlotCount> m_walk {};
    std::size_t m_walkLength = 0;
    std::vector<OtherStackListener*> m_otherStackListeners;
    double m_beat = 0.0;
    double m_lastSentBeat = 0.0;
    double m_sampleRate = 0.0;
    std::shared_ptr<BeatAudioReaderBase> m_reader;
    // Written by the audio thread whenever it replaces the reader; the idle side reads the reader
    // through it. A replaced reader travels back in the load or unload event and is freed on the
    // idle thread after this pointer was moved on, so the idle side never sees a freed reader.
    std::atomic<BeatAudioReaderBase*> m_idleSideReader { nullptr };
    MuteFadeOutModifier* m_muteFadeOutModifier = nullptr;
    JumpModifier* m_jumpModifier = nullptr;
    PlaybackModifier* m_playbackModifier = nullptr;
    BasicSlipModeModifier* m_slipModeModifier = nullptr;
    LoopModifier* m_loopModifier = nullptr;
    LoopRollModifier* m_loopRollModifier = nullptr;
    SyncModifier* m_syncModifier = nullptr;
    TimeStretchingModifier* m_timeStretchingModifier = nullptr;
    InstantDoubleModifier* m_instantDoubleModifier = nullptr;
    RampDownModifier* m_rampDownModifier = nullptr;
    BeatGridModifier* m_beatGridModifier = nullptr;
    CueModifier* m_cueModifier = nullptr;
    QuickCueModifier* m_quickCueModifier = nullptr;
    ScratchModifier* m_scratchModifier = nullptr;
    SeekModifier* m_seekModifier = nullptr;
    SlicerModifier* m_slicerModifier = nullptr;
    MuteGuard* m_muteGuard = nullptr;
    PlayStateGuard* m_playStateGuard = nullptr;
    std::atomic<bool> m_atEnd { false };
    std::atomic<double> m_idleSideBeat { 0.0 };
    std::atomic<bool> m_trackGridInUse { false };
    bool m_slipAtEnd = false;
    double m_firstValidBeat = 0.0;
    double m_lastValidBeat = 0.0;
    int m_deckIndex;
    PreBufferRequests m_preBufferRequests;
    BeatQuantizer m_beatQuantizer;
};
