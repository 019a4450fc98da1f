#pragma once

#include "Modifiers/Events.h"
#include "Modifiers/PositionModifierBase.h"

#include <cstdint>

// Slot 0: times the short fade-out after a stop and announces its end, which ends the transport's
// run-out, so a stopped deck fades instead of clicking. Audio thread.
class MuteFadeOutModifier : public PositionModifierBase
{
public:
    static constexpr int kType = 0;
    explicit MuteFadeOutModifier(PositionModifierStack* stack);
    ~MuteFadeOutModifier() override;

    void process(const double& beat) override;
    void fadeOutInit(uint32_t frames);
    void fadeOutCancel() { m_fadePosition = m_fadeLength + 1; }
    bool inFadeOut() const { return m_fadePosition < m_fadeLength; }

    void onPlay(PlaybackEvents::Play*) { fadeOutCancel(); }
    void onStop(PlaybackEvents::Stop*);
    void onStopImmediately(PlaybackEvents::StopImmediately*);

private:
    uint32_t m_fadeLength = 0;
    uint32_t m_fadePosition = 1;
};

// Slot 2: jumps to a beat at once; beat jumps add up and wait until the target is decoded.
class JumpModifier : public PositionModifierBase
{
public:
    static constexpr int kType = 2;
    explicit JumpModifier(PositionModifierStack* stack);
    ~JumpModifier() override;

    void process(const double&) override { }
    void reset() override;
    // Audio thread, once per period before the frames.
    void preAudioUpdate();

    void jumpEvent(JumpEvents::Jump* event);
    void jumpByBeatsEvent(JumpEvents::JumpByBeats* event);

    bool jumpPending() const { return m_jumpPending; }
    double pendingJumpDistance() const { return m_pendingJumpDistance; }

private:
    bool m_jumpPending = false;
    double m_pendingJumpDistance = 0.0;
};

// Slot 15: lands this deck on the beat of the deck it copies.
class InstantDoubleModifier : public PositionModifierBase
{
public:
    static constexpr int kType = 15;
    explicit InstantDoubleModifier(PositionModifierStack* stack);
    ~InstantDoubleModifier() override;

    void process(const double&) override { }
    void jumpEvent(InstantDoubleEvents::Jump* event);
};
