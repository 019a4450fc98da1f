#include "Modifiers/SyncModifier.h"

#include "Modifiers/LoopModifier.h"
#include "Modifiers/PlaybackModifier.h"
#include "Modifiers/PositionModifierStack.h"
#include "Modifiers/SlipModeModifier.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kLoopType = PositionModifierStack::LoopSlot;
constexpr int kInstantDoubleType = PositionModifierStack::InstantDoubleSlot;
constexpr double kWholeMultiple = 1e-12;
} // namespace

SyncModifier::SyncModifier(PositionModifierStack* stack, unsigned numberOfDecks)
    : PositionModifierBase(stack, kType)
    , OtherStackListener(stack->eventManager(), numberOfDecks)
    , m_syncInfo(std::make_shared<vyx::SyncInfo>())
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &SyncModifier::syncModeOnActivationChanged, false);
    m.registerListener(this, &SyncModifier::syncAsLead, false);
    m.registerListener(this, &SyncModifier::canHaveSyncFollowers, false);
    m.registerListener(this, &SyncModifier::globalTempoLock, false);
    m.registerListener(this, &SyncModifier::syncAsFollower, false);
    m.registerListener(this, &SyncModifier::updateSyncInfo, false);
    m.registerListener(this, &SyncModifier::resetPhaseTo, false);
    m.registerListener(this, &SyncModifier::requestSyncLeadInfo, false);
    m.registerListener(this, &SyncModifier::loopChanged, false);
    m.registerListener(this, &SyncModifier::slipModeInActionChanged, false);
    m.registerListener(this, &SyncModifier::play, false);
    m.registerListener(this, &SyncModifier::stop, false);
    m.registerListener(this, &SyncModifier::directionChange, false);
    m.registerListener(this, &SyncModifier::stopImmediately, false);
    m.registerListener(this, &SyncModifier::beatGridUpdated, false);
    m.registerListener(this, &SyncModifier::originalTempoChanged, false);
    m.registerListener(this, &SyncModifier::anyOtherSyncedDeckPlaying, false);
    m.registerListener(this, &SyncModifier::scratchStart, false);
    m.registerListener(this, &SyncModifier::scratchStop, false);
    m.registerListener(this, &SyncModifier::nudgeStart, false);
    m.registerListener(this, &SyncModifier::nudgeStop, false);
    m.registerListener(this, &SyncModifier::anyOtherDeviceSyncedAndPlayingChanged, false);
    m.registerListener(this, &SyncModifier::leadDeckPlaying, false);
    m.registerListener(this, &SyncModifier::slipModePause, false);
    m.registerListener(this, &SyncModifier::cueStateChanged, false);
    m.registerListener(this, &SyncModifier::slipModeLoopJump, false);
    m.registerListener(this, &SyncModifier::tempoSyncAccepted, false);
    m.registerListener(this, &SyncModifier::tempoSyncDiscarded, false);
    m.registerListener(this, &SyncModifier::deckIsSynced, false);
    m.registerListener(this, &SyncModifier::phaseResetToNextPlaybackPosition, false);
}

