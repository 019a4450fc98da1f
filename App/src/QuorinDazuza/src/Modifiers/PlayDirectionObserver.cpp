#include "Modifiers/PlayDirectionObserver.h"

PlayDirectionObserver::PlayDirectionObserver(EventManager& manager)
    : m_manager(manager)
{
    m_manager.registerListener(this, &PlayDirectionObserver::playbackDirectionChangeEvent, false);
    m_manager.registerListener(this, &PlayDirectionObserver::onScratchStart, false);
    m_manager.registerListener(this, &PlayDirectionObserver::onScratchStop, false);
    m_manager.registerListener(this, &PlayDirectionObserver::onScratchDirectionChange, false);
}

PlayDirectionObserver::~PlayDirectionObserver()
{
    m_manager.unregisterListener(this, &PlayDirectionObserver::playbackDirectionChangeEvent, false);
    m_manager.unregisterListener(this, &PlayDirectionObserver::onScratchStart, false);
    m_manager.unregisterListener(this, &PlayDirectionObserver::onScratchStop, false);
    m_manager.unregisterListener(this, &PlayDirectionObserver::onScratchDirectionChange, false);
}

void PlayDirectionObserver::reset()
{
    m_direction = vyxDj::Forward;
    m_scratchDirection = 0;
    m_scratching = false;
}
