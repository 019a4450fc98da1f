#pragma once

#include "Modifiers/Events.h"
#include "Modifiers/PositionModifierBase.h"

#include <cstdint>

// Slot 11: turns the platter's angle steps into position at the track's own tempo, one revolution
// being 1.8 s of music, and reports each change of the scratch direction. Audio thread; the angle
// steps belong to the scratch control and stay valid for the period they were handed over in.
class ScratchModifier : public PositionModifierBase
{
public:
    static constexpr int kType = 11;
    static constexpr double kSecondsPerRevolution = 1.8;

    explicit ScratchModifier(PositionModifierStack* stack);
    ~ScratchModifier() override;

    void process(const double& beat) override;
    void reset() override;

    void setScratchAngleData(const double* steps, uint32_t count);
    // A jump is not a movement of the hand.
    void jumpTo(double beat) { m_lastBeat = beat; }
    bool scratching() const { return m_scratching; }
    bool movePaused() const { return m_movePaused; }
    vyxDj::PlayDirection scratchDirection() const { return m_scratchDirection; }

    static double angleToBeat(double angle, double tempo) { return tempo / 60.0 * kSecondsPerRevolution / 360.0 * angle; }
    static double beatToAngle(double beats, double tempo) { return beats / (tempo / 60.0 / (1.0 / kSecondsPerRevolution) / 360.0); }

    void onStart(ScratchEvents::Start*) { m_scratching = true; }
    void onStop(ScratchEvents::Stop*) { stopScratching(); }
    void onStartMovePaused(ScratchEvents::StartMovePaused*);
    void onStopMovePaused(ScratchEvents::StopMovePaused*) { m_movePaused = false; }
    void onInRampDown(RampDownEvents::InRampDown* event) { m_inRampDown = event->value; }
    void onRampUpStart(ScratchEvents::RampUpStart*) { m_scratching = true; }
    void onRampUpStop(ScratchEvents::RampUpStop*) { stopScratching(); }
    void onRampDownStart(ScratchEvents::RampDownStart*) { m_scratching = true; }
    void onRampDownStop(ScratchEvents::RampDownStop*) { stopScratching(); }
    void onOriginalTempoChanged(BeatGridEvents::OriginalTempoChanged* event) { m_originalTempo = event->originalTempo; }

private:
    // A stop drops the period's steps so no stale period is replayed.
    void stopScratching()
    {
        m_scratching = false;
        m_angleData = nullptr;
    }
    void updateDirection(double beat);

    bool m_scratching = false;
    bool m_movePaused = false;
    uint32_t m_angleIndex = 0;
    const double* m_angleData = nullptr;
    uint32_t m_angleCount = 0;
    vyxDj::PlayDirection m_scratchDirection = vyxDj::Forward;
    bool m_inRampDown = false;
    double m_lastBeat = 0.0;
    double m_originalTempo = 120.0;
};
