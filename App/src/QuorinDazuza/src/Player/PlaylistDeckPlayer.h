#pragma once

#include "Player/SimplePlayer.h"

#include <atomic>
#include <vector>

// The playlist deck's player: a simple player with a second slot for the next track and a
// crossfade that swaps the two. Announces, on the idle thread, when the current track is close
// enough to its end for a crossfade, when it ended without one, and when a crossfade swapped the
// slots.
class PlaylistDeckPlayer : public SimplePlayer
{
public:
    explicit PlaylistDeckPlayer(std::shared_ptr<EventManager> events);
    ~PlaylistDeckPlayer() override;

    void idle() override;
    bool reset(qhStreamInfo* info) override;
    void onLoadTrack(PlayerEvents::Load* event) override;
    void onLoadIdleTrack(PlaylistDeckEvents::LoadIdleTrack* event);
    // Audio thread.
    void onTriggerCrossfade(PlaylistDeckEvents::TriggerCrossfade* event);
    void audioCrossfade(float** outputs, unsigned int channels, unsigned int frames);

    // Idle thread; seconds.
    void setCrossfadeTime(float seconds);
    void calculateCrossfadeSamples();
    void lockCrossfadeTime();
    float calculateFadePerBuffer(unsigned int frames) const;

    uint32_t crossfadeSamples() const { return m_crossfadeSamples.load(std::memory_order_relaxed); }
    uint32_t lockedCrossfadeSamples() const { return m_lockedCrossfadeSamples; }
    TrackSlot* getIdleTrackSlot() const { return m_idleSlot.load(std::memory_order_acquire); }

private:
    std::unique_ptr<TrackSlot> m_ownedIdleSlot;
    std::atomic<TrackSlot*> m_idleSlot;
    std::atomic<float> m_crossfadeTime {0.0f};
    std::atomic<uint32_t> m_crossfadeSamples {0};
    uint32_t m_lockedCrossfadeSamples = 0;
    uint32_t m_crossfadeCounter = 0;
    float m_fadeInGain = 0.0f;
    float m_fadeOutGain = 1.0f;
    std::atomic<bool> m_readyNotified {false};
    // Set by the crossfade start on the audio thread; the idle pass tells the Swap listeners, which
    // are idle-thread objects.
    std::atomic<bool> m_swapPending {false};
    std::vector<std::vector<float>> m_crossfadeBuffers;
    float* m_crossfadeChannels[2] = {nullptr, nullptr};
    uint32_t m_channelCount = 0;
    uint32_t m_maxFrames = 0;
};
