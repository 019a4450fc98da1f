#include "Modifiers/LoopModifier.h"

#include "Modifiers/PositionModifierStack.h"

#include <cmath>

namespace {
constexpr double kMinimumLoopLength = 0.03125; // 1/32 beat
constexpr double kSmallestSmartLoop = 0.0625;  // 1/16 beat

bool relocates(int type)
{
    return type == PositionModifierStack::JumpSlot || type == PositionModifierStack::QuickCueSlot
        || type == PositionModifierStack::CueSlot || type == PositionModifierStack::SeekSlot;
}
} // namespace

LoopModifier::LoopModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, kType)
    , DeferredJumpAspect(stack)
    , m_playDirectionObserver(new PlayDirectionObserver(stack->eventManager()))
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &LoopModifier::createAutoLoopEvent, false);
    m.registerListener(this, &LoopModifier::enableLoopEvent, false);
    m.registerListener(this, &LoopModifier::enableClosestLoopEvent, false);
    m.registerListener(this, &LoopModifier::disableLoopEvent, false);
    m.registerListener(this, &LoopModifier::deleteLoopEvent, false);
    m.registerListener(this, &LoopModifier::deleteLoopOutEvent, false);
    m.registerListener(this, &LoopModifier::setLoopInEvent, false);
    m.registerListener(this, &LoopModifier::setLoopOutEvent, false);
    m.registerListener(this, &LoopModifier::halveLoopEvent, false);
    m.registerListener(this, &LoopModifier::doubleLoopEvent, false);
    m.registerListener(this, &LoopModifier::playbackDirectionChangeEvent, false);
    m.registerListener(this, &LoopModifier::playStateChangedEvent, false);
    m.registerListener(this, &LoopModifier::shiftLeftEvent, false);
    m.registerListener(this, &LoopModifier::shiftRightEvent, false);
    m.registerListener(this, &LoopModifier::reloopEvent, false);
    m.registerListener(this, &LoopModifier::changeLengthEvent, false);
    m.registerListener(this, &LoopModifier::createLoopAt, false);
    m.registerListener(this, &LoopModifier::changeAutoLoop, false);
    m.registerListener(this, &LoopModifier::loopRollActiveChangedEvent, false);
    m.registerListener(this, &LoopModifier::onSeekStart, false);
    m.registerListener(this, &LoopModifier::onSeekStop, false);
    m.registerListener(this, &LoopModifier::onSlicerActivated, false);
    m.registerListener(this, &LoopModifier::onSlicerDeactivated, false);
    m.registerListener(this, &LoopModifier::onHalveAutoLoop, false);
    m.registerListener(this, &LoopModifier::onDoubleAutoLoop, false);
    m.registerListener(this, &LoopModifier::analyzed, false);
}

LoopModifier::~LoopModifier()
{
    EventManager& m = m_stack->eventManager();
    m.unregisterListener(this, &LoopModifier::createAutoLoopEvent, false);
    m.unregisterListener(this, &LoopModifier::enableLoopEvent, false);
    m.unregisterListener(this, &LoopModifier::enableClosestLoopEvent, false);
    m.unregisterListener(this, &LoopModifier::disableLoopEvent, false);
    m.unregisterListener(this, &LoopModifier::deleteLoopEvent, false);
    m.unregisterListener(this, &LoopModifier::deleteLoopOutEvent, false);
    m.unregisterListener(this, &LoopModifier::setLoopInEvent, false);
    m.unregisterListener(this, &LoopModifier::setLoopOutEvent, false);
    m.unregisterListener(this, &LoopModifier::halveLoopEvent, false);
    m.unregisterListener(this, &LoopModifier::doubleLoopEvent, false);
    m.unregisterListener(this, &LoopModifier::playbackDirectionChangeEvent, false);
    m.unregisterListener(this, &LoopModifier::playStateChangedEvent, false);
    m.unregisterListener(this, &LoopModifier::shiftLeftEvent, false);
    m.unregisterListener(this, &LoopModifier::shiftRightEvent, false);
    m.unregisterListener(this, &LoopModifier::reloopEvent, false);
    m.unregisterListener(this, &LoopModifier::changeLengthEvent, false);
    m.unregisterListener(this, &LoopModifier::createLoopAt, false);
    m.unregisterListener(this, &LoopModifier::changeAutoLoop, false);
    m.unregisterListener(this, &LoopModifier::loopRollActiveChangedEvent, false);
    m.unregisterListener(this, &LoopModifier::onSeekStart, false);
    m.unregisterListener(this, &LoopModifier::onSeekStop, false);
    m.unregisterListener(this, &LoopModifier::onSlicerActivated, false);
    m.unregisterListener(this, &LoopModifier::onSlicerDeactivated, false);
    m.unregisterListener(this, &LoopModifier::onHalveAutoLoop, false);
    m.unregisterListener(this, &LoopModifier::onDoubleAutoLoop, false);
    m.unregisterListener(this, &LoopModifier::analyzed, false);
}

