#pragma once

#include "Modifiers/Events.h"

class PositionModifierStack;
class PositionModifierBase;

// Plans a jump so that the beat phase does not change: it either waits until the play position has
// the phase the target has in its cell, or jumps at once and lands off the target by the current
// phase. The owning modifier carries out a planned jump in its frame step once it falls due.
// Audio thread only.
class DeferredJumpAspect
{
public:
    explicit DeferredJumpAspect(PositionModifierStack* stack);
    virtual ~DeferredJumpAspect();

    // The stack tells the aspect of every jump before its beat changes.
    virtual void jumpByBeats(double distance, PositionModifierBase* jumper);
    // True refuses to defer on a deck that neither plays nor is slip-paused.
    virtual bool deferredJumpCondition() = 0;
    // Called whenever a pending jump is cancelled.
    virtual void deferredJumpGotDisabled() { }

    // Plans a jump to `target`; false when it should be made at once instead.
    bool jumpDeferred(double target);
    void jumpToBeatAtBeat(double to, double at);
    // True once (clearing the plan) when `beat` has reached the jump-from beat.
    bool beatReachedForJump(double beat);
    bool isActive() const { return m_pending; }
    double beatToJumpTo() const { return m_jumpTo; }
    double beatToJumpFrom() const { return m_jumpFrom; }
    vyxDj::PlayDirection deferredJumpDirection() const { return m_direction; }
    void disable() { cancel(); }
    void reset();
    double fudgeQuantizationDivider() const { return m_fudgeDivider; }
    void setFudgeQuantizationDivider(double divider) { m_fudgeDivider = divider; }

    void onScratchStart(ScratchEvents::Start*);
    void onScratchStop(ScratchEvents::Stop*) { m_scratching = false; }
    void onSlipModePauseChanged(SlipModeEvents::SlipModePause* event);
    void play(PlaybackEvents::Play*) { m_playing = true; }
    void stop(PlaybackEvents::Stop*);
    void stopImmediately(PlaybackEvents::StopImmediately*);
    void directionChange(PlaybackEvents::DirectionChange* event);

protected:
    void cancel();
    // Pending-plan bookkeeping for owners that carry the plan out themselves.
    void clearPending() { m_pending = false; }
    void moveJumpFrom(double distance) { m_jumpFrom += distance; }

private:
    PositionModifierStack* m_aspectStack;
    vyxDj::PlayDirection m_direction = vyxDj::Forward;
    double m_jumpFrom = 0.0;
    double m_jumpTo = 0.0;
    bool m_pending = false;
    bool m_scratching = false;
    bool m_slipModePaused = false;
    bool m_playing = false;
    double m_fudgeDivider = 2.0;
};
