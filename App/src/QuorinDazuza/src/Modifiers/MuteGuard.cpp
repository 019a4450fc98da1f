#include "Modifiers/MuteGuard.h"

#include "Modifiers/PositionModifierStack.h"

#include <algorithm>
#include <cmath>

MuteGuard::MuteGuard(PositionModifierStack* stack)
    : m_stack(stack)
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &MuteGuard::playStateChangedEvent, false);
    m.registerListener(this, &MuteGuard::onScratchStart, false);
    m.registerListener(this, &MuteGuard::onScratchStop, false);
    m.registerListener(this, &MuteGuard::onQuickCueChanged, false);
    m.registerListener(this, &MuteGuard::onInRampDownChanged, false);
    m.registerListener(this, &MuteGuard::belowSpeedThresholdChanged, false);
}

MuteGuard::~MuteGuard()
{
    EventManager& m = m_stack->eventManager();
    m.unregisterListener(this, &MuteGuard::playStateChangedEvent, false);
    m.unregisterListener(this, &MuteGuard::onScratchStart, false);
    m.unregisterListener(this, &MuteGuard::onScratchStop, false);
    m.unregisterListener(this, &MuteGuard::onQuickCueChanged, false);
    m.unregisterListener(this, &MuteGuard::onInRampDownChanged, false);
    m.unregisterListener(this, &MuteGuard::belowSpeedThresholdChanged, false);
}

void MuteGuard::setBeatAudioReader(std::shared_ptr<BeatAudioReaderBase> reader)
{
    m_reader = std::move(reader);
    sendMuteState();
}

void MuteGuard::setBeat(double beat)
{
    // A relative change above 1e-12: two equal beats, zeros included, stand still.
    const bool moving = std::fabs(beat - m_lastBeat) * 1e12 > std::min(std::fabs(beat), std::fabs(m_lastBeat));
    if (moving != m_moving) {
        m_moving = moving;
        checkForMuteStateUpdate();
    }
    m_lastBeat = beat;
}

void MuteGuard::checkForMuteStateUpdate()
{
    bool muted;
    if (!m_playing && !m_scratching && !m_quickCueActive && !m_inRampDown)
        muted = true;
    else if (!m_moving)
        muted = true;
    else
        muted = m_belowSpeedThreshold && !m_scratching && !m_inRampDown;
    if (muted == m_muted)
        return;
    m_muted = muted;
    sendMuteState();
}

void MuteGuard::sendMuteState()
{
    if (m_reader)
        m_reader->setMuted(m_muted);
}

void MuteGuard::reset()
{
    m_muted = true;
    m_playing = m_quickCueActive = m_scratching = m_inRampDown = m_moving = false;
    m_lastBeat = 0.0;
}

void MuteGuard::playStateChangedEvent(PlaybackEvents::PlayStateChanged* event)
{
    m_playing = event->playing;
    checkForMuteStateUpdate();
}

void MuteGuard::onScratchStart(ScratchEvents::Start*)
{
    m_scratching = true;
    checkForMuteStateUpdate();
}

void MuteGuard::onScratchStop(ScratchEvents::Stop*)
{
    m_scratching = false;
    checkForMuteStateUpdate();
}

void MuteGuard::onQuickCueChanged(CueEvents::StateChanged* event)
{
    m_quickCueActive = event->value;
    checkForMuteStateUpdate();
}

void MuteGuard::onInRampDownChanged(RampDownEvents::InRampDown* event)
{
    m_inRampDown = event->value;
    checkForMuteStateUpdate();
}

void MuteGuard::belowSpeedThresholdChanged(TimeStretchingEvents::BelowSpeedThresholdChanged* event)
{
    m_belowSpeedThreshold = event->value;
    checkForMuteStateUpdate();
}
