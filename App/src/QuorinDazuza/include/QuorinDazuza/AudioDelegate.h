#pragma once

#include "QuorinDazuza/AudioBuffer.h"

#include <vyx/refcounted.h>

namespace vyx {

// The buffer a chain renders into, summed into another chain with smoothed per-channel gains.
class AudioDelegate : public refcounted
{
public:
    AudioDelegate();
    ~AudioDelegate() override;

    // Control thread: target gains, reached over the next periods.
    void setGain(int channel, float gain);
    void setGain(float gain);
    float gain(unsigned channel) const;
    // Jumps to the targets: the next merge applies them without a ramp.
    void updateGain();
    void setDezipStep(float step) { m_dezipStep = step; }
    float dezipStep() const { return m_dezipStep; }
    float currentGain(unsigned channel) const { return m_current[channel]; }

    // Audio thread: outputs[i][j] += buffer[i][j] * gain for the first min(channels, 2) channels.
    void merge(int channels, float** outputs, int frames);

    AudioBuffer& buffer() { return m_buffer; }

private:
    AudioBuffer m_buffer;
    std::atomic<float> m_target[2];
    float m_current[2];
    float m_dezipStep = 0.0f;
};

} // namespace vyx
