#include "QuorinDazuza/Dsp.h"

#include "QuorinDazuza/qhStreamInfo.h"

#include <cmath>

namespace vyx {

Dsp::Dsp() = default;
Dsp::~Dsp() = default;

bool Dsp::reset(qhStreamInfo* info)
{
    if (info) {
        m_sampleRate = info->getSampleRate();
        m_samplePeriod = 1.0f / m_sampleRate;
        const float maxFrames = static_cast<float>(info->getMaxFrames());
        m_dezipStep = 32.0f * m_samplePeriod;
        if (maxFrames * m_dezipStep > 1.0f) {
            m_dezipStep = 1.0f / maxFrames;
        }
        m_framesPer200ms = static_cast<int32_t>(m_sampleRate * 0.2f);
        m_streamInfo = info;
    }
    m_counter = 0;
    return true;
}

void Dsp::setActive(bool active)
{
    if (!active && m_active.load()) {
        onDeActivation();
    }
    m_active.store(active);
}

bool Dsp::outputIsSilent(float** buffers, long frames, long offset, int channels)
{
    const int examined = channels < 1 ? 1 : channels;
    for (int c = 0; c < examined; ++c) {
        for (long j = 0; j < frames; ++j) {
            if (std::fabs(buffers[c][offset + j]) > SILENT) {
                return false;
            }
        }
    }
    return true;
}

bool nearlyEqual(float a, float b)
{
    const float diff = a - b;
    if (std::fabs(diff) < 1.1920929e-7f) {
        return true;
    }
    float relative;
    if (std::fabs(b) > std::fabs(a) && b != 0.0f) {
        relative = diff / b;
    } else if (std::fabs(a) > std::fabs(b) && a != 0.0f) {
        relative = diff / a;
    } else {
        return a == b;
    }
    // A NaN quotient fails the comparison and so counts as different.
    return std::fabs(relative) <= 1e-5f;
}

} // namespace vyx
