#pragma once

#include "Modifiers/DeferredJumpAspect.h"
#include "Modifiers/Events.h"
#include "Modifiers/LoopRegion.h"
#include "Modifiers/PlayDirectionObserver.h"
#include "Modifiers/PositionModifierBase.h"

// Slot 8: the deck's one current loop. Carries out the loop commands, wraps the play head at the
// loop's far bound once per frame, and carries out phase-keeping jumps into the loop planned by its
// deferred-jump aspect. After a command it writes the resulting region back into the event and
// announces it to the audio listeners. Audio thread only.
class LoopModifier : public PositionModifierBase, public DeferredJumpAspect
{
public:
    static constexpr int kType = 8;

    explicit LoopModifier(PositionModifierStack* stack);
    ~LoopModifier() override;

    void process(const double& beat) override;
    void reset() override;

    void jumpByBeats(double distance, PositionModifierBase* jumper) override;
    bool deferredJumpCondition() override { return true; }
    void deferredJumpGotDisabled() override;

    bool active() const { return m_loopRegion.active(); }
    double startBeat() const { return m_loopRegion.start(); }
    double endBeat() const { return m_loopRegion.end(); }
    vyxDj::LoopRegion loopRegion() const { return m_loopRegion; }
    const vyxDj::LoopRegion& currentLoopRegion() const { return m_loopRegion; }
    void setActive(bool active);
    void updateLoopActive();
    void updateLoopRegionInEvent(LoopEvents::LoopAspect& aspect);
    void createLoopFromEvent(double a, double b, LoopEvents::LoopAspect& aspect);
    // Bounds of an auto loop of `size` around the quantised play head `beat`.
    double autoLoopStartFromEvent(bool fromStart, double beat, double size) const;
    double autoLoopEndFromEvent(bool fromStart, double beat, double size) const;
    void setLoopOut(LoopEvents::SetLoopOut* event);
    void setLoopOutSmart(LoopEvents::SetLoopOut* event);
    void increaseLoopLengthTo(double length);
    void decreaseLoopLengthTo(double length);
    void shiftLoopBy(double distance);
    // Keeps the loop on the same audio when the grid changes; called by the stack.
    void beatGridUpdated(const vyx::refptr<BeatGrid>& newGrid, const vyx::refptr<BeatGrid>& oldGrid);
    void onStartMovePaused(ScratchEvents::StartMovePaused*);
    void onStopMovePaused(ScratchEvents::StopMovePaused*);

    void createAutoLoopEvent(LoopEvents::CreateAutoLoop* event);
    void enableLoopEvent(LoopEvents::Enable* event);
    void enableClosestLoopEvent(LoopEvents::EnableClosest* event);
    void disableLoopEvent(LoopEvents::Disable* event);
    void deleteLoopEvent(LoopEvents::Delete* event);
    void deleteLoopOutEvent(LoopEvents::DeleteLoopOut* event);
    void setLoopInEvent(LoopEvents::SetLoopIn* event);
    void setLoopOutEvent(LoopEvents::SetLoopOut* event);
    void halveLoopEvent(LoopEvents::HalveLoop* event);
    void doubleLoopEvent(LoopEvents::DoubleLoop* event);
    void playbackDirectionChangeEvent(PlaybackEvents::DirectionChange* event);
    void playStateChangedEvent(PlaybackEvents::PlayStateChanged* event) { m_playing = event->playing; }
    void shiftLeftEvent(LoopEvents::ShiftLeft* event);
    void shiftRightEvent(LoopEvents::ShiftRight* event);
    void reloopEvent(LoopEvents::Reloop* event);
    void changeLengthEvent(LoopEvents::ChangeAutoLoopLength* event);
    void createLoopAt(LoopEvents::CreateLoopAt* event);
    void changeAutoLoop(LoopEvents::ChangeAutoLoop* event);
    void loopRollActiveChangedEvent(LoopRollEvents::ActiveChanged* event) { m_loopRollActive = event->active; }
    void onSeekStart(SeekEvents::SeekStart*) { m_seeking = true; }
    void onSeekStop(SeekEvents::SeekStop*) { m_seeking = false; }
    void onSlicerActivated(SlicerEvents::Activate* event);
    void onSlicerDeactivated(SlicerEvents::Deactivate* event);
    void onHalveAutoLoop(LoopEvents::HalveAutoLoop* event);
    void onDoubleAutoLoop(LoopEvents::DoubleAutoLoop* event);
    void analyzed(BeatGridEvents::Analyzed*) { m_gridAnalyzed = true; }

    // Auto-loop indices beyond this give sizes past any track; larger ones from controls start here.
    static constexpr int kLargestAutoLoopIndex = 40;

private:
    double beat() const;
    vyxDj::PlayDirection direction() const { return m_playDirectionObserver->direction(); }
    double quantizedBeat() const;
    void jumpBy(double distance);
    void reselect(double beat) { m_loopRegion.evaluateRenderFunction(beat, direction()); }
    void announceRegion();
    bool isBeatValid(double beat) const;
    double entryBound() const;
    // The shared tail of enable, reloop and enable-closest: request the loop and report it.
    void activateAndReport(LoopEvents::LoopAspect& aspect, Acceptable& acceptable);
    std::pair<double, double> autoLoopBounds(bool fromStart, double beat, double size) const;
    bool tryAutoLoopSize(LoopEvents::CreateAutoLoop& event, double size);

    vyx::refptr<PlayDirectionObserver> m_playDirectionObserver;
    vyxDj::LoopRegion m_loopRegion;
    bool m_playing = false;
    bool m_movePaused = false;
    bool m_loopRollActive = false;
    bool m_seeking = false;
    bool m_slicerActive = false;
    bool m_activeRequested = false;
    bool m_gridAnalyzed = false;
};
