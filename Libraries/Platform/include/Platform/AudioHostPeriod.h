#pragma once

#include <cstdint>
#include <vector>

// The simulated audio host: what the unit's audio device layer does with each device period,
// a pacing loop that stands in for the sound card's clock, and a float WAV sink for goldens.
namespace platform::audio {

// The program's side of an audio period.
class AudioHostClient
{
public:
    virtual ~AudioHostClient();
    // Audio thread: the device now runs at `rate`. False asks to be told again next period.
    virtual bool sampleRateChanged(unsigned rate) = 0;
    // Audio thread: one block of at most the host's largest block. `renderStartNs` is the
    // CLOCK_MONOTONIC_RAW time at which the block's audio starts.
    virtual void audio(unsigned inputChannels, float** inputs, unsigned outputChannels, float** outputs,
        unsigned frames, long long renderStartNs)
        = 0;
};

// The host's steps for one device period: zero the outputs, stamp the render start, report a
// rate change on the audio thread, and hand the period over in blocks of at most `maxFrames`.
// Allocates only when a split period has more channels than given at construction.
class HostPeriod
{
public:
    static constexpr unsigned kDefaultMaxFrames = 1024;

    HostPeriod(unsigned maxInputChannels, unsigned maxOutputChannels, unsigned maxFrames = kDefaultMaxFrames);

    void setClient(AudioHostClient* client) { m_client = client; }
    // Audio thread.
    void run(unsigned deviceRate, unsigned inputChannels, float** inputs, unsigned outputChannels, float** outputs,
        unsigned frames);

    long long renderStartNs() const { return m_renderStartNs; }
    unsigned lastSampleRate() const { return m_lastSampleRate; }
    unsigned maxFrames() const { return m_maxFrames; }
    // Replaces the raw clock (tests: a deterministic render start).
    using ClockNs = long long (*)();
    void setClock(ClockNs clock) { m_clock = clock; }

    static long long monotonicRawNs();

private:
    static void split(std::vector<float*>& copy, unsigned channels, float** source);

    AudioHostClient* m_client = nullptr;
    unsigned m_maxFrames;
    unsigned m_lastSampleRate = 0;
    long long m_renderStartNs = 0;
    ClockNs m_clock = &monotonicRawNs;
    std::vector<float*> m_inputs;
    std::vector<float*> m_outputs;
};

} // namespace platform::audio
