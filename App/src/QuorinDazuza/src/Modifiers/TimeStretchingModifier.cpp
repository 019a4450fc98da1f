#include "Modifiers/TimeStretchingModifier.h"

#include "Modifiers/ElastiqueFader.h"
#include "Modifiers/PositionModifierStack.h"

#include <QDebug>

#include <cmath>

TimeStretchingModifier::TimeStretchingModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, kType)
    , m_observer(new PlayDirectionObserver(stack->eventManager()))
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &TimeStretchingModifier::onCreatePreBufferAt, true);
    m.registerListener(this, &TimeStretchingModifier::onOriginalTempoChanged, false);
    m.registerListener(this, &TimeStretchingModifier::onPlaybackTempoChange, false);
    m.registerListener(this, &TimeStretchingModifier::onLoopChanged, false);
    m.registerListener(this, &TimeStretchingModifier::onPlayStateChanged, false);
    m.registerListener(this, &TimeStretchingModifier::onCueStateChanged, false);
    m.registerListener(this, &TimeStretchingModifier::onScratchStart, false);
    m.registerListener(this, &TimeStretchingModifier::onScratchStop, false);
    m.registerListener(this, &TimeStretchingModifier::onKeyLockActive, false);
    m.registerListener(this, &TimeStretchingModifier::onNudge, false);
    m.registerListener(this, &TimeStretchingModifier::onTempoCorrection, false);
    m.registerListener(this, &TimeStretchingModifier::onJump, false);
    m.registerListener(this, &TimeStretchingModifier::onNudgeStop, false);
    m.registerListener(this, &TimeStretchingModifier::onPitchChanged, false);
    m.registerListener(this, &TimeStretchingModifier::onDirectionChange, false);
    m.registerListener(this, &TimeStretchingModifier::onScratchDirectionChange, false);
    m.registerListener(this, &TimeStretchingModifier::onStartMovePaused, false);
    m.registerListener(this, &TimeStretchingModifier::onStopMovePaused, false);
    m.registerListener(this, &TimeStretchingModifier::onSlipModeActiveChange, false);
}

TimeStretchingModifier::~TimeStretchingModifier()
{
    EventManager& m = m_stack->eventManager();
    m.unregisterListener(this, &TimeStretchingModifier::onCreatePreBufferAt, true);
    m.unregisterListener(this, &TimeStretchingModifier::onOriginalTempoChanged, false);
    m.unregisterListener(this, &TimeStretchingModifier::onPlaybackTempoChange, false);
    m.unregisterListener(this, &TimeStretchingModifier::onLoopChanged, false);
    m.unregisterListener(this, &TimeStretchingModifier::onPlayStateChanged, false);
    m.unregisterListener(this, &TimeStretchingModifier::onCueStateChanged, false);
    m.unregisterListener(this, &TimeStretchingModifier::onScratchStart, false);
    m.unregisterListener(this, &TimeStretchingModifier::onScratchStop, false);
    m.unregisterListener(this, &TimeStretchingModifier::onKeyLockActive, false);
    m.unregisterListener(this, &TimeStretchingModifier::onNudge, false);
    m.unregisterListener(this, &TimeStretchingModifier::onTempoCorrection, false);
    m.unregisterListener(this, &TimeStretchingModifier::onJump, false);
    m.unregisterListener(this, &TimeStretchingModifier::onNudgeStop, false);
    m.unregisterListener(this, &TimeStretchingModifier::onPitchChanged, false);
    m.unregisterListener(this, &TimeStretchingModifier::onDirectionChange, false);
    m.unregisterListener(this, &TimeStretchingModifier::onScratchDirectionChange, false);
    m.unregisterListener(this, &TimeStretchingModifier::onStartMovePaused, false);
    m.unregisterListener(this, &TimeStretchingModifier::onStopMovePaused, false);
    m.unregisterListener(this, &TimeStretchingModifier::onSlipModeActiveChange, false);
}

double TimeStretchingModifier::fileFrameOfBeat(double beat) const
{
    const auto& grid = m_stack->beatGrid();
    return grid ? BeatDomainResolver::positionInBeatsToPositionInSamples(grid->getBeatAnchorCollection(), beat) : 0.0;
}

void TimeStretchingModifier::process(const double& beat)
{
    m_lastBeat = beat;
    if (m_speed != m_appliedSpeed && m_fader)
        processSpeedChange(beat);
    if (m_requestedPitch != m_appliedPitch)
        processPitchChange();
}

void TimeStretchingModifier::processSpeedChange(double beat)
{
    m_fader->setSpeed(m_speed);
    m_appliedSpeed = m_speed;
    evaluateCurrentLoopRegion(beat);
}

