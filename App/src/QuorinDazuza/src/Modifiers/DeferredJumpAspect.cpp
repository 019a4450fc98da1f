#include "Modifiers/DeferredJumpAspect.h"

#include "Modifiers/PositionModifierStack.h"

#include <cmath>

namespace {
constexpr int kLoopModifierType = PositionModifierStack::LoopSlot;
}

DeferredJumpAspect::DeferredJumpAspect(PositionModifierStack* stack)
    : m_aspectStack(stack)
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &DeferredJumpAspect::onScratchStart, false);
    m.registerListener(this, &DeferredJumpAspect::onScratchStop, false);
    m.registerListener(this, &DeferredJumpAspect::onSlipModePauseChanged, false);
    m.registerListener(this, &DeferredJumpAspect::play, false);
    m.registerListener(this, &DeferredJumpAspect::stop, false);
    m.registerListener(this, &DeferredJumpAspect::stopImmediately, false);
    m.registerListener(this, &DeferredJumpAspect::directionChange, false);
}

DeferredJumpAspect::~DeferredJumpAspect()
{
    EventManager& m = m_aspectStack->eventManager();
    m.unregisterListener(this, &DeferredJumpAspect::onScratchStart, false);
    m.unregisterListener(this, &DeferredJumpAspect::onScratchStop, false);
    m.unregisterListener(this, &DeferredJumpAspect::onSlipModePauseChanged, false);
    m.unregisterListener(this, &DeferredJumpAspect::play, false);
    m.unregisterListener(this, &DeferredJumpAspect::stop, false);
    m.unregisterListener(this, &DeferredJumpAspect::stopImmediately, false);
    m.unregisterListener(this, &DeferredJumpAspect::directionChange, false);
}

void DeferredJumpAspect::cancel()
{
    if (m_pending)
        deferredJumpGotDisabled();
    m_pending = false;
}

void DeferredJumpAspect::jumpByBeats(double distance, PositionModifierBase* jumper)
{
    // A loop wrap moves the point the pending jump waits for along with the play head.
    if (jumper && jumper->type() == kLoopModifierType)
        m_jumpFrom += distance;
    else
        cancel();
}

void DeferredJumpAspect::jumpToBeatAtBeat(double to, double at)
{
    m_jumpTo = to;
    m_jumpFrom = at;
    m_pending = true;
}

bool DeferredJumpAspect::beatReachedForJump(double beat)
{
    if (!m_pending)
        return false;
    const bool due = m_direction == vyxDj::Forward ? beat >= m_jumpFrom : beat <= m_jumpFrom;
    if (due)
        m_pending = false;
    return due;
}

void DeferredJumpAspect::reset()
{
    m_jumpFrom = m_jumpTo = 0.0;
    m_direction = vyxDj::Forward;
    m_pending = m_scratching = m_slipModePaused = m_playing = false;
}

bool DeferredJumpAspect::jumpDeferred(double target)
{
    const BeatQuantizer& quantizer = m_aspectStack->beatQuantizer();
    const double cell = quantizer.quantizeSizeInBeats();
    if (std::fabs(cell) <= 1e-12 || m_scratching)
        return false;
    if (!m_playing && !m_slipModePaused && deferredJumpCondition())
        return false;
    if (!std::isfinite(target))
        return false;

    const double size = quantizer.sixteenthToQuantizeTo();
    const double playBeat = m_aspectStack->slipModeBeat();
    const bool analysed = quantizer.analyzed();
    double next = playBeat;
    double prev = playBeat;
    if (analysed) {
        const double nearest = quantizer.quantizeToNearest(playBeat, size);
        next = nearest < playBeat ? nearest + cell : nearest;
        prev = nearest >= playBeat ? nearest - cell : nearest;
    }
    const bool forward = m_direction == vyxDj::Forward;
    const double gridPoint = forward ? next : prev;
    if (!vyxDj::fuzzyEqual12(gridPoint, m_aspectStack->limitToValidBeatPosition(gridPoint)))
        return false;

    double playPhase = 0.0;
    double targetPhase = 0.0;
    if (analysed) {
        playPhase = normalizeToQuantization(playBeat - prev, cell);
        const double nearestToTarget = quantizer.quantizeToNearest(target, size);
        const double cellStartOfTarget = nearestToTarget >= target ? nearestToTarget - cell : nearestToTarget;
        targetPhase = normalizeToQuantization(target - cellStartOfTarget, cell);
    }

    const double tolerance = cell / m_fudgeDivider;
    const bool plainDivider = m_fudgeDivider == 1.0;
    auto immediate = [&](double to) { jumpToBeatAtBeat(to, playBeat); };
    auto wait = [&](double distance) { jumpToBeatAtBeat(target, forward ? playBeat + distance : playBeat - distance); };

    if (forward) {
        if (plainDivider) {
            immediate(targetPhase <= playPhase ? target + (playPhase - targetPhase)
                                               : target + cell - (targetPhase - playPhase));
        } else if (targetPhase < playPhase) {
            const double gap = playPhase - targetPhase;
            if (gap < tolerance)
                immediate(target + gap);
            else
                wait(cell - gap);
        } else {
            const double gap = targetPhase - playPhase;
            if (gap <= tolerance)
                wait(gap);
            else if (cell - gap < tolerance)
                immediate(target + (cell - gap));
            else
                wait(gap);
        }
    } else {
        if (plainDivider) {
            immediate(targetPhase < playPhase ? target - (cell - (playPhase - targetPhase))
                                              : target - (targetPhase - playPhase));
        } else if (targetPhase >= playPhase) {
            const double gap = targetPhase - playPhase;
            if (gap >= tolerance)
                wait(cell - gap);
            else
                immediate(target - gap);
        } else {
            const double gap = playPhase - targetPhase;
            if (gap < tolerance)
                wait(gap);
            else if (cell - gap < tolerance)
                immediate(target - (cell - gap));
            else
                wait(gap);
        }
    }
    return true;
}

void DeferredJumpAspect::onScratchStart(ScratchEvents::Start*)
{
    cancel();
    m_scratching = true;
}

void DeferredJumpAspect::onSlipModePauseChanged(SlipModeEvents::SlipModePause* event)
{
    m_slipModePaused = event->value;
    cancel();
}

void DeferredJumpAspect::stop(PlaybackEvents::Stop*)
{
    m_playing = false;
    cancel();
}

void DeferredJumpAspect::stopImmediately(PlaybackEvents::StopImmediately*)
{
    m_playing = false;
    cancel();
}

void DeferredJumpAspect::directionChange(PlaybackEvents::DirectionChange* event)
{
    if (event->direction == m_direction || event->bleep)
        return;
    m_direction = event->direction;
    cancel();
}
