#pragma once

#include <cstdint>

class qhStreamInfo;

namespace vyx {

// A multi-channel float buffer that grows and never shrinks. Growing allocates, so it happens in
// reset() (stream changes), never inside an ordinary period.
class AudioBuffer
{
public:
    AudioBuffer();
    ~AudioBuffer();
    AudioBuffer(const AudioBuffer&) = delete;
    AudioBuffer& operator=(const AudioBuffer&) = delete;

    // Reallocates to exactly `frames` when the capacity is smaller; always clears the whole
    // capacity.
    void setupBuffer(long frames);
    void clear();
    bool reset(qhStreamInfo* info);
    void deleteBuffer();

    float** data() const { return m_data; }
    int numChannels() const { return m_channels; }
    int capacity() const { return m_capacity; }

private:
    float** m_data = nullptr;
    int32_t m_capacity = 0;
    int32_t m_channels = 2;
};

// The sample loops the mixer and the blocks share. n <= 0 does nothing; "stereo" means channels
// 0 and 1; ramped gains accumulate by repeated single-precision addition.
struct AudioBufferUtils
{
    static void add(float* dst, float* src, int n);
    static void stereoAdd(float** dst, float** src, int n);
    static void addWithGain(float* dst, float* src, int n, float gain);
    static void stereoAddWithGain(float** dst, float** src, int n, float gain);
    static void addWithGainRamp(float* dst, float* src, int n, float gain, float step);
    static void stereoAddWithGainRamp(float** dst, float** src, int n, float gain, float step);
    static void xfadeWithGainRamp(float* dst, float* src, int n, float gain, float step);
    static void stereoXfadeWithGainRamp(float** dst, float** src, int n, float gain, float step);
    // The gain after each frame is clamped to 0..1; the first frame uses `gain` as given.
    static void applyFade(float* buffer, unsigned n, float gain, float step);
    static void applyStereoFade(float** buffers, unsigned channels, unsigned n, float gain, float step);
};

} // namespace vyx
