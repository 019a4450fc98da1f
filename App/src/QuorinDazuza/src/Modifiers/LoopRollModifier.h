#pragma once

#include "Modifiers/Events.h"
#include "Modifiers/LoopRegion.h"
#include "Modifiers/PositionModifierBase.h"

// Slot 7: a short loop of 4 / divider beats that starts at the quantised play head when the roll
// divider becomes non-zero and ends when it drops to 0. It wraps from wherever the play head is once
// it passed the far bound, and moves to the landing point of a cue or hot-cue jump. Audio thread.
class LoopRollModifier : public PositionModifierBase
{
public:
    static constexpr int kType = 7;

    // `rollQuantize` in thirty-second notes (2: a quarter beat, 8: one beat).
    LoopRollModifier(PositionModifierStack* stack, double rollQuantize);
    ~LoopRollModifier() override;

    void process(const double& beat) override;
    void reset() override;

    vyxDj::PlayDirection currentDirection() const
    {
        return m_scratching ? m_scratchDirection : m_playbackDirection;
    }
    int divider() const { return m_divider; }
    bool active() const { return m_rollRegion.active(); }
    double startBeat() const { return m_rollRegion.start(); }
    double endBeat() const { return m_rollRegion.end(); }

    void enableLoopRoll();
    void enableLoopRollForward();
    void enableLoopRollReverse();
    void disableLoopRoll();
    void setActive(bool active);
    void changeLoopRollLength();
    void changeLoopLenghtForward();
    void changeLoopLenghtReverse();
    // Every jump made by a jump event, before the stack's beat changes.
    void jumpEvent(double distance, double newBeat, int source);
    void onStartMovePaused(ScratchEvents::StartMovePaused*) { m_movePaused = true; }
    void onStopMovePaused(ScratchEvents::StopMovePaused*) { m_movePaused = false; }

    void playbackDirectionChangeEvent(PlaybackEvents::DirectionChange* event)
    {
        m_playbackDirection = event->direction;
    }
    void playStateChangedEvent(PlaybackEvents::PlayStateChanged* event) { m_playing = event->playing; }
    void dividerChange(LoopRollEvents::DividerChange* event);
    void onScratchStart(ScratchEvents::Start*) { m_scratching = true; }
    void onScratchStop(ScratchEvents::Stop*) { m_scratching = false; }
    void onScratchDirectionChange(ScratchEvents::DirectionChange* event)
    {
        m_scratchDirection = event->direction == 0 ? vyxDj::Forward : vyxDj::Reverse;
    }

private:
    double length() const { return 4.0 / m_divider; }
    double rollStart() const;
    void reselect();
    void announce();

    int m_divider = 0;
    double m_rollQuantize;
    vyxDj::LoopRollRegion m_rollRegion;
    vyxDj::PlayDirection m_playbackDirection = vyxDj::Forward;
    vyxDj::PlayDirection m_rollDirection = vyxDj::Forward;
    bool m_playing = false;
    bool m_movePaused = false;
    vyxDj::PlayDirection m_scratchDirection = vyxDj::Forward;
    bool m_scratching = false;
};