double LoopModifier::beat() const
{
    return m_stack->beat();
}

double LoopModifier::quantizedBeat() const
{
    return m_stack->beatQuantizer().quantizeToNearest(beat());
}

void LoopModifier::jumpBy(double distance)
{
    m_stack->jump(distance, this);
}

bool LoopModifier::isBeatValid(double beat) const
{
    const auto& reader = m_stack->beatAudioReader();
    return reader && reader->isBeatValid(beat);
}

double LoopModifier::entryBound() const
{
    return direction() != vyxDj::Forward ? m_loopRegion.end() : m_loopRegion.start();
}

void LoopModifier::announceRegion()
{
    LoopEvents::LoopChanged changed(m_loopRegion);
    m_stack->eventManager().executeEventInAudio(&changed);
}

void LoopModifier::process(const double& b)
{
    if (isActive()) {
        // The loop does not wrap while a phase-keeping jump into it is waiting.
        if (!m_loopRegion.active())
            return;
        const double s = m_stack->slipModeBeat();
        const double from = beatToJumpFrom();
        const bool due = deferredJumpDirection() == vyxDj::Forward ? s >= from : s <= from;
        if (due) {
            clearPending();
            // Keep what the position already ran past the jump-from beat.
            jumpBy((beatToJumpTo() - b) - (from - s));
        }
        return;
    }
    if (m_movePaused || m_loopRollActive || m_seeking)
        return;
    double p = b;
    if (m_loopRegion.process(p, m_playDirectionObserver->scratchAwareDirection()))
        jumpBy(p - b);
}

void LoopModifier::reset()
{
    m_loopRegion.clear();
    m_playing = m_movePaused = m_loopRollActive = m_seeking = m_slicerActive = false;
    m_activeRequested = m_gridAnalyzed = false;
    m_playDirectionObserver->reset();
}

void LoopModifier::jumpByBeats(double distance, PositionModifierBase* jumper)
{
    if (jumper == this) {
        moveJumpFrom(distance);
        return;
    }
    cancel();
    if (!jumper || !relocates(jumper->type()))
        return;
    const double landing = beat() + distance;
    if (m_activeRequested && !vyxDj::LoopUtils::beatInLoop(landing, m_loopRegion, direction())) {
        m_activeRequested = false;
        updateLoopActive();
    }
    reselect(landing);
}

void LoopModifier::deferredJumpGotDisabled()
{
    if (!m_loopRegion.active())
        return;
    m_activeRequested = false;
    updateLoopActive();
    reselect(beat());
    announceRegion();
}

void LoopModifier::setActive(bool active)
{
    m_activeRequested = active;
    updateLoopActive();
}

void LoopModifier::updateLoopActive()
{
    const bool want = m_activeRequested && !m_slicerActive;
    if (!m_loopRegion.isValid() || m_loopRegion.active() == want)
        return;
    m_loopRegion.setActive(want);
    reselect(beat());
    LoopEvents::ActiveChangedEvent activeChanged(want);
    m_stack->eventManager().executeEventInAudio(&activeChanged);
    announceRegion();
}

void LoopModifier::updateLoopRegionInEvent(LoopEvents::LoopAspect& aspect)
{
    aspect.loop = m_loopRegion;
    announceRegion();
}

void LoopModifier::createLoopFromEvent(double a, double b, LoopEvents::LoopAspect& aspect)
{
    // Loops come from drives and controls: bounds that are not finite numbers are no loop.
    if (!(a < b) || !std::isfinite(a) || !std::isfinite(b))
        return;
    const double before = beat();
    m_loopRegion.setStartAndEnd(a, b);
    aspect.loop.setStartAndEnd(a, b);
    m_activeRequested = true;
    updateLoopActive();
    // New bounds on a loop that was already on: its render state must follow them.
    reselect(before);
    aspect.loop.setActive(true, before, direction());
}

