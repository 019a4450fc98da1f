#pragma once

#include "Modifiers/Events.h"
#include "Modifiers/OtherStackListener.h"
#include "Modifiers/PositionModifierBase.h"

#include <memory>
#include <optional>

// Slot 10: the deck's half of beat sync. Once per period the sync group tells the deck whether it
// leads or follows; a follower matches the lead's tempo and keeps its beat or bar phase by a short
// speed correction or a jump, and the modifier decides when the deck must fall back to tempo sync
// for a while. It never moves the position per frame. Audio thread only.
class SyncModifier : public PositionModifierBase, public OtherStackListener
{
public:
    static constexpr int kType = 10;
    static constexpr double kMinDistanceForTempoCorrection = 0.0002; // beats
    static constexpr double kMaxDistanceForTempoCorrection = 0.5;    // beats
    static constexpr double kTempoCorrectionFactor = 0.2;
    static constexpr double kCorrectionWindowSeconds = 0.1;
    static constexpr vyx::SyncDefinitions::Mode kNotSynced = static_cast<vyx::SyncDefinitions::Mode>(3);

    SyncModifier(PositionModifierStack* stack, unsigned numberOfDecks);
    ~SyncModifier() override;

    void process(const double&) override { }
    void reset() override;
    // Called by the stack after every jump, once its beat holds the target.
    virtual void jump(double distance, int source);
    void registerAudioCallbackToOtherStacks(EventManager& other) override;
    void unregisterAudioCallbackToOtherStacks(EventManager& other) override;

    double beatToSyncTo() const;
    double currentBeat() const;
    double tempoToSyncTo() const;
    bool isSyncLeader() const { return m_syncLeader; }
    bool isSyncFollower() const { return !m_syncLeader; }
    bool isSynced() const { return m_deckSyncMode.has_value(); }
    bool isTempoSynced() const { return m_deckSyncMode == vyx::SyncDefinitions::TempoSync; }
    bool wasPlaying() const { return m_wasPlaying; }
    bool lastSyncWasTempoSync() const { return m_lastSyncWasTempoSync; }
    bool lastSyncWasLeaderInGroup() const { return m_lastSyncWasLeaderInGroup; }
    bool lastSyncWasBeatSyncedAsFollower() const
    {
        return !m_syncLeader && !m_lastSyncWasLeaderInGroup && !m_lastSyncWasTempoSync;
    }
    bool isAnyOtherDeckOrDeviceSyncedAndPlaying() const
    {
        return m_anyOtherDeckSyncedAndPlaying || m_anyOtherDeviceSyncedAndPlaying;
    }
    bool syncLeadPhaseResetNeeded() const
    {
        return (m_lastSyncWasLeaderInGroup && !m_anyOtherDeckSyncedAndPlaying) || (m_nudging && m_syncLeader);
    }
    bool justSwitchedToBeatOrBarSync(const SyncEvents::SyncAsFollower& event) const;
    bool jumpDistanceFitsSyncQuantization(double distance) const;
    void updateTempoInSyncInfo();
    void updateBeatInSyncInfo();
    void setPhaseWasAdvancing(bool advancing) { m_wasPlaying = advancing; }
    bool loopRegionAffectsContinuousFollowerPlayback(const vyxDj::LoopRegion& loop, double beat) const;
    void updateLoopStatus();
    void disableTempoSyncFromBeatGridUpdating();
    vyxDj::PlayDirection direction() const { return m_playDirection; }
    double speedCorrectionFactor() const { return m_speedCorrectionFactor; }
    double syncQuantization() const { return m_syncQuantization; }
    bool jumpBreaksSyncQuantization() const { return m_jumpBreaksSyncQuantization; }
    bool loopAffectsSync() const { return m_loopAffectsSync; }
    bool tempoSyncRequested() const { return m_tempoSyncRequested; }
    const std::shared_ptr<vyx::SyncInfo>& syncInfo() const { return m_syncInfo; }

