#pragma once

#include "Modifiers/Events.h"

#include <vyx/refcounted.h>

// Follows a deck's play direction and scratch direction from its audio events.
class PlayDirectionObserver : public virtual vyx::refcounted
{
public:
    explicit PlayDirectionObserver(EventManager& manager);
    ~PlayDirectionObserver() override;

    vyxDj::PlayDirection direction() const { return m_direction; }
    vyxDj::PlayDirection scratchAwareDirection() const
    {
        return m_scratching ? static_cast<vyxDj::PlayDirection>(m_scratchDirection) : m_direction;
    }
    void reset();

    void playbackDirectionChangeEvent(PlaybackEvents::DirectionChange* event) { m_direction = event->direction; }
    void onScratchStart(ScratchEvents::Start*) { m_scratching = true; }
    void onScratchStop(ScratchEvents::Stop*) { m_scratching = false; }
    void onScratchDirectionChange(ScratchEvents::DirectionChange* event) { m_scratchDirection = event->direction; }

private:
    EventManager& m_manager;
    vyxDj::PlayDirection m_direction = vyxDj::Forward;
    int m_scratchDirection = 0;
    bool m_scratching = false;
};
