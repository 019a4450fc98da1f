#include "Modifiers/PlaybackModifier.h"

#include "Modifiers/PositionModifierStack.h"

#include <cmath>

PlaybackModifier::PlaybackModifier(PositionModifierStack* stack, int type)
    : PositionModifierBase(stack, type)
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &PlaybackModifier::play, false);
    m.registerListener(this, &PlaybackModifier::stop, false);
    m.registerListener(this, &PlaybackModifier::stopImmediately, false);
    m.registerListener(this, &PlaybackModifier::onQuickCueTriggered, false);
    m.registerListener(this, &PlaybackModifier::directionChange, false);
    m.registerListener(this, &PlaybackModifier::originalTempoChange, false);
    m.registerListener(this, &PlaybackModifier::playbackTempoChange, false);
    m.registerListener(this, &PlaybackModifier::tempoCorrection, false);
    m.registerListener(this, &PlaybackModifier::onScratchStart, false);
    m.registerListener(this, &PlaybackModifier::onScratchStop, false);
    m.registerListener(this, &PlaybackModifier::onRampUpStart, false);
    m.registerListener(this, &PlaybackModifier::onRampUpStop, false);
    m.registerListener(this, &PlaybackModifier::onRampDownStart, false);
    m.registerListener(this, &PlaybackModifier::onRampDownStop, false);
    m.registerListener(this, &PlaybackModifier::onMotorStateChanged, false);
    // The ramp time reaches the transport as a posted event, on the audio thread like every
    // other input of the stop rule.
    m.registerListener(this, &PlaybackModifier::onRampTimeChanged, false);
    m.registerListener(this, &PlaybackModifier::onNudgeStart, false);
    m.registerListener(this, &PlaybackModifier::onNudgeStop, false);
    m.registerListener(this, &PlaybackModifier::onNudge, false);
    m.registerListener(this, &PlaybackModifier::onMuteFadeOutStop, false);
}

PlaybackModifier::~PlaybackModifier()
{
    EventManager& m = m_stack->eventManager();
    m.unregisterListener(this, &PlaybackModifier::play, false);
    m.unregisterListener(this, &PlaybackModifier::stop, false);
    m.unregisterListener(this, &PlaybackModifier::stopImmediately, false);
    m.unregisterListener(this, &PlaybackModifier::onQuickCueTriggered, false);
    m.unregisterListener(this, &PlaybackModifier::directionChange, false);
    m.unregisterListener(this, &PlaybackModifier::originalTempoChange, false);
    m.unregisterListener(this, &PlaybackModifier::playbackTempoChange, false);
    m.unregisterListener(this, &PlaybackModifier::tempoCorrection, false);
    m.unregisterListener(this, &PlaybackModifier::onScratchStart, false);
    m.unregisterListener(this, &PlaybackModifier::onScratchStop, false);
    m.unregisterListener(this, &PlaybackModifier::onRampUpStart, false);
    m.unregisterListener(this, &PlaybackModifier::onRampUpStop, false);
    m.unregisterListener(this, &PlaybackModifier::onRampDownStart, false);
    m.unregisterListener(this, &PlaybackModifier::onRampDownStop, false);
    m.unregisterListener(this, &PlaybackModifier::onMotorStateChanged, false);
    m.unregisterListener(this, &PlaybackModifier::onRampTimeChanged, false);
    m.unregisterListener(this, &PlaybackModifier::onNudgeStart, false);
    m.unregisterListener(this, &PlaybackModifier::onNudgeStop, false);
    m.unregisterListener(this, &PlaybackModifier::onNudge, false);
    m.unregisterListener(this, &PlaybackModifier::onMuteFadeOutStop, false);
}

void PlaybackModifier::calculateBeatIncrement()
{
    if (m_scratching) {
        m_beatIncrement = 0.0;
    } else if (playing() || m_runOut) {
        const double increment = m_tempo * m_tempoCorrection * m_nudgeFactor / 60.0 / m_sampleRate;
        m_beatIncrement = m_direction == vyxDj::Reverse ? -increment : increment;
    } else {
        m_beatIncrement = 0.0;
    }
}

void PlaybackModifier::processWaitingForBuffer(const double& beat)
{
    if (!m_waitingForBuffer)
        return;
    const auto& reader = m_stack->beatAudioReader();
    if (reader && reader->isPositionStreamed(beat)) {
        setPlaying(true);
        m_waitingForBuffer = false;
    }
}

void PlaybackModifier::process(const double& beat)
{
    processWaitingForBuffer(beat);
    if (m_jumped) {
        m_jumped = false;
        return;
    }
    m_stack->setBeat(beat + m_beatIncrement);
    if (m_tempoCorrection != 1.0)
        calculateBeatIncrement();
}

