#include "Modifiers/ScratchModifier.h"

#include "Modifiers/PositionModifierStack.h"

#include <cmath>

ScratchModifier::ScratchModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, kType)
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &ScratchModifier::onStart, false);
    m.registerListener(this, &ScratchModifier::onStop, false);
    m.registerListener(this, &ScratchModifier::onStartMovePaused, false);
    m.registerListener(this, &ScratchModifier::onStopMovePaused, false);
    m.registerListener(this, &ScratchModifier::onInRampDown, false);
    m.registerListener(this, &ScratchModifier::onRampUpStart, false);
    m.registerListener(this, &ScratchModifier::onRampUpStop, false);
    m.registerListener(this, &ScratchModifier::onRampDownStart, false);
    m.registerListener(this, &ScratchModifier::onRampDownStop, false);
    m.registerListener(this, &ScratchModifier::onOriginalTempoChanged, false);
}

ScratchModifier::~ScratchModifier()
{
    EventManager& m = m_stack->eventManager();
    m.unregisterListener(this, &ScratchModifier::onStart, false);
    m.unregisterListener(this, &ScratchModifier::onStop, false);
    m.unregisterListener(this, &ScratchModifier::onStartMovePaused, false);
    m.unregisterListener(this, &ScratchModifier::onStopMovePaused, false);
    m.unregisterListener(this, &ScratchModifier::onInRampDown, false);
    m.unregisterListener(this, &ScratchModifier::onRampUpStart, false);
    m.unregisterListener(this, &ScratchModifier::onRampUpStop, false);
    m.unregisterListener(this, &ScratchModifier::onRampDownStart, false);
    m.unregisterListener(this, &ScratchModifier::onRampDownStop, false);
    m.unregisterListener(this, &ScratchModifier::onOriginalTempoChanged, false);
}

void ScratchModifier::setScratchAngleData(const double* steps, uint32_t count)
{
    m_angleData = steps;
    m_angleIndex = 0;
    m_angleCount = steps ? count : 0;
}

void ScratchModifier::process(const double&)
{
    if ((m_scratching || m_movePaused) && m_angleData) {
        if (m_angleIndex >= m_angleCount)
            return;
        const double step = angleToBeat(m_angleData[m_angleIndex++], m_originalTempo);
        // The platter and the grid are outside input: a step that is not a number moves nothing.
        if (std::isfinite(step))
            m_stack->setBeat(m_stack->beat() + step);
    }
    updateDirection(m_stack->beat());
    m_lastBeat = m_stack->beat();
}

void ScratchModifier::updateDirection(double beat)
{
    if (m_scratchDirection == vyxDj::Forward ? !(beat < m_lastBeat) : !(beat > m_lastBeat))
        return;
    m_scratchDirection = m_scratchDirection == vyxDj::Forward ? vyxDj::Reverse : vyxDj::Forward;
    ScratchEvents::DirectionChange event(m_scratchDirection == vyxDj::Reverse ? 1 : 0);
    m_stack->eventManager().executeEventInAudio(&event);
}

void ScratchModifier::reset()
{
    m_scratching = m_movePaused = m_inRampDown = false;
    setScratchAngleData(nullptr, 0);
    m_scratchDirection = vyxDj::Forward;
    m_lastBeat = 0.0;
}

void ScratchModifier::onStartMovePaused(ScratchEvents::StartMovePaused*)
{
    if (m_movePaused || m_inRampDown)
        return;
    m_movePaused = true;
}
