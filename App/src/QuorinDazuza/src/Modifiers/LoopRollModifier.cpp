#include "Modifiers/LoopRollModifier.h"

#include "Modifiers/PositionModifierStack.h"

#include <cmath>

LoopRollModifier::LoopRollModifier(PositionModifierStack* stack, double rollQuantize)
    : PositionModifierBase(stack, kType)
    , m_rollQuantize(rollQuantize)
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &LoopRollModifier::playbackDirectionChangeEvent, false);
    m.registerListener(this, &LoopRollModifier::playStateChangedEvent, false);
    m.registerListener(this, &LoopRollModifier::dividerChange, false);
    m.registerListener(this, &LoopRollModifier::onScratchStart, false);
    m.registerListener(this, &LoopRollModifier::onScratchStop, false);
    m.registerListener(this, &LoopRollModifier::onScratchDirectionChange, false);
}

LoopRollModifier::~LoopRollModifier()
{
    EventManager& m = m_stack->eventManager();
    m.unregisterListener(this, &LoopRollModifier::playbackDirectionChangeEvent, false);
    m.unregisterListener(this, &LoopRollModifier::playStateChangedEvent, false);
    m.unregisterListener(this, &LoopRollModifier::dividerChange, false);
    m.unregisterListener(this, &LoopRollModifier::onScratchStart, false);
    m.unregisterListener(this, &LoopRollModifier::onScratchStop, false);
    m.unregisterListener(this, &LoopRollModifier::onScratchDirectionChange, false);
}

void LoopRollModifier::reselect()
{
    m_rollRegion.evaluateRenderFunction(m_stack->beat(), m_playbackDirection);
}

void LoopRollModifier::announce()
{
    LoopRollEvents::ActiveChanged changed(m_rollRegion.active());
    m_stack->eventManager().executeEventInAudio(&changed);
}

double LoopRollModifier::rollStart() const
{
    return m_stack->beatQuantizer().quantizeToNearest(m_stack->beat(), m_rollQuantize);
}

void LoopRollModifier::setActive(bool active)
{
    m_rollRegion.setActive(active);
    reselect();
    announce();
}

void LoopRollModifier::enableLoopRoll()
{
    m_rollDirection = m_playbackDirection;
    if (m_rollDirection == vyxDj::Reverse)
        enableLoopRollReverse();
    else
        enableLoopRollForward();
}

// A roll shorter than the distance to the nearest grid point would lie behind the play head; it
// then starts on the next grid point, so it stays on the roll grid and the first frame does not
// jump back.
void LoopRollModifier::enableLoopRollForward()
{
    const double b = m_stack->beat();
    double a = rollStart();
    double c = a + length();
    if (b > c) {
        a += m_rollQuantize * 0.125;
        c = a + length();
    }
    m_rollRegion.setStartAndEnd(a, c);
    setActive(true);
}

void LoopRollModifier::enableLoopRollReverse()
{
    const double b = m_stack->beat();
    double a = rollStart();
    double c = a - length();
    if (b < c) {
        a -= m_rollQuantize * 0.125;
        c = a - length();
    }
    m_rollRegion.setStartAndEnd(c, a);
    setActive(true);
}

void LoopRollModifier::disableLoopRoll()
{
    setActive(false);
    m_rollDirection = vyxDj::Forward;
}

void LoopRollModifier::changeLoopRollLength()
{
    if (m_rollDirection == vyxDj::Reverse)
        changeLoopLenghtReverse();
    else
        changeLoopLenghtForward();
}

void LoopRollModifier::changeLoopLenghtForward()
{
    m_rollRegion.setStartAndEnd(m_rollRegion.start(), m_rollRegion.start() + length());
}

void LoopRollModifier::changeLoopLenghtReverse()
{
    m_rollRegion.setStartAndEnd(m_rollRegion.end() - length(), m_rollRegion.end());
}

void LoopRollModifier::dividerChange(LoopRollEvents::DividerChange* event)
{
    const int previous = m_divider;
    m_divider = event->divider;
    if (m_divider == 0) {
        disableLoopRoll();
    } else if (previous != 0) {
        changeLoopRollLength();
    } else {
        enableLoopRoll();
    }
    event->accepted = true;
    event->start = m_rollRegion.start();
    event->end = m_rollRegion.end();
    event->active = m_rollRegion.active();
}

void LoopRollModifier::process(const double& b)
{
    if (m_movePaused || !m_rollRegion.active())
        return;
    const double start = m_rollRegion.start();
    const double end = m_rollRegion.end();
    if (start == end)
        return;
    const vyxDj::PlayDirection direction = currentDirection();
    if (direction == vyxDj::Forward && b >= end)
        m_stack->jump(start + std::fmod(b - start, end - start) - b, this);
    else if (direction == vyxDj::Reverse && b <= start)
        m_stack->jump(end + std::fmod(b - start, end - start) - b, this);
}

void LoopRollModifier::jumpEvent(double, double newBeat, int source)
{
    if (source == kType)
        return;
    const bool followsCue = source == PositionModifierStack::QuickCueSlot || source == PositionModifierStack::CueSlot;
    if (!m_rollRegion.active() || !followsCue) {
        m_rollRegion.evaluateRenderFunction(newBeat, m_playbackDirection);
        return;
    }
    // Pressing a cue during a roll rolls at the cue point.
    const double rollLength = m_rollRegion.end() - m_rollRegion.start();
    if (m_playbackDirection == vyxDj::Reverse)
        m_rollRegion.setStartAndEnd(newBeat - rollLength, newBeat);
    else
        m_rollRegion.setStartAndEnd(newBeat, newBeat + rollLength);
}

void LoopRollModifier::reset()
{
    m_divider = 0;
    m_rollRegion = vyxDj::LoopRollRegion();
    m_playbackDirection = m_rollDirection = m_scratchDirection = vyxDj::Forward;
    m_playing = m_movePaused = m_scratching = false;
}
