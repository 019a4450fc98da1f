#pragma once

#include "Modifiers/Events.h"
#include "Modifiers/PositionModifierBase.h"

// Slot 14: lets a stopped deck coast to rest. While the deck runs it measures what the earlier
// modifiers moved the position per frame; once nothing drives the deck it keeps moving by that
// amount, lowered by a constant deceleration each frame, so the speed falls linearly to zero over
// the ramp-down time. Audio thread; the ramp time arrives as a posted event like every command,
// so the three values it touches are never written from two threads.
class RampDownModifier : public PositionModifierBase
{
public:
    static constexpr int kType = 14;

    explicit RampDownModifier(PositionModifierStack* stack);
    ~RampDownModifier() override;

    void process(const double& beat) override;
    void reset() override;
    // Every jump of the play position; wraps, slices and slip returns keep a running ramp.
    virtual void jump(double distance, double newBeat, PositionModifierBase* source);

    void setRampDownTimeInSeconds(RampDownEvents::ChangeRampTime* event);
    void onSeekStop(SeekEvents::SeekStop*);
    void onScratchStart(ScratchEvents::Start*) { m_scratching = true; }
    void onScratchStop(ScratchEvents::Stop*);
    void onPlayStateChanged(PlaybackEvents::PlayStateChanged* event) { m_playing = event->playing; }
    void onCueTriggered(CueEvents::TriggerCue*);
    void tempoChange(PlaybackEvents::PlaybackTempoChange* event);
    void directionChange(PlaybackEvents::DirectionChange* event);
    void quickCueChanged(CueEvents::StateChanged* event);
    void onRampDownStart(ScratchEvents::RampDownStart*);
    void onRampDownStop(ScratchEvents::RampDownStop*);

    double speed() const { return m_speed; }
    double deceleration() const { return m_deceleration; }
    double rampDownTime() const { return m_rampDownTime; }
    bool inRampDownSent() const { return m_inRampDownSent; }

private:
    bool running() const { return m_playing || m_scratching || m_quickCueActive; }
    void announce(bool value);
    void reannounce() { announce(m_inRampDown); }
    // The decrement that brings `speed` to 0 in the ramp time; a time of 0 ends a ramp at once.
    double decelerationFor(double speed) const;

    double m_lastBeat = 0.0;
    double m_speed = 0.0;
    double m_deceleration = 0.0;
    double m_rampDownTime = 0.0;
    bool m_scratching = false;
    bool m_playing = false;
    double m_lastTempo = 120.0;
    vyxDj::PlayDirection m_direction = vyxDj::Forward;
    bool m_inRampDownSent = false;
    bool m_quickCueActive = false;
    bool m_inRampDown = false;
};