void TimeStretchingModifier::processPitchChange()
{
    m_appliedPitch = m_requestedPitch;
    if (m_fader)
        m_fader->setPitch(m_appliedPitch);
}

void TimeStretchingModifier::reset()
{
    m_playing = false;
    m_appliedSpeed = m_nudgeFactor = m_tempoCorrection = 1.0;
    m_scratching = false;
    m_playDirection = m_scratchDirection = m_stretchDirection = vyxDj::Forward;
    m_loop.clear();
    m_lastBeat = -1.0;
    m_loopTooShort = m_slipModeActive = false;
    m_observer->reset();
    m_movingPaused = false;
}

void TimeStretchingModifier::idle()
{
    BeatAudioReaderBase* reader = m_stack->idleSideReader();
    if (!reader)
        return;
    const std::shared_ptr<ElastiqueFader> fader = reader->elastique();
    if (!fader)
        return;
    if (const int code = fader->takeFailureToLog())
        qWarning() << "Time-stretching failed with error" << code << "- the deck plays without it";
}

void TimeStretchingModifier::setElastique(std::shared_ptr<ElastiqueFader> fader)
{
    m_fader = std::move(fader);
    updateDirectionInElastique(false, false);
}

void TimeStretchingModifier::calculateSpeed()
{
    const double product = m_baseSpeed * m_nudgeFactor * m_tempoCorrection;
    m_speed = product > kMinSpeedInElastique ? product : kMinSpeedInElastique;
}

void TimeStretchingModifier::checkSpeedThreshold(double speed)
{
    const bool below = speed < kMinSpeedInElastique;
    if (below == m_belowSpeedThreshold)
        return;
    m_belowSpeedThreshold = below;
    TimeStretchingEvents::BelowSpeedThresholdChanged changed(below);
    m_stack->eventManager().executeEventInAudio(&changed);
}

void TimeStretchingModifier::updateBaseSpeed()
{
    // An original tempo of 0 from a damaged grid gives an infinite or NaN speed: treat it as the minimum.
    double base = m_playbackTempo / m_originalTempo;
    if (!std::isfinite(base))
        base = 0.0;
    m_baseSpeed = base;
    checkSpeedThreshold(m_baseSpeed);
    m_baseSpeed = std::max(m_baseSpeed, kMinSpeedInElastique);
}

void TimeStretchingModifier::lockSpeed(bool locked)
{
    if (m_fader)
        m_fader->lockSpeed(locked);
}

void TimeStretchingModifier::requestFadeToStretchedIfNeeded()
{
    if ((m_playing || m_cueActive) && !m_scratching && m_keyLock && !m_loopTooShort && m_fader)
        m_fader->requestFadeToStretched();
}

void TimeStretchingModifier::onCreatePreBufferAt(TimeStretchingEvents::CreatePreBufferAt* event)
{
    m_stack->requestPreBuffer(event->beat, event->purpose);
}

void TimeStretchingModifier::onPlaybackTempoChange(PlaybackEvents::PlaybackTempoChange* event)
{
    m_playbackTempo = event->tempo;
    updateBaseSpeed();
    calculateSpeed();
}

void TimeStretchingModifier::onLoopChanged(LoopEvents::LoopChanged* event)
{
    m_loop = event->loop;
    evaluateCurrentLoopRegion(m_stack->beat());
}

void TimeStretchingModifier::onPlayStateChanged(PlaybackEvents::PlayStateChanged* event)
{
    if (event->playing != m_playing) {
        m_playing = event->playing;
        requestFadeToStretchedIfNeeded();
    }
}

void TimeStretchingModifier::onCueStateChanged(CueEvents::StateChanged* event)
{
    if (event->value != m_cueActive) {
        m_cueActive = event->value;
        requestFadeToStretchedIfNeeded();
    }
}

void TimeStretchingModifier::onKeyLockActive(TimeStretchingEvents::KeyLockActive* event)
{
    if (!m_fader)
        return;
    const bool v = event->value;
    if (v != m_fader->speedLocked() && v == m_keyLock)
        return; // already consistent
    m_keyLock = v;
    m_fader->lockSpeed(!v);
    if (!m_keyLock || m_scratching || m_loopTooShort)
        m_fader->requestFadeToUnstretched();
    else
        m_fader->requestFadeToStretched();
}

void TimeStretchingModifier::onNudge(NudgeEvents::Nudge* event)
{
    m_nudgeFactor = event->value;
    calculateSpeed();
}

void TimeStretchingModifier::onTempoCorrection(PlaybackEvents::TempoCorrection* event)
{
    m_tempoCorrection = event->factor;
    calculateSpeed();
}

