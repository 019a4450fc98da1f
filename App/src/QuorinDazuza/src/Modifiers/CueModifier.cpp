#include "Modifiers/CueModifier.h"

#include "Modifiers/PositionModifierStack.h"

#include <cmath>

CueModifier::CueModifier(PositionModifierStack* stack)
    : PositionModifierBase(stack, kType)
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &CueModifier::requestCue, false);
    m.registerListener(this, &CueModifier::triggerCue, false);
    m.registerListener(this, &CueModifier::onPlayStutter, false);
    m.registerListener(this, &CueModifier::onMuteFadeOutStop, false);
    m.registerListener(this, &CueModifier::playStateChangedEvent, false);
}

CueModifier::~CueModifier()
{
    EventManager& m = m_stack->eventManager();
    m.unregisterListener(this, &CueModifier::requestCue, false);
    m.unregisterListener(this, &CueModifier::triggerCue, false);
    m.unregisterListener(this, &CueModifier::onPlayStutter, false);
    m.unregisterListener(this, &CueModifier::onMuteFadeOutStop, false);
    m.unregisterListener(this, &CueModifier::playStateChangedEvent, false);
}

void CueModifier::reset()
{
    m_pendingCueBeat = 0.0;
    m_cueJumpPending = m_playing = m_awaitingFadeOut = false;
}

void CueModifier::jumpTo(double beat)
{
    // Cue points come from drives: a target that is not a number would poison the position.
    if (std::isfinite(beat))
        m_stack->jumpEvent(beat - m_stack->beat(), this);
}

void CueModifier::requestCue(CueEvents::RequestCue* event)
{
    if (m_cueJumpPending) {
        event->beat = m_pendingCueBeat;
        return;
    }
    const double beat = m_stack->beatQuantizer().quantizeToNearest(m_stack->beat());
    TimeStretchingEvents::CreatePreBufferAt prebuffer(beat, ElastiqueUtils::CuePoint);
    m_stack->eventManager().executeEventInIdle(prebuffer);
    event->beat = beat;
}

void CueModifier::triggerCue(CueEvents::TriggerCue* event)
{
    if (m_cueJumpPending)
        return;
    if (!m_playing && !m_awaitingFadeOut) {
        jumpTo(event->value);
        return;
    }
    m_pendingCueBeat = event->value;
    m_cueJumpPending = true;
}

void CueModifier::onPlayStutter(CueEvents::PlayStutter* event)
{
    jumpTo(event->value);
}

void CueModifier::onMuteFadeOutStop(MuteFadeOutEvents::Stop*)
{
    m_awaitingFadeOut = false;
    if (!m_cueJumpPending)
        return;
    m_cueJumpPending = false;
    jumpTo(m_pendingCueBeat);
}

void CueModifier::playStateChangedEvent(PlaybackEvents::PlayStateChanged* event)
{
    m_cueJumpPending = false;
    m_playing = event->playing;
    m_awaitingFadeOut = !event->playing;
}
