#pragma once

#include "Modifiers/Events.h"
#include "Modifiers/PositionModifierBase.h"

// Slot 9: answers where the cue point would be set now, and moves to the cue point when the
// play/cue control asks; on a deck that plays or is still fading out after a stop, the move waits
// for the end of the fade. Audio thread.
class CueModifier : public PositionModifierBase
{
public:
    static constexpr int kType = 9;

    explicit CueModifier(PositionModifierStack* stack);
    ~CueModifier() override;

    void process(const double&) override { }
    void reset() override;

    void requestCue(CueEvents::RequestCue* event);
    void triggerCue(CueEvents::TriggerCue* event);
    void onPlayStutter(CueEvents::PlayStutter* event);
    void onMuteFadeOutStop(MuteFadeOutEvents::Stop*);
    void playStateChangedEvent(PlaybackEvents::PlayStateChanged* event);

    bool cueJumpPending() const { return m_cueJumpPending; }
    double pendingCueBeat() const { return m_pendingCueBeat; }

private:
    void jumpTo(double beat);

    double m_pendingCueBeat = 0.0;
    bool m_cueJumpPending = false;
    bool m_playing = false;
    bool m_awaitingFadeOut = false;
};