void TimeStretchingModifier::onJump(JumpEvents::Jump* event)
{
    evaluateCurrentLoopRegion(event->value);
    performElastiqueJumpToBeat(event->value, this);
}

void TimeStretchingModifier::onNudgeStop(NudgeEvents::Stop*)
{
    m_nudgeFactor = 1.0;
    calculateSpeed();
}

void TimeStretchingModifier::onDirectionChange(PlaybackEvents::DirectionChange* event)
{
    m_playDirection = event->direction;
    updateDirectionInElastique(false, false);
}

void TimeStretchingModifier::onScratchDirectionChange(ScratchEvents::DirectionChange* event)
{
    const auto d = event->direction == 1 ? vyxDj::Reverse : vyxDj::Forward;
    m_scratchDirection = d;
    if (d == m_stretchDirection) {
        if (!m_movingPaused && !m_scratching && m_keyLock && m_fader) {
            m_fader->lockSpeed(false);
            m_fader->requestFadeToStretched();
        }
        return;
    }
    if (!m_scratching && m_keyLock && m_fader) {
        m_fader->lockSpeed(false);
        m_fader->requestFadeToUnstretched();
    }
    updateDirectionInElastique(true, true);
}

void TimeStretchingModifier::onStartMovePaused(ScratchEvents::StartMovePaused*)
{
    if (m_fader)
        m_fader->requestContinuosFadeToUnstretched();
    m_movingPaused = true;
}

void TimeStretchingModifier::evaluateCurrentLoopRegion(double beat)
{
    const vyxDj::PlayDirection direction = m_scratching ? m_observer->scratchAwareDirection() : m_observer->direction();
    const bool inLoop = m_loop.startSet() && m_loop.endSet() && vyxDj::LoopUtils::beatInLoop(beat, m_loop, direction);
    bool tooShort = false;
    const auto& grid = m_stack->beatGrid();
    if (inLoop && m_loop.active() && grid && grid->sampleRate() > 0.0) {
        const double rate = grid->sampleRate();
        const double seconds = fileFrameOfBeat(m_loop.end()) / rate - fileFrameOfBeat(m_loop.start()) / rate;
        tooShort = seconds / m_appliedSpeed <= kMinStretchedLoopLengthInSeconds;
    }
    if (tooShort == m_loopTooShort)
        return;
    m_loopTooShort = tooShort;
    if ((m_playing || m_cueActive) && !m_scratching && m_keyLock && m_fader) {
        m_fader->lockSpeed(false);
        if (tooShort)
            m_fader->requestFadeToUnstretched();
        else
            m_fader->requestFadeToStretched();
    }
}

void TimeStretchingModifier::startScratch()
{
    m_scratching = true;
    if (m_fader) {
        m_fader->lockSpeed(true);
        m_fader->requestContinuosFadeToUnstretched();
    }
    updateDirectionInElastique(true, false);
}

void TimeStretchingModifier::stopScratch()
{
    m_scratching = false;
    updateDirectionInElastique(false, m_playing ? !m_slipModeActive : true);
    lockSpeed(!m_keyLock);
    if ((m_playing || m_cueActive) && !m_loopTooShort && m_keyLock && m_fader)
        m_fader->requestFadeToStretched();
}

void TimeStretchingModifier::updateDirectionInElastique(bool a, bool b)
{
    if (!m_fader)
        return;
    vyxDj::PlayDirection effective = vyxDj::Forward;
    if (m_playDirection == vyxDj::Forward)
        effective = m_scratching && m_scratchDirection == vyxDj::Reverse ? vyxDj::Reverse : vyxDj::Forward;
    else if (m_playDirection == vyxDj::Reverse)
        effective = m_scratching && m_scratchDirection == vyxDj::Forward ? vyxDj::Forward : vyxDj::Reverse;
    if (effective == m_stretchDirection)
        return;
    m_stretchDirection = effective;
    m_fader->setDirection(effective, fileFrameOfBeat(m_stack->beat()), a, b);
}

void TimeStretchingModifier::performElastiqueJumpToBeat(double beat, PositionModifierBase* jumper)
{
    if (jumper && jumper->type() == 1)
        return; // the beat-grid modifier re-maps the beat; the audio does not move
    if (!m_fader)
        return;
    const double target = fileFrameOfBeat(beat);
    const double current = fileFrameOfBeat(m_lastBeat);
    if (std::fabs(current - target) > m_appliedSpeed * kMaxJumpDistanceInUnstretchedSamples)
        m_fader->requestFade();
}

void TimeStretchingModifier::jumpTo(double beat, PositionModifierBase* jumper)
{
    evaluateCurrentLoopRegion(beat);
    performElastiqueJumpToBeat(beat, jumper);
}