void LoopModifier::activateAndReport(LoopEvents::LoopAspect& aspect, Acceptable& acceptable)
{
    m_activeRequested = true;
    updateLoopActive();
    updateLoopRegionInEvent(aspect);
    acceptable.accepted = true;
}

void LoopModifier::beatGridUpdated(const vyx::refptr<BeatGrid>& newGrid, const vyx::refptr<BeatGrid>& oldGrid)
{
    vyxDj::LoopUtils::updateLoopRegionInBeatsUponTempoChange(m_loopRegion, newGrid, oldGrid);
}

void LoopModifier::onStartMovePaused(ScratchEvents::StartMovePaused*)
{
    m_movePaused = true;
    reselect(beat());
}

void LoopModifier::onStopMovePaused(ScratchEvents::StopMovePaused*)
{
    m_movePaused = false;
    reselect(beat());
}

void LoopModifier::setLoopInEvent(LoopEvents::SetLoopIn* event)
{
    auto openLoopAt = [this](double x) {
        m_loopRegion.clear();
        m_loopRegion.setStart(x);
    };
    if (event->loop.startSet()) {
        if (!std::isfinite(event->loop.start())) {
            updateLoopRegionInEvent(*event);
            return;
        }
        openLoopAt(event->loop.start());
        event->accepted = true;
        updateLoopRegionInEvent(*event);
        return;
    }
    const double p = quantizedBeat();
    const double s = m_loopRegion.start();
    const double e = m_loopRegion.end();
    auto keepsMinimum = [p](double y) {
        const double gap = std::fabs(p - y);
        return gap > kMinimumLoopLength || vyxDj::fuzzyEqual12(gap, kMinimumLoopLength);
    };
    const bool startSet = m_loopRegion.startSet();
    const bool endSet = m_loopRegion.endSet();
    bool accepted = true;
    if (direction() == vyxDj::Forward) {
        if (!startSet && !endSet) {
            openLoopAt(p);
        } else if (startSet && !endSet) {
            if (keepsMinimum(e))
                m_loopRegion.setStart(p);
            else
                accepted = false;
        } else if (!startSet) {
            openLoopAt(p > e ? e : p);
        } else if (p < s || p >= e) {
            openLoopAt(p > e ? e : p);
        } else if (keepsMinimum(e)) {
            m_loopRegion.setStart(p);
        } else {
            accepted = false;
        }
    } else {
        if (!endSet) {
            openLoopAt(p);
        } else if (!startSet) {
            if (keepsMinimum(s))
                m_loopRegion.setEnd(p);
            else
                accepted = false;
        } else if (p > e || p <= s) {
            openLoopAt(p > e ? e : p);
        } else if (keepsMinimum(s)) {
            m_loopRegion.setEnd(p);
        } else {
            accepted = false;
        }
    }
    event->accepted = accepted;
    updateLoopRegionInEvent(*event);
}

void LoopModifier::setLoopOut(LoopEvents::SetLoopOut* event)
{
    const double p = quantizedBeat();
    if (!m_loopRegion.startSet())
        return;
    const double start = m_loopRegion.start();
    if (direction() == vyxDj::Forward) {
        if (p > start) {
            m_loopRegion.setEnd(p);
            event->accepted = true;
        }
    } else if (direction() == vyxDj::Reverse) {
        if (p < start) {
            m_loopRegion.setStartAndEnd(p, start);
            event->accepted = true;
        }
    }
}

void LoopModifier::setLoopOutSmart(LoopEvents::SetLoopOut* event)
{
    if (!m_loopRegion.startSet())
        return;
    const double b = beat();
    const double start = m_loopRegion.start();
    const bool forward = direction() == vyxDj::Forward;
    if ((forward && start > b) || (!forward && start < b))
        return;
    // The power-of-two multiple of 1/16 beat nearest to the distance, a tie going to the shorter.
    const double length = std::fabs(start - b);
    double size = kSmallestSmartLoop;
    while (size < length) {
        if (vyxDj::fuzzyEqual12(size, length))
            break;
        if (std::fabs(2.0 * size - length) < std::fabs(size - length))
            size *= 2.0;
        else
            break;
    }
    const double exit = forward ? start + size : start - size;
    if (!isBeatValid(exit))
        return;
    if (forward) {
        if (exit > start) {
            m_loopRegion.setEnd(exit);
            event->accepted = true;
        }
    } else if (exit < start) {
        m_loopRegion.setStartAndEnd(exit, start);
        event->accepted = true;
    }
}

