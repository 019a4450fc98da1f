#include "Modifiers/RampDownModifier.h"

#include "Modifiers/PositionModifierStack.h"

#include <algorithm>
#include <cmath>
#include <limits>

RampDownModifier::RampDownModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, kType)
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &RampDownModifier::setRampDownTimeInSeconds, false);
    m.registerListener(this, &RampDownModifier::onSeekStop, false);
    m.registerListener(this, &RampDownModifier::onScratchStart, false);
    m.registerListener(this, &RampDownModifier::onScratchStop, false);
    m.registerListener(this, &RampDownModifier::onPlayStateChanged, false);
    m.registerListener(this, &RampDownModifier::onCueTriggered, false);
    m.registerListener(this, &RampDownModifier::tempoChange, false);
    m.registerListener(this, &RampDownModifier::directionChange, false);
    m.registerListener(this, &RampDownModifier::quickCueChanged, false);
    m.registerListener(this, &RampDownModifier::onRampDownStart, false);
    m.registerListener(this, &RampDownModifier::onRampDownStop, false);
}

RampDownModifier::~RampDownModifier()
{
    EventManager& m = m_stack->eventManager();
    m.unregisterListener(this, &RampDownModifier::setRampDownTimeInSeconds, false);
    m.unregisterListener(this, &RampDownModifier::onSeekStop, false);
    m.unregisterListener(this, &RampDownModifier::onScratchStart, false);
    m.unregisterListener(this, &RampDownModifier::onScratchStop, false);
    m.unregisterListener(this, &RampDownModifier::onPlayStateChanged, false);
    m.unregisterListener(this, &RampDownModifier::onCueTriggered, false);
    m.unregisterListener(this, &RampDownModifier::tempoChange, false);
    m.unregisterListener(this, &RampDownModifier::directionChange, false);
    m.unregisterListener(this, &RampDownModifier::quickCueChanged, false);
    m.unregisterListener(this, &RampDownModifier::onRampDownStart, false);
    m.unregisterListener(this, &RampDownModifier::onRampDownStop, false);
}

void RampDownModifier::announce(bool value)
{
    if (value == m_inRampDownSent)
        return;
    m_inRampDownSent = value;
    RampDownEvents::InRampDown event(value);
    m_stack->eventManager().executeEventInAudio(&event);
}

double RampDownModifier::decelerationFor(double speed) const
{
    if (speed == 0.0)
        return 0.0;
    const double frames = m_rampDownTime * m_stack->sampleRate();
    if (!(frames > 0.0))
        return std::copysign(std::numeric_limits<double>::infinity(), speed);
    return speed / frames;
}

void RampDownModifier::process(const double& beat)
{
    if (running()) {
        m_speed = beat - m_lastBeat;
        if (m_rampDownTime == 0.0 || !std::isfinite(m_speed)) {
            m_speed = 0.0;
            m_deceleration = 0.0;
        } else {
            m_deceleration = decelerationFor(m_speed);
        }
        reannounce();
        m_lastBeat = beat;
        return;
    }

    if (m_deceleration == 0.0)
        m_speed = 0.0;
    else if (m_deceleration > 0.0)
        m_speed = std::max(m_speed - m_deceleration, 0.0);
    else
        m_speed = std::min(m_speed - m_deceleration, 0.0);
    const double next = m_stack->limitToValidBeatPosition(beat + m_speed);
    if (m_speed != 0.0 && m_deceleration != 0.0)
        announce(true);
    else
        reannounce();
    m_stack->setBeat(next);
    m_lastBeat = next;
}

void RampDownModifier::reset()
{
    m_scratching = m_playing = m_inRampDownSent = m_quickCueActive = m_inRampDown = false;
    m_direction = vyxDj::Forward;
    m_lastBeat = m_speed = m_deceleration = 0.0;
    m_lastTempo = 120.0;
}

void RampDownModifier::jump(double, double newBeat, PositionModifierBase* source)
{
    m_lastBeat = newBeat;
    const int type = source ? source->type() : -1;
    if (type == PositionModifierStack::SlipModeSlot || type == PositionModifierStack::SlicerSlot
        || type == PositionModifierStack::LoopRollSlot || type == PositionModifierStack::LoopSlot)
        return;
    m_deceleration = 0.0;
    reannounce();
}

void RampDownModifier::setRampDownTimeInSeconds(RampDownEvents::ChangeRampTime* event)
{
    // A negative or non-numeric time from a control means no ramp.
    const double time = event->rampTime;
    m_rampDownTime = std::isfinite(time) && time > 0.0 ? time : 0.0;
    if (m_deceleration != 0.0)
        m_deceleration = decelerationFor(m_speed);
}

void RampDownModifier::onSeekStop(SeekEvents::SeekStop*)
{
    m_deceleration = 0.0;
    reannounce();
}

void RampDownModifier::onScratchStop(ScratchEvents::Stop*)
{
    m_scratching = false;
    m_deceleration = 0.0;
    reannounce();
}

void RampDownModifier::onCueTriggered(CueEvents::TriggerCue*)
{
    if (m_inRampDownSent)
        return;
    m_deceleration = 0.0;
    if (m_inRampDown)
        announce(true);
}

void RampDownModifier::tempoChange(PlaybackEvents::PlaybackTempoChange* event)
{
    const double tempo = event->tempo;
    const double ratio = tempo / m_lastTempo;
    if (tempo == 0.0 || m_lastTempo == 0.0 || !std::isfinite(ratio)) {
        m_lastTempo = tempo;
        m_deceleration = 0.0;
        return;
    }
    m_lastTempo = tempo;
    m_speed *= ratio;
    m_deceleration *= ratio;
}

void RampDownModifier::directionChange(PlaybackEvents::DirectionChange* event)
{
    if (event->direction == m_direction)
        return;
    m_direction = event->direction;
    m_speed = -m_speed;
    m_deceleration = -m_deceleration;
}

void RampDownModifier::quickCueChanged(CueEvents::StateChanged* event)
{
    if (event->value == m_quickCueActive)
        return;
    m_quickCueActive = event->value;
    if (!m_quickCueActive) {
        m_deceleration = 0.0;
        reannounce();
    }
}

void RampDownModifier::onRampDownStart(ScratchEvents::RampDownStart*)
{
    m_inRampDown = true;
    announce(true);
}

void RampDownModifier::onRampDownStop(ScratchEvents::RampDownStop*)
{
    m_inRampDown = false;
    announce(false);
}