SyncModifier::~SyncModifier()
{
    EventManager& m = m_stack->eventManager();
    m.unregisterListener(this, &SyncModifier::syncModeOnActivationChanged, false);
    m.unregisterListener(this, &SyncModifier::syncAsLead, false);
    m.unregisterListener(this, &SyncModifier::canHaveSyncFollowers, false);
    m.unregisterListener(this, &SyncModifier::globalTempoLock, false);
    m.unregisterListener(this, &SyncModifier::syncAsFollower, false);
    m.unregisterListener(this, &SyncModifier::updateSyncInfo, false);
    m.unregisterListener(this, &SyncModifier::resetPhaseTo, false);
    m.unregisterListener(this, &SyncModifier::requestSyncLeadInfo, false);
    m.unregisterListener(this, &SyncModifier::loopChanged, false);
    m.unregisterListener(this, &SyncModifier::slipModeInActionChanged, false);
    m.unregisterListener(this, &SyncModifier::play, false);
    m.unregisterListener(this, &SyncModifier::stop, false);
    m.unregisterListener(this, &SyncModifier::directionChange, false);
    m.unregisterListener(this, &SyncModifier::stopImmediately, false);
    m.unregisterListener(this, &SyncModifier::beatGridUpdated, false);
    m.unregisterListener(this, &SyncModifier::originalTempoChanged, false);
    m.unregisterListener(this, &SyncModifier::anyOtherSyncedDeckPlaying, false);
    m.unregisterListener(this, &SyncModifier::scratchStart, false);
    m.unregisterListener(this, &SyncModifier::scratchStop, false);
    m.unregisterListener(this, &SyncModifier::nudgeStart, false);
    m.unregisterListener(this, &SyncModifier::nudgeStop, false);
    m.unregisterListener(this, &SyncModifier::anyOtherDeviceSyncedAndPlayingChanged, false);
    m.unregisterListener(this, &SyncModifier::leadDeckPlaying, false);
    m.unregisterListener(this, &SyncModifier::slipModePause, false);
    m.unregisterListener(this, &SyncModifier::cueStateChanged, false);
    m.unregisterListener(this, &SyncModifier::slipModeLoopJump, false);
    m.unregisterListener(this, &SyncModifier::tempoSyncAccepted, false);
    m.unregisterListener(this, &SyncModifier::tempoSyncDiscarded, false);
    m.unregisterListener(this, &SyncModifier::deckIsSynced, false);
    m.unregisterListener(this, &SyncModifier::phaseResetToNextPlaybackPosition, false);
}

void SyncModifier::registerAudioCallbackToOtherStacks(EventManager& other)
{
    other.registerListener(this, &SyncModifier::beatGridUpdated, false);
}

void SyncModifier::unregisterAudioCallbackToOtherStacks(EventManager& other)
{
    other.unregisterListener(this, &SyncModifier::beatGridUpdated, false);
}

void SyncModifier::reset()
{
    m_wasPlaying = m_playing = m_lastSyncWasTempoSync = m_lastSyncWasLeaderInGroup = false;
    m_slipModeInAction = m_anyOtherDeckSyncedAndPlaying = m_loopAffectsSync = false;
    m_scratching = m_nudging = m_tempoSyncFromBeatGridUpdating = m_jumpBreaksSyncQuantization = false;
    m_slipModePause = m_cueing = m_transportRunning = m_tempoSyncRequested = false;
    m_syncModeOnActivation = kNotSynced;
    m_playDirection = vyxDj::Forward;
    m_speedCorrectionFactor = m_lastTempoCorrectionFactor = 1.0;
}

double SyncModifier::quantizationOfMode(vyx::SyncDefinitions::Mode mode)
{
    switch (mode) {
    case vyx::SyncDefinitions::BarSync:
        return 4.0;
    case vyx::SyncDefinitions::BeatSync:
        return 1.0;
    default:
        return 0.0;
    }
}

double SyncModifier::currentBeat() const
{
    return m_stack->beat();
}

double SyncModifier::tempoToSyncTo() const
{
    return m_stack->playbackModifier()->tempo();
}

double SyncModifier::beatToSyncTo() const
{
    const BasicSlipModeModifier* slip = m_stack->slipModeModifier();
    const double b = slip->inSlipModeAction() ? slip->slipModePosition() : m_stack->beat();
    if (m_playDirection != vyxDj::Reverse)
        return b;
    // In reverse the group sees the beat mirrored inside its bar.
    const double r = std::fmod(b, 4.0);
    return b - r + (4.0 - r);
}

bool SyncModifier::justSwitchedToBeatOrBarSync(const SyncEvents::SyncAsFollower& event) const
{
    const vyx::SyncDefinitions::Mode mode = event.SyncModeAspect::value;
    return (mode == vyx::SyncDefinitions::BarSync || mode == vyx::SyncDefinitions::BeatSync)
        && (m_lastSyncWasTempoSync || m_lastSyncWasLeaderInGroup);
}

