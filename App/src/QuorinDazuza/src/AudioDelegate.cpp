#include "QuorinDazuza/AudioDelegate.h"

#include <cmath>

namespace vyx {

AudioDelegate::AudioDelegate()
{
    for (int c = 0; c < 2; ++c) {
        m_target[c].store(1.0f);
        m_current[c] = 1.0f;
    }
}

AudioDelegate::~AudioDelegate() = default;

void AudioDelegate::setGain(int channel, float gain)
{
    if (channel >= 0 && channel < 2) {
        m_target[channel].store(gain);
    }
}

void AudioDelegate::setGain(float gain)
{
    m_target[0].store(gain);
    m_target[1].store(gain);
}

float AudioDelegate::gain(unsigned channel) const
{
    return channel < 2 ? m_target[channel].load() : 0.0f;
}

void AudioDelegate::updateGain()
{
    m_current[0] = m_target[0].load();
    m_current[1] = m_target[1].load();
}

void AudioDelegate::merge(int channels, float** outputs, int frames)
{
    const int count = channels < m_buffer.numChannels() ? channels : m_buffer.numChannels();
    float** buffer = m_buffer.data();
    for (int i = 0; i < count; ++i) {
        const float target = m_target[i].load(std::memory_order_relaxed);
        float current = m_current[i];
        if (current != target) {
            const float step = (target - current) * m_dezipStep;
            float g = current;
            for (int j = 0; j < frames; ++j) {
                outputs[i][j] += buffer[i][j] * g;
                g += step;
            }
            if (std::fabs(target - g) < 1e-4f) {
                g = target;
            }
            m_current[i] = g;
        } else if (target > 0.0f) {
            for (int j = 0; j < frames; ++j) {
                outputs[i][j] += target * buffer[i][j];
            }
        }
    }
}

} // namespace vyx