void PlaybackModifier::reset()
{
    m_beatIncrement = 0.0;
    m_playing = m_runOut = m_jumped = m_scratching = m_waitingForBuffer = false;
    m_direction = vyxDj::Forward;
    m_tempoCorrection = 1.0;
    m_nudgeFactor = 1.0;
}

void PlaybackModifier::sampleRateChanged(const double&)
{
    calculateBeatIncrement();
}

void PlaybackModifier::jumpEvent(double, double, int)
{
    m_jumped = true;
}

void PlaybackModifier::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    if (playing) {
        m_stack->resetIsAtEnd();
        m_playing = true;
        m_runOut = false;
    } else {
        m_playing = false;
        m_runOut = m_runOutOnStop;
    }
    calculateBeatIncrement();
}

void PlaybackModifier::setScratching(bool scratching)
{
    m_scratching = scratching;
    calculateBeatIncrement();
}

void PlaybackModifier::setDirection(vyxDj::PlayDirection direction, bool)
{
    if (direction == m_direction)
        return;
    m_direction = direction;
    calculateBeatIncrement();
}

void PlaybackModifier::play(PlaybackEvents::Play* event)
{
    const auto& reader = m_stack->beatAudioReader();
    const bool streamed = reader && reader->isPositionStreamed(m_stack->beat());
    if (streamed || event->force) {
        setPlaying(true);
        event->accepted = true;
    } else {
        m_waitingForBuffer = true;
    }
}

void PlaybackModifier::stop(PlaybackEvents::Stop* event)
{
    m_waitingForBuffer = false;
    m_runOutOnStop = m_rampTimeSet.load(std::memory_order_relaxed) ? false : !m_motorControlled;
    setPlaying(false);
    event->accepted = true;
}

void PlaybackModifier::stopImmediately(PlaybackEvents::StopImmediately* event)
{
    m_waitingForBuffer = false;
    m_runOutOnStop = true;
    setPlaying(false);
    event->accepted = true;
}

void PlaybackModifier::onQuickCueTriggered(CueEvents::TriggerQuickCue*)
{
    if (!m_runOut)
        return;
    m_runOut = false;
    calculateBeatIncrement();
}

void PlaybackModifier::directionChange(PlaybackEvents::DirectionChange* event)
{
    setDirection(event->direction, event->bleep);
}

void PlaybackModifier::originalTempoChange(BeatGridEvents::OriginalTempoChanged* event)
{
    m_tempo = m_tempo * (event->originalTempo / m_originalTempo);
    m_originalTempo = event->originalTempo;
    calculateBeatIncrement();
}

void PlaybackModifier::playbackTempoChange(PlaybackEvents::PlaybackTempoChange* event)
{
    m_tempo = event->tempo;
    calculateBeatIncrement();
}

void PlaybackModifier::tempoCorrection(PlaybackEvents::TempoCorrection* event)
{
    m_tempoCorrection = event->factor;
    calculateBeatIncrement();
}

void PlaybackModifier::onRampTimeChanged(RampDownEvents::ChangeRampTime* event)
{
    m_rampTimeSet.store(std::fabs(event->rampTime) > 1e-12, std::memory_order_relaxed);
}

void PlaybackModifier::onNudgeStop(NudgeEvents::Stop*)
{
    m_nudgeFactor = 1.0;
    calculateBeatIncrement();
}

void PlaybackModifier::onNudge(NudgeEvents::Nudge* event)
{
    m_nudgeFactor = event->value;
    calculateBeatIncrement();
}

void PlaybackModifier::onMuteFadeOutStop(MuteFadeOutEvents::Stop*)
{
    m_runOut = false;
    calculateBeatIncrement();
}

double PlaybackModifier::boundedBarPhaseInBeats(double x)
{
    double r = std::fmod(x, 4.0) + 4.0;
    if (r >= 4.0)
        r -= 4.0;
    return r;
}

double PlaybackModifier::invertedBarPhase(double x)
{
    const double r = 4.0 - boundedBarPhaseInBeats(x);
    return r == 4.0 ? 0.0 : r;
}

double PlaybackModifier::nearestBeatWithSameBarPhase(double a, double b)
{
    const double d = a - b;
    if (d > 2.0)
        return d - 4.0;
    if (d < -2.0)
        return d + 4.0;
    return d;
}

double PlaybackModifier::nearestBeatWithSameBeatPhase(double a, double b)
{
    const double d = std::fmod(a - b, 1.0);
    if (d > 0.5)
        return d - 1.0;
    if (d < -0.5)
        return d + 1.0;
    return d;
}
