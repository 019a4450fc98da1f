#pragma once

#include "Modifiers/Events.h"

#include <memory>

class BeatAudioReaderBase;
class PositionModifierStack;

// Decides whether the deck must be silent and tells its reader, which fades: a deck that is not
// meant to sound, one whose position stands still, and one creeping below the stretcher's speed
// threshold (unless a hand or a ramp moves it). Not a modifier: it only watches. Audio thread.
class MuteGuard
{
public:
    explicit MuteGuard(PositionModifierStack* stack);
    virtual ~MuteGuard();

    // A new reader starts in the guard's state.
    void setBeatAudioReader(std::shared_ptr<BeatAudioReaderBase> reader);
    // After every frame step, with the stack's new beat.
    void setBeat(double beat);
    void checkForMuteStateUpdate();
    void sendMuteState();
    void reset();

    void playStateChangedEvent(PlaybackEvents::PlayStateChanged* event);
    void onScratchStart(ScratchEvents::Start*);
    void onScratchStop(ScratchEvents::Stop*);
    void onQuickCueChanged(CueEvents::StateChanged* event);
    void onInRampDownChanged(RampDownEvents::InRampDown* event);
    void belowSpeedThresholdChanged(TimeStretchingEvents::BelowSpeedThresholdChanged* event);

    bool muted() const { return m_muted; }
    bool moving() const { return m_moving; }

private:
    std::shared_ptr<BeatAudioReaderBase> m_reader;
    PositionModifierStack* m_stack;
    bool m_muted = true;
    bool m_playing = false;
    bool m_quickCueActive = false;
    bool m_scratching = false;
    bool m_inRampDown = false;
    double m_lastBeat = 0.0;
    bool m_moving = false;
    bool m_belowSpeedThreshold = false;
};
