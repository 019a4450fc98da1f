#include "Modifiers/JumpModifiers.h"

#include "Modifiers/PositionModifierStack.h"

#include <cmath>

MuteFadeOutModifier::MuteFadeOutModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, kType)
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &MuteFadeOutModifier::onPlay, false);
    m.registerListener(this, &MuteFadeOutModifier::onStop, false);
    m.registerListener(this, &MuteFadeOutModifier::onStopImmediately, false);
}

MuteFadeOutModifier::~MuteFadeOutModifier()
{
    EventManager& m = m_stack->eventManager();
    m.unregisterListener(this, &MuteFadeOutModifier::onPlay, false);
    m.unregisterListener(this, &MuteFadeOutModifier::onStop, false);
    m.unregisterListener(this, &MuteFadeOutModifier::onStopImmediately, false);
}

void MuteFadeOutModifier::process(const double&)
{
    if (m_fadePosition > m_fadeLength)
        return;
    if (m_fadePosition == m_fadeLength) {
        MuteFadeOutEvents::Stop stop;
        m_stack->eventManager().executeEventInAudio(&stop);
    }
    ++m_fadePosition;
}

void MuteFadeOutModifier::fadeOutInit(uint32_t frames)
{
    m_fadePosition = 0;
    m_fadeLength = frames == 0 ? 0 : frames - 1;
}

void MuteFadeOutModifier::onStop(PlaybackEvents::Stop*)
{
    const auto& reader = m_stack->beatAudioReader();
    fadeOutInit(reader ? reader->muteFadeLengthSamples() : 0);
}

void MuteFadeOutModifier::onStopImmediately(PlaybackEvents::StopImmediately*)
{
    const auto& reader = m_stack->beatAudioReader();
    fadeOutInit(reader ? reader->muteFadeLengthSamples() : 0);
}

JumpModifier::JumpModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, kType)
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &JumpModifier::jumpEvent, false);
    m.registerListener(this, &JumpModifier::jumpByBeatsEvent, false);
}

JumpModifier::~JumpModifier()
{
    EventManager& m = m_stack->eventManager();
    m.unregisterListener(this, &JumpModifier::jumpEvent, false);
    m.unregisterListener(this, &JumpModifier::jumpByBeatsEvent, false);
}

void JumpModifier::reset()
{
    m_jumpPending = false;
    m_pendingJumpDistance = 0.0;
}

void JumpModifier::preAudioUpdate()
{
    if (!m_jumpPending)
        return;
    const auto& reader = m_stack->beatAudioReader();
    ElastiqueUtils::PreBufferPurpose purpose = ElastiqueUtils::DeferredJumpTarget;
    if (!reader || !reader->isMarkerReadyAndRequestIfNeeded(m_stack->beat() + m_pendingJumpDistance, purpose))
        return;
    m_stack->jumpEvent(m_pendingJumpDistance, this);
    m_jumpPending = false;
    m_pendingJumpDistance = 0.0;
}

void JumpModifier::jumpEvent(JumpEvents::Jump* event)
{
    // Targets come from drives and controls: a NaN target would poison the position for good.
    if (!std::isfinite(event->value))
        return;
    m_stack->jumpEvent(event->value - m_stack->beat(), this);
}

void JumpModifier::jumpByBeatsEvent(JumpEvents::JumpByBeats* event)
{
    if (!std::isfinite(event->value))
        return;
    m_pendingJumpDistance += event->value;
    m_jumpPending = true;
}

InstantDoubleModifier::InstantDoubleModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, kType)
{
    stack->eventManager().registerListener(this, &InstantDoubleModifier::jumpEvent, false);
}

InstantDoubleModifier::~InstantDoubleModifier()
{
    m_stack->eventManager().unregisterListener(this, &InstantDoubleModifier::jumpEvent, false);
}

void InstantDoubleModifier::jumpEvent(InstantDoubleEvents::Jump* event)
{
    if (!std::isfinite(event->value))
        return;
    m_stack->jumpEvent(event->value - m_stack->beat(), this);
}
