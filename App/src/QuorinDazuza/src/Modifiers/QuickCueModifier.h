#pragma once

#include "Modifiers/DeferredJumpAspect.h"
#include "Modifiers/PlaybackModifier.h"

// Slot 5: answers where a quick cue would be set now and jumps to a quick cue when its pad is
// pressed, quantised through the deferred jump while audio runs. On a paused deck it plays from
// the quick cue while the pad is held, advancing the position itself at the deck's tempo, and
// returns to it after release once the fade-out has ended. Audio thread.
class QuickCueModifier : public PlaybackModifier, public DeferredJumpAspect
{
public:
    static constexpr int kType = 5;

    explicit QuickCueModifier(PositionModifierStack* stack);
    ~QuickCueModifier() override;

    void process(const double& beat) override;
    void reset() override;
    void play(PlaybackEvents::Play* event) override;
    void onMuteFadeOutStop(MuteFadeOutEvents::Stop* event) override;
    void calculateBeatIncrement() override;
    bool deferredJumpCondition() override { return !m_cueing; }

    void setCueing(bool cueing);
    void playStateChangedEvent(PlaybackEvents::PlayStateChanged* event);
    void requestQuickCue(CueEvents::RequestQuickCue* event);
    void triggerQuickCue(CueEvents::TriggerQuickCue* event);
    void releaseQuickCue(CueEvents::ReleaseQuickCue* event);

    bool cueing() const { return m_cueing; }
    bool quickCueHeld() const { return m_quickCueHeld; }
    bool returnPending() const { return m_returnPending; }
    double returnBeat() const { return m_returnBeat; }

private:
    // On a paused deck a cueing that ends takes a planned jump with it.
    void dropDeferredJumpIfPaused();
    void announce(bool cueing);

    bool m_cueing = false;
    bool m_quickCueHeld = false;
    bool m_returnPending = false;
    double m_returnBeat = 0.0;
};
