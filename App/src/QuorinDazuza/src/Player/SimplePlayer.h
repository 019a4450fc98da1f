#pragma once

#include "Player/PlayerEvents.h"
#include "Player/TrackSlot.h"

#include "QuorinDazuza/Dsp.h"

#include <atomic>
#include <memory>

// A DSP block that plays one file forward from its start at the file's own speed, with a fade of
// one period whenever it starts or stops. Driven only through events on its owner's event manager:
// Load, UnLoad, PlayPause and Deactivate come in, TrackEnded goes out.
//
// Threads: audio, the audio functions and the PlayPause and Deactivate handlers on the audio
// thread; idle, the load handlers and the time getters on the idle thread.
class SimplePlayer : public vyx::Dsp
{
public:
    using AudioFunction = void (SimplePlayer::*)(float** outputs, unsigned int channels, unsigned int frames);

    explicit SimplePlayer(std::shared_ptr<EventManager> events);
    ~SimplePlayer() override;

    void audio(unsigned int inputChannels, float** inputs, unsigned int outputChannels, float** outputs,
        unsigned int frames, long& position, long extra) override;
    void idle() override;
    void resync(long, double) override { }
    bool reset(qhStreamInfo* info) override;

    virtual void onLoadTrack(PlayerEvents::Load* event);
    void onUnLoadTrack(PlayerEvents::UnLoad* event);
    void onPlayPause(PlayerEvents::PlayPause* event);
    void onDeactivate(PlayerEvents::Deactivate* event);

    void unload();
    void switchAudioFunction(AudioFunction function) { m_active = function; }
    void audioPlayback(float** outputs, unsigned int channels, unsigned int frames);
    void audioPaused(float** outputs, unsigned int channels, unsigned int frames);
    void audioFadePlayback(float** outputs, unsigned int channels, unsigned int frames);
    void audioFadePaused(float** outputs, unsigned int channels, unsigned int frames);
    unsigned int fadeLength(unsigned int frames) const;

    bool isPlaying() const { return m_playing.load(std::memory_order_relaxed); }
    void setPlaying(bool playing) { m_playing.store(playing, std::memory_order_relaxed); }
    // The slot that plays now.
    TrackSlot* getTrackSlot() const { return m_slot.load(std::memory_order_acquire); }
    uint64_t getTrackLengthSamples() const { return getTrackSlot()->trackLength(); }
    double getTrackLengthSeconds() const;
    double getCurrentTimeSeconds() const;
    double getRemainingTimeSeconds() const;
    void setTrackPosition(uint64_t frame) { getTrackSlot()->setTrackPosition(frame); }

protected:
    // Multiplies n samples of each of the first two channels by a ramp from `from`, moving by
    // `step` per sample, clamped to 0..1.
    static void applyRamp(float** channels, unsigned int count, unsigned int frames, float from, float step);
    EventManager& eventManager() const { return *m_events; }
    void setTrackSlot(TrackSlot* slot) { m_slot.store(slot, std::memory_order_release); }

private:
    std::shared_ptr<EventManager> m_events;
    std::unique_ptr<TrackSlot> m_ownedSlot;
    std::atomic<TrackSlot*> m_slot;
    AudioFunction m_active;
    std::atomic<bool> m_playing {false};
};
