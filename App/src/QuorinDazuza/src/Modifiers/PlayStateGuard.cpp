#include "Modifiers/PlayStateGuard.h"

#include "Modifiers/PositionModifierStack.h"

PlayStateGuard::PlayStateGuard(PositionModifierStack* stack)
    : m_stack(stack)
{
    EventManager& m = stack->eventManager();
    m.registerListener(this, &PlayStateGuard::play, false);
    m.registerListener(this, &PlayStateGuard::stop, false);
    m.registerListener(this, &PlayStateGuard::stopImmediately, false);
}

PlayStateGuard::~PlayStateGuard()
{
    EventManager& m = m_stack->eventManager();
    m.unregisterListener(this, &PlayStateGuard::play, false);
    m.unregisterListener(this, &PlayStateGuard::stop, false);
    m.unregisterListener(this, &PlayStateGuard::stopImmediately, false);
}

void PlayStateGuard::setPlaying(bool playing)
{
    if (playing == m_playing)
        return;
    m_playing = playing;
    PlaybackEvents::PlayStateChanged changed(playing);
    m_stack->eventManager().executeEventInAudio(&changed);
}