bool SyncModifier::jumpDistanceFitsSyncQuantization(double distance) const
{
    return m_syncQuantization == 0.0 || std::fmod(std::fabs(distance), m_syncQuantization) <= kWholeMultiple;
}

void SyncModifier::updateTempoInSyncInfo()
{
    m_syncInfo->setBeatsPerMinute(tempoToSyncTo());
}

void SyncModifier::updateBeatInSyncInfo()
{
    // The record refuses (and throws on) a beat that is not a finite number.
    const double beat = beatToSyncTo();
    if (std::isfinite(beat))
        m_syncInfo->setCurrentBeat(beat);
}

bool SyncModifier::loopRegionAffectsContinuousFollowerPlayback(const vyxDj::LoopRegion& loop, double x) const
{
    if (!loop.active())
        return false;
    const double ahead = loop.start() - x;
    const bool near = (ahead >= 0.0 && ahead <= 4.0)
        || (loop.startSet() && loop.endSet() && vyxDj::LoopUtils::beatInLoop(x, loop, m_playDirection));
    return near && (m_syncQuantization <= 0.0 || !loop.lengthIsMultipleOf(m_syncQuantization));
}

void SyncModifier::updateLoopStatus()
{
    m_loopAffectsSync
        = loopRegionAffectsContinuousFollowerPlayback(m_stack->loopModifier()->currentLoopRegion(), m_stack->beat());
}

void SyncModifier::updateSyncQuantization(vyx::SyncDefinitions::Mode mode)
{
    const double quantization = quantizationOfMode(mode);
    if (quantization == m_syncQuantization)
        return;
    m_syncQuantization = quantization;
    updateLoopStatus();
}

void SyncModifier::syncModeOnActivationChanged(SyncEvents::SyncModeOnActivationChanged* event)
{
    m_syncModeOnActivation = event->value;
}

void SyncModifier::canHaveSyncFollowers(SyncEvents::CanHaveSyncFollowers* event)
{
    m_syncLeader = event->value;
}

void SyncModifier::syncAsLead(SyncEvents::SyncAsLead*)
{
    m_speedCorrectionFactor = 1.0;
    if (m_lastTempoCorrectionFactor != 1.0) {
        m_lastTempoCorrectionFactor = 1.0;
        send(PlaybackEvents::TempoCorrection(1.0));
    }
    updateSyncQuantization(m_syncModeOnActivation);
    m_wasPlaying = m_playing;
    m_lastSyncWasTempoSync = false;
    m_lastSyncWasLeaderInGroup = true;
    if (m_tempoSyncFromBeatGridUpdating) {
        m_tempoSyncFromBeatGridUpdating = false;
        updateTemporaryTempoSync();
    }
}

void SyncModifier::syncAsFollower(SyncEvents::SyncAsFollower* event)
{
    m_speedCorrectionFactor = 1.0;
    if (!m_playing && !m_slipModePause) {
        m_wasPlaying = false;
        return;
    }
    const vyx::SyncDefinitions::Mode mode = event->SyncModeAspect::value;
    updateSyncQuantization(mode);
    const bool beatOrBar = mode == vyx::SyncDefinitions::BarSync || mode == vyx::SyncDefinitions::BeatSync;
    if (beatOrBar && (m_lastSyncWasTempoSync || m_lastSyncWasLeaderInGroup) && m_tempoSyncFromBeatGridUpdating) {
        m_tempoSyncFromBeatGridUpdating = false;
        updateTemporaryTempoSync();
    }
    const std::shared_ptr<vyx::SyncInfo>& lead = event->SyncInfoAspect::value;
    if (lead) {
        if (mode > vyx::SyncDefinitions::BeatSync || m_playDirection == vyxDj::Reverse) {
            tempoSync(*lead);
            m_lastSyncWasTempoSync = true;
        } else {
            // The flags tested here are those of the previous pass: the first pass after tempo
            // sync, or after leading while playing, matches the tempo only.
            if (!m_tempoSyncRequested && !m_syncLeader && m_leadDeckPlaying) {
                tempoSync(*lead);
                if (!m_lastSyncWasTempoSync && (!m_lastSyncWasLeaderInGroup || !m_wasPlaying))
                    beatOrBarSync(*lead, event->NumSamplesAspect::value);
            }
            m_lastSyncWasTempoSync = false;
        }
    }
    updateBeatInSyncInfo();
    updateTempoInSyncInfo();
    m_wasPlaying = m_playing;
    m_lastSyncWasLeaderInGroup = false;
    if (m_speedCorrectionFactor != m_lastTempoCorrectionFactor) {
        m_lastTempoCorrectionFactor = m_speedCorrectionFactor;
        send(PlaybackEvents::TempoCorrection(m_speedCorrectionFactor));
    }
}

