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

bool DeferredJumpAspect::jumpDeferred(double x)
{
    const BeatQuantizer& quantizer = m_aspectStack->beatQuantizer();
    const double q = quantizer.quantizeSizeInBeats();
    if (std::fabs(q) <= 1e-12 || m_scratching)
        return false;
    if (!m_playing && !m_slipModePaused && deferredJumpCondition())
        return false;
    if (!std::isfinite(x))
        return false;

    const double size = quantizer.sixteenthToQuantizeTo();
    const double p = m_aspectStack->slipModeBeat();
    const bool analysed = quantizer.analyzed();
    double next = p;
    double prev = p;
    if (analysed) {
        const double n = quantizer.quantizeToNearest(p, size);
        next = n < p ? n + q : n;
        prev = n >= p ? n - q : n;
    }
    const bool forward = m_direction == vyxDj::Forward;
    const double gridPoint = forward ? next : prev;
    if (!vyxDj::fuzzyEqual12(gridPoint, m_aspectStack->limitToValidBeatPosition(gridPoint)))
        return false;

    double r = 0.0;
    double w = 0.0;
    if (analysed) {
        r = normalizeToQuantization(p - prev, q);
        const double nx = quantizer.quantizeToNearest(x, size);
        const double prevX = nx >= x ? nx - q : nx;
        w = normalizeToQuantization(x - prevX, q);
    }

    const double qf = q / m_fudgeDivider;
    const bool plainDivider = m_fudgeDivider == 1.0;
    auto immediate = [&](double to) { jumpToBeatAtBeat(to, p); };
    auto wait = [&](double distance) { jumpToBeatAtBeat(x, forward ? p + distance : p - distance); };

    if (forward) {
        if (plainDivider) {
            immediate(w <= r ? x + (r - w) : x + q - (w - r));
        } else if (w < r) {
            const double g = r - w;
            if (g < qf)
                immediate(x + g);
            else
                wait(q - g);
        } else {
            const double g = w - r;
            if (g <= qf)
                wait(g);
            else if (q - g < qf)
                immediate(x + (q - g));
            else
                wait(g);
        }
    } else {
        if (plainDivider) {
            immediate(w < r ? x - (q - (r - w)) : x - (w - r));
        } else if (w >= r) {
            const double g = w - r;
            if (g >= qf)
                wait(q - g);
            else
                immediate(x - g);
        } else {
            const double g = r - w;
            if (g < qf)
                wait(g);
            else if (q - g < qf)
                immediate(x - (q - g));
            else
                wait(g);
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
