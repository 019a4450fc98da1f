#pragma once

#include "Modifiers/Events.h"
#include "Modifiers/PositionModifierBase.h"

#include <atomic>

// The deck's transport (slot 3): plays, stops, runs out, follows tempo, nudges and ramps, and
// starts only once the audio at the position is decoded. Audio thread.
class PlaybackModifier : public PositionModifierBase
{
public:
    static constexpr int kType = 3;

    explicit PlaybackModifier(PositionModifierStack* stack, int type = kType);
    ~PlaybackModifier() override;

    void process(const double& beat) override;
    void reset() override;
    void sampleRateChanged(const double& rate) override;
    virtual void jumpEvent(double distance, double newBeat, int source);
    virtual bool playing() const { return m_playing; }
    virtual void play(PlaybackEvents::Play* event);
    virtual void tempoCorrection(PlaybackEvents::TempoCorrection* event);
    virtual void onMuteFadeOutStop(MuteFadeOutEvents::Stop* event);
    virtual void setPlaying(bool playing);
    virtual void setScratching(bool scratching);
    virtual void calculateBeatIncrement();
    virtual void setDirection(vyxDj::PlayDirection direction, bool bleep);

    void stop(PlaybackEvents::Stop* event);
    void stopImmediately(PlaybackEvents::StopImmediately* event);
    void onQuickCueTriggered(CueEvents::TriggerQuickCue* event);
    void directionChange(PlaybackEvents::DirectionChange* event);
    void originalTempoChange(BeatGridEvents::OriginalTempoChanged* event);
    void playbackTempoChange(PlaybackEvents::PlaybackTempoChange* event);
    void onScratchStart(ScratchEvents::Start*) { setScratching(true); }
    void onScratchStop(ScratchEvents::Stop*) { setScratching(false); }
    void onRampUpStart(ScratchEvents::RampUpStart*) { setScratching(true); }
    void onRampUpStop(ScratchEvents::RampUpStop*) { setScratching(false); }
    void onRampDownStart(ScratchEvents::RampDownStart*) { setScratching(true); }
    void onRampDownStop(ScratchEvents::RampDownStop*) { setScratching(false); }
    void onMotorStateChanged(MotorStateChangeEvent* event) { m_motorControlled = event->value; }
    void onRampTimeChanged(RampDownEvents::ChangeRampTime* event);
    void onNudgeStart(NudgeEvents::Start*) { m_nudgeFactor = 1.0; }
    void onNudgeStop(NudgeEvents::Stop*);
    void onNudge(NudgeEvents::Nudge* event);

    // The wait step of process() alone, for derived modifiers.
    void processWaitingForBuffer(const double& beat);

    double tempo() const { return m_tempo; }
    double combinedTempo() const { return m_tempo * m_tempoCorrection * m_nudgeFactor; }
    vyxDj::PlayDirection direction() const { return m_direction; }
    double beatIncrement() const { return m_beatIncrement; }
    bool waitingForBuffer() const { return m_waitingForBuffer; }
    bool runOut() const { return m_runOut; }

    static double boundedBarPhaseInBeats(double x);
    static double invertedBarPhase(double x);
    static double nearestBeatWithSameBarPhase(double a, double b);
    static double nearestBeatWithSameBeatPhase(double a, double b);

protected:
    double m_originalTempo = 120.0;
    double m_tempo = 120.0;
    double m_tempoCorrection = 1.0;
    bool m_playing = false;
    bool m_runOut = false;
    vyxDj::PlayDirection m_direction = vyxDj::Forward;
    double m_beatIncrement = 0.0;
    bool m_jumped = false;
    bool m_scratching = false;
    double m_nudgeFactor = 1.0;
    bool m_waitingForBuffer = false;
    bool m_runOutOnStop = true;
    bool m_motorControlled = false;
    std::atomic<bool> m_rampTimeSet { false };
};
