#include "Modifiers/QuickCueModifier.h"

#include "Modifiers/PositionModifierStack.h"

#include <cmath>

QuickCueModifier::QuickCueModifier(PositionModifierStack* stack)
    : PlaybackModifier(stack, kType)
    , DeferredJumpAspect(stack)
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &QuickCueModifier::playStateChangedEvent, false);
    m.registerListener(this, &QuickCueModifier::requestQuickCue, false);
    m.registerListener(this, &QuickCueModifier::triggerQuickCue, false);
    m.registerListener(this, &QuickCueModifier::releaseQuickCue, false);
}

QuickCueModifier::~QuickCueModifier()
{
    EventManager& m = PlaybackModifier::m_stack->eventManager();
    m.unregisterListener(this, &QuickCueModifier::playStateChangedEvent, false);
    m.unregisterListener(this, &QuickCueModifier::requestQuickCue, false);
    m.unregisterListener(this, &QuickCueModifier::triggerQuickCue, false);
    m.unregisterListener(this, &QuickCueModifier::releaseQuickCue, false);
}

void QuickCueModifier::calculateBeatIncrement()
{
    // A playing deck is moved by the transport; a paused one by this modifier while it plays a
    // held quick cue, or while it runs out towards a pending return.
    const bool moving = m_cueing || (m_runOut && m_returnPending);
    if (PlaybackModifier::m_scratching || playing() || !moving || !(m_sampleRate > 0.0)) {
        m_beatIncrement = 0.0;
        return;
    }
    const double increment = m_tempo * m_tempoCorrection * m_nudgeFactor / 60.0 / m_sampleRate;
    m_beatIncrement = PlaybackModifier::m_direction == vyxDj::Reverse ? -increment : increment;
}

void QuickCueModifier::announce(bool cueing)
{
    CueEvents::StateChanged changed(cueing);
    m_stack->eventManager().executeEventInAudio(&changed);
}

void QuickCueModifier::dropDeferredJumpIfPaused()
{
    if (!playing())
        disable();
}

void QuickCueModifier::setCueing(bool cueing)
{
    if (cueing == m_cueing)
        return;
    m_runOut = !cueing;
    m_cueing = cueing;
    if (!cueing)
        dropDeferredJumpIfPaused();
    announce(cueing);
    calculateBeatIncrement();
}

void QuickCueModifier::playStateChangedEvent(PlaybackEvents::PlayStateChanged*)
{
    if (!m_cueing)
        return;
    m_runOut = true;
    m_cueing = false;
    dropDeferredJumpIfPaused();
    announce(false);
    calculateBeatIncrement();
}

void QuickCueModifier::requestQuickCue(CueEvents::RequestQuickCue* event)
{
    event->beat = m_stack->beatQuantizer().quantizeToNearest(m_stack->beat());
}

void QuickCueModifier::triggerQuickCue(CueEvents::TriggerQuickCue* event)
{
    const double target = event->value;
    // Quick cues come from drives: a target that is not a number moves nothing.
    if (!std::isfinite(target))
        return;
    m_quickCueHeld = true;
    m_returnPending = false;
    if (jumpDeferred(target))
        return;
    if (!playing() || m_stack->isSlipModeActive())
        setCueing(true);
    m_stack->jumpEvent(target - m_stack->beat(), this);
}

void QuickCueModifier::releaseQuickCue(CueEvents::ReleaseQuickCue* event)
{
    m_quickCueHeld = false;
    if (!m_cueing)
        return;
    if (playing()) {
        m_runOut = true;
        m_cueing = false;
    } else {
        // A scratching deck never returns.
        if (!PlaybackModifier::m_scratching && !m_returnPending && std::isfinite(event->value)) {
            m_returnBeat = event->value;
            m_returnPending = true;
        }
        m_cueing = false;
        m_runOut = true;
        disable();
    }
    announce(false);
    calculateBeatIncrement();
}

void QuickCueModifier::onMuteFadeOutStop(MuteFadeOutEvents::Stop*)
{
    m_runOut = false;
    calculateBeatIncrement();
    if (!m_returnPending)
        return;
    m_returnPending = false;
    m_stack->jumpEvent(m_returnBeat - m_stack->beat(), this);
}

void QuickCueModifier::play(PlaybackEvents::Play* event)
{
    m_returnPending = false;
    PlaybackModifier::play(event);
}

void QuickCueModifier::process(const double& beat)
{
    if (!m_cueing && !m_quickCueHeld && !isActive())
        return;
    if (isActive()) {
        const double s = m_stack->slipModeBeat();
        const double from = beatToJumpFrom();
        const double to = beatToJumpTo();
        if (beatReachedForJump(s)) {
            // Lands at the target plus what the track has already run past the trigger beat.
            const double delta = (to - beat) - (from - s);
            if (!m_stack->isSlipModeActive()) {
                m_stack->jump(delta, this);
            } else if (m_quickCueHeld) {
                setCueing(true);
                m_stack->jump(delta, this);
            }
        }
    }
    PlaybackModifier::process(beat);
}

void QuickCueModifier::reset()
{
    PlaybackModifier::reset();
    DeferredJumpAspect::reset();
    m_quickCueHeld = m_returnPending = false;
    m_returnBeat = 0.0;
}
