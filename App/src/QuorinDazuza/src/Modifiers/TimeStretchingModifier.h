#pragma once

#include "Modifiers/Events.h"
#include "Modifiers/PlayDirectionObserver.h"
#include "Modifiers/PositionModifierBase.h"

#include <memory>

class ElastiqueFader;

// Steers the deck's stretch fader (slot 13): speed and pitch, stretched or unstretched reading,
// cross-fades after jumps, the effective direction; never moves the beat. Audio thread, except
// the pre-buffer request and idle().
class TimeStretchingModifier : public PositionModifierBase
{
public:
    static constexpr int kType = 13;
    static constexpr double kMinSpeedInElastique = 0.001;
    static constexpr double kMinStretchedLoopLengthInSeconds = 0.03125;
    static constexpr double kMaxJumpDistanceInUnstretchedSamples = 3.0;

    explicit TimeStretchingModifier(PositionModifierStack* stack);
    ~TimeStretchingModifier() override;

    void process(const double& beat) override;
    void reset() override;
    // Idle thread: writes the stretcher's failure, once.
    void idle() override;

    void setElastique(std::shared_ptr<ElastiqueFader> fader);
    void jumpTo(double beat, PositionModifierBase* jumper);
    void performElastiqueJumpToBeat(double beat, PositionModifierBase* jumper);
    void updateDirectionInElastique(bool a, bool b);
    void evaluateCurrentLoopRegion(double beat);
    void processSpeedChange(double beat);
    void processPitchChange();
    void calculateSpeed();
    void updateBaseSpeed();
    void checkSpeedThreshold(double speed);
    void lockSpeed(bool locked);
    void requestFadeToStretchedIfNeeded();
    void startScratch();
    void stopScratch();

    // Any thread: the request is carried out by the audio thread in its next period.
    void onCreatePreBufferAt(TimeStretchingEvents::CreatePreBufferAt* event);
    void onOriginalTempoChanged(BeatGridEvents::OriginalTempoChanged* event) { m_originalTempo = event->originalTempo; }
    void onPlaybackTempoChange(PlaybackEvents::PlaybackTempoChange* event);
    void onLoopChanged(LoopEvents::LoopChanged* event);
    void onPlayStateChanged(PlaybackEvents::PlayStateChanged* event);
    void onCueStateChanged(CueEvents::StateChanged* event);
    void onScratchStart(ScratchEvents::Start*) { startScratch(); }
    void onScratchStop(ScratchEvents::Stop*) { stopScratch(); }
    void onKeyLockActive(TimeStretchingEvents::KeyLockActive* event);
    void onNudge(NudgeEvents::Nudge* event);
    void onTempoCorrection(PlaybackEvents::TempoCorrection* event);
    void onJump(JumpEvents::Jump* event);
    void onNudgeStop(NudgeEvents::Stop*);
    // A pitch factor that is not a positive number would stop the stretcher: it is ignored.
    void onPitchChanged(TimeStretchingEvents::PitchChanged* event)
    {
        if (event->value > 0.0 && event->value < 1e6)
            m_requestedPitch = event->value;
    }
    void onDirectionChange(PlaybackEvents::DirectionChange* event);
    void onScratchDirectionChange(ScratchEvents::DirectionChange* event);
    void onStartMovePaused(ScratchEvents::StartMovePaused*);
    void onStopMovePaused(ScratchEvents::StopMovePaused*) { m_movingPaused = false; }
    void onSlipModeActiveChange(SlipModeEvents::ActiveChangeEvent* event) { m_slipModeActive = event->value; }

    double speed() const { return m_speed; }
    bool keyLock() const { return m_keyLock; }
    bool loopTooShort() const { return m_loopTooShort; }
    bool belowSpeedThreshold() const { return m_belowSpeedThreshold; }
    vyxDj::PlayDirection stretchDirection() const { return m_stretchDirection; }

private:
    double fileFrameOfBeat(double beat) const;

    std::shared_ptr<ElastiqueFader> m_fader;
    double m_speed = 1.0;
    double m_appliedSpeed = 1.0;
    double m_baseSpeed = 1.0;
    double m_nudgeFactor = 1.0;
    double m_tempoCorrection = 1.0;
    double m_appliedPitch = 1.0;
    double m_requestedPitch = 1.0;
    double m_lastBeat = -1.0;
    bool m_keyLock = true;
    bool m_scratching = false;
    double m_originalTempo = 120.0;
    double m_playbackTempo = 0.0;
    vyxDj::PlayDirection m_playDirection = vyxDj::Forward;
    vyxDj::PlayDirection m_scratchDirection = vyxDj::Forward;
    vyxDj::PlayDirection m_stretchDirection = vyxDj::Forward;
    vyxDj::LoopRegion m_loop;
    bool m_playing = false;
    bool m_cueActive = false;
    bool m_loopTooShort = false;
    bool m_slipModeActive = false;
    bool m_belowSpeedThreshold = false;
    bool m_movingPaused = false;
    vyx::refptr<PlayDirectionObserver> m_observer;
};