void SyncModifier::tempoSync(const vyx::SyncInfo& lead)
{
    const double leadTempo = lead.getBeatsPerMinute();
    if (!std::isfinite(leadTempo) || vyxDj::fuzzyEqual5(tempoToSyncTo(), leadTempo))
        return;
    send(PlaybackEvents::PlaybackTempoChange(leadTempo, m_originalTempo));
    m_syncInfo->setBeatsPerMinute(leadTempo);
}

void SyncModifier::beatOrBarSync(const vyx::SyncInfo& lead, unsigned periodFrames)
{
    const double q = m_syncQuantization;
    if (m_scratching || q == 0.0)
        return;
    const double own = beatToSyncTo();
    const double leadBeat = lead.getCurrentBeat();
    if (!std::isfinite(own) || !std::isfinite(leadBeat))
        return;
    double whole = 0.0;
    double d = q * std::modf(leadBeat / q, &whole) - q * std::modf(own / q, &whole);
    if (d > q / 2.0)
        d -= q;
    else if (d < -q / 2.0)
        d += q;
    if (std::fabs(d) <= kMinDistanceForTempoCorrection)
        return;
    if (m_slipModeInAction) {
        send(SlipModeEvents::OffsetSlipModePosition(d));
        return;
    }
    if (m_wasPlaying && std::fabs(d) <= kMaxDistanceForTempoCorrection)
        speedCorrection(own, d, periodFrames);
    else
        m_stack->jump(d, this);
}

void SyncModifier::speedCorrection(double beat, double distance, unsigned periodFrames)
{
    // A period of no frames gives no window to correct in.
    if (periodFrames == 0)
        return;
    const double n = periodFrames;
    const double periods = std::trunc(m_stack->sampleRate() * kCorrectionWindowSeconds / n) + 1.0;
    const double window = periods * n;
    const BeatAnchorCollection& anchors = m_stack->beatGrid()->getBeatAnchorCollection();
    const double delta = BeatDomainResolver::positionInBeatsToPositionInSamples(anchors, beat + distance)
        - BeatDomainResolver::positionInBeatsToPositionInSamples(anchors, beat);
    const double factor = (delta + window) / window;
    if (!std::isfinite(factor))
        return;
    m_speedCorrectionFactor = std::clamp(factor, 1.0 - kTempoCorrectionFactor, 1.0 + kTempoCorrectionFactor);
}

void SyncModifier::resetPhaseTo(SyncEvents::ResetPhaseTo* event)
{
    if (std::isfinite(event->value))
        m_syncInfo->setCurrentBeat(event->value);
}

void SyncModifier::requestSyncLeadInfo(SyncEvents::RequestSyncLeadInfo* event)
{
    const double tempo = tempoToSyncTo();
    m_syncInfo->setBeatsPerMinute(tempo);
    const std::shared_ptr<vyx::SyncInfo>& requester = event->SyncInfoAspect::value;
    if (requester)
        requester->setBeatsPerMinute(tempo);
    double beat = beatToSyncTo();
    if (!std::isfinite(beat))
        return;
    m_syncInfo->setCurrentBeat(beat);
    const auto& reader = m_stack->beatAudioReader();
    const bool atEnd = reader && reader->isBeatAtEnd(beat);
    if (requester && !atEnd && !event->SyncLeadPhaseStoppedAspect::value)
        requester->setCurrentBeat(m_syncInfo->getCurrentBeat());
}

