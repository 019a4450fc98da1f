#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

// The time-stretching kit the stretching reader drives: one instance per stretched deck, every
// call but creation on the deck's audio thread. Built on librubberband's real-time mode (R2 engine,
// one thread). Differences the reader must know: a block's work is done in processData(in, n) at
// once (getNumOfProcessCalls() is 0, so no pacing over the block); a restart feeds silence of the
// library's preferred length and drops its start delay, so output begins at the first real input
// frame; getProcessedData keeps what does not fit; getCurrentTimePos counts input net of the
// library's latency (the input equivalent of the output delivered).
class TimeStretcherKit
{
public:
    static constexpr int kMaxFramesNeeded = 4096;

    // Not on the audio thread (allocates). Returns null and sets `error` (non-zero) on failure.
    static std::unique_ptr<TimeStretcherKit> createInstance(
        unsigned channels, float sampleRate, int version, float minCombinedFactor, int& error);
    ~TimeStretcherKit();

    int getMaxFramesNeeded() const { return kMaxFramesNeeded; }
    void reset();
    int getPreFramesNeeded() const;
    // Returns the output frames written to `out` (at most `capacity`).
    int preProcessData(float** in, int frames, float** out, int capacity);
    int getFramesNeeded() const;
    // 0 on success.
    int processData(float** in, int frames);
    int getNumOfProcessCalls() const { return 0; }
    int processData() { return 0; }
    int getProcessedData(float** out, int capacity);
    double getCurrentTimePos() const { return m_inputDelivered; }
    // 0 on success; the factors are limited to what the library takes without reallocating.
    int setStretchPitchQFactor(float stretch, float pitch, bool);

    static constexpr double kMinStretch = 0.45;
    static constexpr double kMaxStretch = 1000.0;
    static constexpr double kMinPitch = 0.05;
    static constexpr double kMaxPitch = 20.0;
    // The stretch × pitch range the library serves without reallocating in real-time mode.
    static constexpr double kMinCombinedFactor = 0.08;
    static constexpr double kMaxCombinedFactor = 500.0;
    // The library reallocates its ring buffers inside process() after some changes of factors
    // (seen when slowing down and on changes of tune: reconfigure resizes them); a speed-up was
    // seen to change without allocating.

private:
    TimeStretcherKit(unsigned channels, float sampleRate, int options);
    void dropStartDelay();
    int retrieve(float** out, int capacity);

    std::unique_ptr<RubberBand::RubberBandStretcher> m_stretcher;
    unsigned m_channels;
    std::vector<std::vector<float>> m_scratch;
    std::vector<float*> m_scratchPointers;
    std::vector<const float*> m_zeroPointers;
    std::vector<float> m_zeros;
    std::size_t m_toDrop = 0;
    double m_ratio = 1.0;
    double m_inputDelivered = 0.0;
};
