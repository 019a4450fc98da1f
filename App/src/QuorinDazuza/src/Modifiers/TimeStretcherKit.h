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
    std::size_t extraDelay() const { return m_extraDelay; }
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
    // Tune within two octaves around the original.
    static constexpr double kMinPitch = 0.5;
    static constexpr double kMaxPitch = 2.0;
    // The library changes its analysis window (and reallocates its onset detector inside process())
    // once stretch × pitch passes about 260; the layer keeps below it. A stretch of 200 is a speed of
    // 0.5 %, which the deck plays muted anyway.
    static constexpr double kMinCombinedFactor = 0.08;
    static constexpr double kMaxCombinedFactor = 100.0;

private:
    TimeStretcherKit(unsigned channels, float sampleRate, int options);
    // Runs the library once through the factors the deck can ask for, off the audio thread: it
    // grows its buffers and builds its resampler tables on the first use of a factor, inside
    // process(), and keeps them.
    void warmUp();
    void runSilence(int blocks);
    void measureExtraDelay();
    void dropStartDelay();
    int retrieve(float** out, int capacity);

    std::unique_ptr<RubberBand::RubberBandStretcher> m_stretcher;
    unsigned m_channels;
    std::vector<std::vector<float>> m_scratch;
    std::vector<float*> m_scratchPointers;
    std::vector<const float*> m_zeroPointers;
    std::vector<float> m_zeros;
    std::size_t m_toDrop = 0;
    std::size_t m_extraDelay = 0; // output frames at 1:1

    double m_ratio = 1.0;
    double m_inputDelivered = 0.0;
};
