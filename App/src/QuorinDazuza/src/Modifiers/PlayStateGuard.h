#pragma once

#include "Modifiers/Events.h"

class PositionModifierStack;

// Turns play and stop commands into one edge-triggered PlayStateChanged, executed at once so its
// listeners see the new state before the next event. A play that waits for its audio still
// counts as playing. Audio thread.
class PlayStateGuard
{
public:
    explicit PlayStateGuard(PositionModifierStack* stack);
    virtual ~PlayStateGuard();

    void play(PlaybackEvents::Play*) { setPlaying(true); }
    void stop(PlaybackEvents::Stop*) { setPlaying(false); }
    void stopImmediately(PlaybackEvents::StopImmediately*) { setPlaying(false); }
    void setPlaying(bool playing);
    // Without an event: the stack's listeners are reset with it.
    void reset() { m_playing = false; }

    bool playing() const { return m_playing; }

private:
    PositionModifierStack* m_stack;
    bool m_playing = false;
};