void SyncModifier::loopChanged(LoopEvents::LoopChanged* event)
{
    m_loopAffectsSync = loopRegionAffectsContinuousFollowerPlayback(event->loop, m_stack->beat());
    updateTemporaryTempoSync();
}

void SyncModifier::updateTransport()
{
    const bool running = m_cueing || m_playing || m_slipModePause;
    if (running == m_transportRunning)
        return;
    m_transportRunning = running;
    send(SyncEvents::TransportRunningChanged(running));
}

void SyncModifier::play(PlaybackEvents::Play*)
{
    if (m_playing)
        return;
    m_playing = true;
    updateTransport();
}

void SyncModifier::stop(PlaybackEvents::Stop*)
{
    m_playing = false;
    updateTransport();
}

void SyncModifier::stopImmediately(PlaybackEvents::StopImmediately*)
{
    m_playing = false;
    updateTransport();
}

void SyncModifier::slipModePause(SlipModeEvents::SlipModePause* event)
{
    m_slipModePause = event->value;
    updateTransport();
}

void SyncModifier::cueStateChanged(CueEvents::StateChanged* event)
{
    m_cueing = event->value;
    updateTransport();
}

void SyncModifier::directionChange(PlaybackEvents::DirectionChange* event)
{
    if (event->bleep)
        return;
    m_playDirection = event->direction;
    updateTemporaryTempoSync();
}

void SyncModifier::requestSwitchToTempoSyncIfNeeded()
{
    if (!m_syncLeader && (m_lastSyncWasLeaderInGroup || m_lastSyncWasTempoSync))
        return;
    m_tempoSyncRequested = true;
    send(SyncEvents::RequestSwitchToTempoSync());
}

void SyncModifier::gatedRequest()
{
    if (!m_tempoSyncFromBeatGridUpdating)
        requestSwitchToTempoSyncIfNeeded();
}

void SyncModifier::phaseResetToNextPlaybackPosition(SyncEvents::PhaseResetToNextPlaybackPosition*)
{
    if (!m_stack->beatAudioReader())
        return;
    const double beat = beatToSyncTo() + m_stack->playbackModifier()->beatIncrement();
    if (std::isfinite(beat))
        send(SyncEvents::RequestPhaseReset(beat));
}

void SyncModifier::updateTemporaryTempoSync()
{
    if (m_playDirection == vyxDj::Reverse) {
        gatedRequest();
    } else if (!m_transportRunning) {
        if (m_syncLeader && m_globalTempoLocked)
            phaseResetToNextPlaybackPosition();
    } else if (m_lastSyncWasLeaderInGroup && !m_anyOtherDeckSyncedAndPlaying) {
        gatedRequest();
    } else if (m_nudging || (m_scratching && !m_slipModeInAction)) {
        gatedRequest();
    } else if (m_tempoSyncFromBeatGridUpdating) {
        return;
    } else if (m_loopAffectsSync || m_jumpBreaksSyncQuantization) {
        requestSwitchToTempoSyncIfNeeded();
    } else if (m_syncLeader && m_globalTempoLocked) {
        phaseResetToNextPlaybackPosition();
    }
}

void SyncModifier::disableTempoSyncFromBeatGridUpdating()
{
    if (!m_tempoSyncFromBeatGridUpdating)
        return;
    m_tempoSyncFromBeatGridUpdating = false;
    updateTemporaryTempoSync();
}

void SyncModifier::resetSyncLeadPhase()
{
    send(SyncEvents::ResetSyncLeadPhase());
}

