#include "Modifiers/SeekModifier.h"

#include "Modifiers/PositionModifierStack.h"

#include <algorithm>

SeekModifier::SeekModifier(PositionModifierStack* stack)
    : PlaybackModifier(stack, kType)
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &SeekModifier::onForwardStart, false);
    m.registerListener(this, &SeekModifier::onForwardStop, false);
    m.registerListener(this, &SeekModifier::onBackwardStart, false);
    m.registerListener(this, &SeekModifier::onBackwardStop, false);
    m.registerListener(this, &SeekModifier::onSeekDirectionChange, false);
}

SeekModifier::~SeekModifier()
{
    EventManager& m = m_stack->eventManager();
    m.unregisterListener(this, &SeekModifier::onForwardStart, false);
    m.unregisterListener(this, &SeekModifier::onForwardStop, false);
    m.unregisterListener(this, &SeekModifier::onBackwardStart, false);
    m.unregisterListener(this, &SeekModifier::onBackwardStop, false);
    m.unregisterListener(this, &SeekModifier::onSeekDirectionChange, false);
}

void SeekModifier::calculateBeatIncrement()
{
    // A playing deck is moved by the transport; the seek adds only its jumps then.
    if (m_scratching || playing() || !seeking() || !(m_sampleRate > 0.0)) {
        m_beatIncrement = 0.0;
        return;
    }
    const double increment = m_tempo * m_tempoCorrection * m_nudgeFactor / (60.0 * m_sampleRate);
    m_beatIncrement = m_seekDirection == vyxDj::Reverse ? -increment : increment;
}

void SeekModifier::process(const double& beat)
{
    if (!seeking())
        return;
    if (--m_seekJumpCountdown < 0) {
        m_stack->jump(m_seekingForward ? kSeekJumpDistanceInBeats : -kSeekJumpDistanceInBeats, this);
        const double rate = m_stack->sampleRate() > 0.0 ? m_stack->sampleRate() : m_sampleRate;
        m_seekJumpCountdown = static_cast<int32_t>(std::clamp(rate * kSeekJumpIntervalInSeconds, 0.0, 1e9));
    }
    PlaybackModifier::process(beat);
}

void SeekModifier::reset()
{
    PlaybackModifier::reset();
    m_seekingForward = m_seekingBackward = false;
    m_seekDirection = vyxDj::Forward;
    m_seekJumpCountdown = 0;
}

void SeekModifier::announce(bool start)
{
    if (start) {
        SeekEvents::SeekStart event;
        m_stack->eventManager().executeEventInAudio(&event);
    } else {
        SeekEvents::SeekStop event;
        m_stack->eventManager().executeEventInAudio(&event);
    }
}

void SeekModifier::onForwardStart(SeekEvents::ForwardStart*)
{
    m_seekingForward = true;
    m_seekingBackward = false;
    calculateBeatIncrement();
    announce(true);
}

void SeekModifier::onForwardStop(SeekEvents::ForwardStop*)
{
    m_seekJumpCountdown = 0;
    m_seekingForward = false;
    calculateBeatIncrement();
    announce(false);
}

void SeekModifier::onBackwardStart(SeekEvents::BackwardStart*)
{
    m_seekingBackward = true;
    m_seekingForward = false;
    calculateBeatIncrement();
    announce(true);
}

void SeekModifier::onBackwardStop(SeekEvents::BackwardStop*)
{
    m_seekJumpCountdown = 0;
    m_seekingBackward = false;
    calculateBeatIncrement();
    announce(false);
}

void SeekModifier::onSeekDirectionChange(PlaybackEvents::DirectionChange* event)
{
    m_seekDirection = event->direction;
    // The inherited handler ran first, with the old direction.
    calculateBeatIncrement();
}
