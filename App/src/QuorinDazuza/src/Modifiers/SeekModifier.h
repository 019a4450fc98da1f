#pragma once

#include "Modifiers/PlaybackModifier.h"

#include <cstdint>

// Slot 12: fast search while a seek button is held: one-beat jumps about every 50 ms and, on a
// stopped deck, the normal playback advance in the deck's direction. Built on the transport so it
// follows the same tempo, correction, nudge and scratch state. Audio thread.
class SeekModifier : public PlaybackModifier
{
public:
    static constexpr int kType = 12;
    static constexpr double kSeekJumpDistanceInBeats = 1.0;
    static constexpr double kSeekJumpIntervalInSeconds = 0.05;

    explicit SeekModifier(PositionModifierStack* stack);
    ~SeekModifier() override;

    void process(const double& beat) override;
    void reset() override;
    void calculateBeatIncrement() override;

    void onForwardStart(SeekEvents::ForwardStart*);
    void onForwardStop(SeekEvents::ForwardStop*);
    void onBackwardStart(SeekEvents::BackwardStart*);
    void onBackwardStop(SeekEvents::BackwardStop*);
    void onSeekDirectionChange(PlaybackEvents::DirectionChange* event);

    bool seeking() const { return m_seekingForward || m_seekingBackward; }
    static double seekJumpDistanceInBeats() { return kSeekJumpDistanceInBeats; }
    int32_t seekJumpCountdown() const { return m_seekJumpCountdown; }

private:
    void announce(bool start);

    bool m_seekingForward = false;
    bool m_seekingBackward = false;
    vyxDj::PlayDirection m_seekDirection = vyxDj::Forward;
    int32_t m_seekJumpCountdown = 0;
};