void SyncModifier::jump(double distance, int source)
{
    if (!m_playing || m_slipModeInAction)
        return;
    bool resetLeadPhase = false;
    if (source == kLoopType) {
        // The stack's beat already is the target, so the test point lies one distance beyond it.
        m_loopAffectsSync = loopRegionAffectsContinuousFollowerPlayback(
            m_stack->loopModifier()->currentLoopRegion(), m_stack->beat() + distance);
        if (m_loopAffectsSync && !m_lastSyncWasTempoSync) {
            if (isAnyOtherDeckOrDeviceSyncedAndPlaying())
                requestSwitchToTempoSyncIfNeeded();
            else
                resetLeadPhase = true;
        }
    }
    const bool check = source != kInstantDoubleType;
    if (std::fmod(std::fabs(distance), 4.0) <= kWholeMultiple) {
        if (check)
            updateTemporaryTempoSync();
    } else if (source == kType) {
        updateTemporaryTempoSync();
    } else if (resetLeadPhase || (!m_lastSyncWasTempoSync && m_syncLeader && !isAnyOtherDeckOrDeviceSyncedAndPlaying())) {
        resetSyncLeadPhase();
        if (check)
            updateTemporaryTempoSync();
    } else {
        m_jumpBreaksSyncQuantization = !jumpDistanceFitsSyncQuantization(distance);
        if (check)
            updateTemporaryTempoSync();
    }
    m_jumpBreaksSyncQuantization = false;
}

void SyncModifier::slipModeLoopJump(SlipModeEvents::LoopJumpEvent* event)
{
    if (jumpDistanceFitsSyncQuantization(event->distance))
        return;
    if (!m_lastSyncWasTempoSync && m_syncLeader) {
        resetSyncLeadPhase();
        return;
    }
    m_jumpBreaksSyncQuantization = true;
    updateTemporaryTempoSync();
    m_jumpBreaksSyncQuantization = false;
}

void SyncModifier::anyOtherSyncedDeckPlaying(SyncEvents::AnyOtherSyncedDeckPlaying* event)
{
    const bool value = event->value;
    if (value == m_anyOtherDeckSyncedAndPlaying)
        return;
    m_anyOtherDeckSyncedAndPlaying = value;
    if (value) {
        updateTemporaryTempoSync();
        return;
    }
    if (!m_globalTempoLocked)
        phaseResetToNextPlaybackPosition();
    if (m_anyOtherDeviceSyncedAndPlaying)
        updateTemporaryTempoSync();
}

void SyncModifier::anyOtherDeviceSyncedAndPlayingChanged(SyncEvents::AnyOtherDeviceSyncedAndPlayingChanged* event)
{
    if (event->value == m_anyOtherDeviceSyncedAndPlaying)
        return;
    m_anyOtherDeviceSyncedAndPlaying = event->value;
    if (m_anyOtherDeviceSyncedAndPlaying || m_anyOtherDeckSyncedAndPlaying)
        updateTemporaryTempoSync();
}

void SyncModifier::scratchStart(ScratchEvents::Start*)
{
    m_scratching = true;
    if (!m_stack->isSlipModeActive())
        requestSwitchToTempoSyncIfNeeded();
}

void SyncModifier::scratchStop(ScratchEvents::Stop*)
{
    m_scratching = false;
    if (m_playing && m_syncLeader && m_deckSyncMode != vyx::SyncDefinitions::TempoSync)
        resetSyncLeadPhase();
    updateTemporaryTempoSync();
}

void SyncModifier::nudgeStart(NudgeEvents::Start*)
{
    m_nudging = true;
    updateTemporaryTempoSync();
    if ((m_lastSyncWasLeaderInGroup && m_syncLeader)
        || (!m_lastSyncWasLeaderInGroup && !m_syncLeader && !m_lastSyncWasTempoSync)) {
        m_tempoSyncRequested = true;
        send(SyncEvents::RequestSwitchToTempoSync());
    }
}

void SyncModifier::beatGridUpdated(BeatGridEvents::BeatGridUpdated* event)
{
    const bool edited = event->options & BeatGridEvents::OptionsAspect::Edited;
    if (isLocalStack(*event)) {
        if (!edited)
            return;
    } else if (!isListeningToOtherStack(*event) || (event->options & BeatGridEvents::OptionsAspect::FromTrackLoad)
        || !edited) {
        return;
    }
    m_tempoSyncFromBeatGridUpdating = true;
    updateTemporaryTempoSync();
}