void LoopModifier::setLoopOutEvent(LoopEvents::SetLoopOut* event)
{
    if (event->SmartModeAspect::value)
        setLoopOutSmart(event);
    else
        setLoopOut(event);
    if (!m_loopRegion.isValid()) {
        updateLoopRegionInEvent(*event);
        reselect(beat());
        return;
    }
    if (!m_loopRegion.active()) {
        m_activeRequested = true;
        updateLoopActive();
    }
    updateLoopRegionInEvent(*event);
    // An out-point at or behind the play head puts the play head back by one loop.
    const double before = beat();
    if (direction() == vyxDj::Forward) {
        if (before >= m_loopRegion.end())
            jumpBy(-m_loopRegion.length());
    } else if (before <= m_loopRegion.start()) {
        jumpBy(m_loopRegion.length());
    }
    reselect(before);
}

void LoopModifier::reloopEvent(LoopEvents::Reloop* event)
{
    if (!m_loopRegion.isValid())
        return;
    const double target = entryBound();
    if (!jumpDeferred(target))
        jumpBy(target - beat());
    reselect(beat());
    activateAndReport(*event, *event);
}

void LoopModifier::createLoopAt(LoopEvents::CreateLoopAt* event)
{
    if (event->loop.start() < event->loop.end())
        createLoopFromEvent(event->loop.start(), event->loop.end(), *event);
    if (event->JumpAspect::value && m_loopRegion.active()
        && !m_loopRegion.isBeatPositionInLoop(beat(), direction())) {
        const double target = entryBound();
        if (!jumpDeferred(target))
            jumpBy(target - beat());
    }
    reselect(beat());
    updateLoopRegionInEvent(*event);
}

void LoopModifier::changeAutoLoop(LoopEvents::ChangeAutoLoop* event)
{
    if (!m_loopRegion.active())
        return;
    if (event->loop.start() < event->loop.end())
        createLoopFromEvent(event->loop.start(), event->loop.end(), *event);
    if (!(m_loopRegion.loopComplete() && vyxDj::LoopUtils::beatInLoop(beat(), m_loopRegion, direction())))
        jumpBy(entryBound() - beat());
    reselect(beat());
    updateLoopRegionInEvent(*event);
}

void LoopModifier::enableLoopEvent(LoopEvents::Enable* event)
{
    if (!m_loopRegion.loopComplete())
        return;
    activateAndReport(*event, *event);
}

void LoopModifier::disableLoopEvent(LoopEvents::Disable* event)
{
    m_activeRequested = false;
    updateLoopActive();
    updateLoopRegionInEvent(*event);
    event->accepted = true;
    cancel();
}

void LoopModifier::deleteLoopEvent(LoopEvents::Delete* event)
{
    m_activeRequested = false;
    updateLoopActive();
    updateLoopRegionInEvent(*event);
    m_loopRegion.clear();
}

void LoopModifier::deleteLoopOutEvent(LoopEvents::DeleteLoopOut* event)
{
    if (direction() != vyxDj::Forward) {
        if (m_loopRegion.startSet()) {
            m_loopRegion.unsetStart();
            event->accepted = true;
        }
    } else if (m_loopRegion.endSet()) {
        m_loopRegion.unsetEnd();
        event->accepted = true;
    }
    updateLoopRegionInEvent(*event);
}

void LoopModifier::playbackDirectionChangeEvent(PlaybackEvents::DirectionChange*)
{
    // The observer registered first and already holds the new direction.
    reselect(beat());
    announceRegion();
}

void LoopModifier::onSlicerActivated(SlicerEvents::Activate*)
{
    m_slicerActive = true;
    updateLoopActive();
}

void LoopModifier::onSlicerDeactivated(SlicerEvents::Deactivate*)
{
    m_slicerActive = false;
    updateLoopActive();
}