    void syncModeOnActivationChanged(SyncEvents::SyncModeOnActivationChanged* event);
    void syncAsLead(SyncEvents::SyncAsLead* event);
    void canHaveSyncFollowers(SyncEvents::CanHaveSyncFollowers* event);
    void globalTempoLock(SyncEvents::GlobalTempoLock* event) { m_globalTempoLocked = event->value; }
    void syncAsFollower(SyncEvents::SyncAsFollower* event);
    void updateSyncInfo(SyncEvents::UpdateSyncInfo*) { updateBeatInSyncInfo(); }
    void resetPhaseTo(SyncEvents::ResetPhaseTo* event);
    void requestSyncLeadInfo(SyncEvents::RequestSyncLeadInfo* event);
    void loopChanged(LoopEvents::LoopChanged* event);
    void slipModeInActionChanged(SlipModeEvents::InActionChanged* event) { m_slipModeInAction = event->value; }
    void play(PlaybackEvents::Play* event);
    void stop(PlaybackEvents::Stop* event);
    void directionChange(PlaybackEvents::DirectionChange* event);
    void stopImmediately(PlaybackEvents::StopImmediately* event);
    void beatGridUpdated(BeatGridEvents::BeatGridUpdated* event);
    void originalTempoChanged(BeatGridEvents::OriginalTempoChanged* event) { m_originalTempo = event->originalTempo; }
    void anyOtherSyncedDeckPlaying(SyncEvents::AnyOtherSyncedDeckPlaying* event);
    void scratchStart(ScratchEvents::Start* event);
    void scratchStop(ScratchEvents::Stop* event);
    void nudgeStart(NudgeEvents::Start* event);
    void nudgeStop(NudgeEvents::Stop*) { m_nudging = false; }
    void anyOtherDeviceSyncedAndPlayingChanged(SyncEvents::AnyOtherDeviceSyncedAndPlayingChanged* event);
    void leadDeckPlaying(SyncEvents::LeadDeckPlaying* event) { m_leadDeckPlaying = event->value; }
    void slipModePause(SlipModeEvents::SlipModePause* event);
    void cueStateChanged(CueEvents::StateChanged* event);
    void slipModeLoopJump(SlipModeEvents::LoopJumpEvent* event);
    void tempoSyncAccepted(SyncEvents::TempoSyncAccepted*) { m_tempoSyncRequested = false; }
    void tempoSyncDiscarded(SyncEvents::TempoSyncDiscarded*) { m_tempoSyncRequested = false; }
    void deckIsSynced(SyncEvents::DeckIsSynced* event) { m_deckSyncMode = event->value; }
    void phaseResetToNextPlaybackPosition(SyncEvents::PhaseResetToNextPlaybackPosition* = nullptr);

    static double quantizationOfMode(vyx::SyncDefinitions::Mode mode);

private:
    void updateSyncQuantization(vyx::SyncDefinitions::Mode mode);
    void tempoSync(const vyx::SyncInfo& lead);
    void beatOrBarSync(const vyx::SyncInfo& lead, unsigned periodFrames);
    void speedCorrection(double beat, double distance, unsigned periodFrames);
    void updateTemporaryTempoSync();
    void requestSwitchToTempoSyncIfNeeded();
    void gatedRequest();
    void updateTransport();
    void resetSyncLeadPhase();
    template<typename E> void send(E event) { m_stack->eventManager().executeEventInAudio(&event); }

    std::shared_ptr<vyx::SyncInfo> m_syncInfo;
    bool m_wasPlaying = false;
    bool m_playing = false;
    bool m_lastSyncWasTempoSync = false;
    bool m_lastSyncWasLeaderInGroup = false;
    bool m_syncLeader = false;
    bool m_globalTempoLocked = false;
    vyx::SyncDefinitions::Mode m_syncModeOnActivation = kNotSynced;
    double m_syncQuantization = 4.0;
    bool m_slipModeInAction = false;
    double m_speedCorrectionFactor = 1.0;
    double m_lastTempoCorrectionFactor = 1.0;
    double m_originalTempo = 120.0;
    bool m_anyOtherDeckSyncedAndPlaying = false;
    bool m_loopAffectsSync = false;
    bool m_scratching = false;
    bool m_nudging = false;
    bool m_tempoSyncFromBeatGridUpdating = false;
    vyxDj::PlayDirection m_playDirection = vyxDj::Forward;
    bool m_anyOtherDeviceSyncedAndPlaying = false;
    bool m_leadDeckPlaying = false;
    bool m_jumpBreaksSyncQuantization = false;
    bool m_slipModePause = false;
    bool m_cueing = false;
    bool m_transportRunning = false;
    bool m_tempoSyncRequested = false;
    std::optional<vyx::SyncDefinitions::Mode> m_deckSyncMode;
};
