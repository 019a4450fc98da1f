#pragma once

#include "Modifiers/LoopRegion.h"
#include "Modifiers/PlaybackModifier.h"

#include <atomic>

// Slot 4: keeps the slip-mode position, where the track would be without the current excursion
// (scratch, roll, held cue, slice loop, momentary reverse, pause), and moves the play position back
// to it when the excursion ends. The basic variant knows rolls and scratching only. Audio thread,
// except idle() and the idle-side reads.
class BasicSlipModeModifier : public PlaybackModifier
{
public:
    static constexpr int kType = 4;

    explicit BasicSlipModeModifier(PositionModifierStack* stack);
    ~BasicSlipModeModifier() override;

    void process(const double& beat) override;
    void idle() override;
    void reset() override;
    void jumpEvent(double distance, double newBeat, int source) override;
    void setPlaying(bool playing) override;
    void setScratching(bool scratching) override;
    void calculateBeatIncrement() override;

    // Jumps made from a frame step, after the stack was told of them.
    virtual void jump(double distance, double newBeat, int source);
    virtual void activeChangeEvent(SlipModeEvents::ActiveChangeEvent* event);
    virtual void updateInSlipModeAction();

    void loopRollActiveChangedEvent(LoopRollEvents::ActiveChanged* event);
    void offsetSlipModePosition(SlipModeEvents::OffsetSlipModePosition* event);
    void loopChangedEvent(LoopEvents::LoopChanged* event);

    // Idle thread: the two halves of idle().
    void sendUpdatedInSlipModeAction();
    void sendUpdatedSlipModeBeat();

    double slipModePosition() const { return m_slipModePosition; }
    bool active() const { return m_active; }
    bool inSlipModeAction() const { return m_inSlipModeAction; }
    bool inSlipModeActionSent() const { return m_inSlipModeActionSent; }
    double slipModeBeatSent() const { return m_slipModeBeatSent; }
    // Any thread: the slip-mode position of the last frame or change (may be one frame old).
    double idleSideSlipModePosition() const { return m_idleSidePosition.load(std::memory_order_relaxed); }

protected:
    bool excursionStateChanged(bool inAction);
    void setBeatIncrementWhile(bool running);
    void setSlipModePosition(double beat);
    void followPlayHead(double beat);
    void advanceInAction();
    virtual void reevaluateLoops();

    bool m_active = false;
    double m_slipModePosition = 0.0;
    double m_slipModeBeatSent = 0.0;
    bool m_inSlipModeAction = false;
    bool m_inSlipModeActionSent = false;
    bool m_loopRollActive = false;
    vyxDj::LoopRegion m_loop;

private:
    void publish();
    std::atomic<double> m_idleSidePosition { 0.0 };
    std::atomic<bool> m_idleSideInAction { false };
};

// The advanced variant: held quick cues, slice loops, momentary reverse and pauses are excursions
// too, and the slicer's loop is followed while the slicer is fixed.
class SlipModeModifier : public BasicSlipModeModifier
{
public:
    explicit SlipModeModifier(PositionModifierStack* stack);
    ~SlipModeModifier() override;

    void process(const double& beat) override;
    void reset() override;
    void jumpEvent(double distance, double newBeat, int source) override;
    void setPlaying(bool playing) override;
    void calculateBeatIncrement() override;
    void setDirection(vyxDj::PlayDirection direction, bool bleep) override;
    void activeChangeEvent(SlipModeEvents::ActiveChangeEvent* event) override;
    void updateInSlipModeAction() override;

    void updateSlipModePause();
    void setWasPlayingSinceActivation(bool wasPlaying);

    void quickCueChanged(CueEvents::StateChanged* event);
    void slicerLoopChangedEvent(SlicerEvents::LoopChanged* event);
    void onActiveSliceLoopChangedEvent(SlicerEvents::ActiveSliceLoopChanged* event);
    void onSlicerDeactivate(SlicerEvents::Deactivate* event);
    void releaseCue(CueEvents::ReleaseCue* event);
    void slipModeEndChanged(SlipModeEvents::SlipModeEnd* event);
    void setSlicerFixed(SlicerEvents::Fixed* event) { m_slicerFixed = event->value; }

    bool wasPlayingSinceActivation() const { return m_wasPlayingSinceActivation; }
    bool slipModePaused() const { return m_slipModePaused; }

protected:
    void reevaluateLoops() override;

private:
    bool m_sliceLoopActive = false;
    bool m_quickCueActive = false;
    bool m_bleepActive = false;
    vyxDj::LoopRegion m_slicerLoop;
    bool m_wasPlayingSinceActivation = false;
    bool m_slipModePaused = false;
    bool m_slicerFixed = true;
};
