#include "QuorinDazuza/AudioBuffer.h"

#include "QuorinDazuza/qhStreamInfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vyx {

AudioBuffer::AudioBuffer()
{
    setupBuffer(1024);
}

AudioBuffer::~AudioBuffer()
{
    deleteBuffer();
}

void AudioBuffer::setupBuffer(long frames)
{
    if (m_capacity < frames) {
        deleteBuffer();
        m_data = new float*[m_channels];
        for (int c = 0; c < m_channels; ++c) {
            m_data[c] = new float[static_cast<size_t>(frames)];
        }
        m_capacity = static_cast<int32_t>(frames);
    }
    clear();
}

void AudioBuffer::clear()
{
    if (!m_data) {
        return;
    }
    for (int c = 0; c < m_channels; ++c) {
        std::memset(m_data[c], 0, sizeof(float) * static_cast<size_t>(m_capacity));
    }
}

bool AudioBuffer::reset(qhStreamInfo* info)
{
    setupBuffer(info->getMaxFrames());
    return true;
}

void AudioBuffer::deleteBuffer()
{
    if (m_data) {
        for (int c = 0; c < m_channels; ++c) {
            delete[] m_data[c];
        }
        delete[] m_data;
    }
    m_data = nullptr;
    m_capacity = 0;
}

void AudioBufferUtils::add(float* dst, float* src, int n)
{
    for (int j = 0; j < n; ++j) {
        dst[j] += src[j];
    }
}

void AudioBufferUtils::stereoAdd(float** dst, float** src, int n)
{
    add(dst[0], src[0], n);
    add(dst[1], src[1], n);
}

void AudioBufferUtils::addWithGain(float* dst, float* src, int n, float gain)
{
    for (int j = 0; j < n; ++j) {
        dst[j] = std::fma(src[j], gain, dst[j]);
    }
}

void AudioBufferUtils::stereoAddWithGain(float** dst, float** src, int n, float gain)
{
    addWithGain(dst[0], src[0], n, gain);
    addWithGain(dst[1], src[1], n, gain);
}

void AudioBufferUtils::addWithGainRamp(float* dst, float* src, int n, float gain, float step)
{
    for (int j = 0; j < n; ++j) {
        dst[j] = std::fma(src[j], gain, dst[j]);
        gain += step;
    }
}

void AudioBufferUtils::stereoAddWithGainRamp(float** dst, float** src, int n, float gain, float step)
{
    addWithGainRamp(dst[0], src[0], n, gain, step);
    addWithGainRamp(dst[1], src[1], n, gain, step);
}

void AudioBufferUtils::xfadeWithGainRamp(float* dst, float* src, int n, float gain, float step)
{
    for (int j = 0; j < n; ++j) {
        dst[j] = std::fma(src[j] - dst[j], gain, dst[j]);
        gain += step;
    }
}

void AudioBufferUtils::stereoXfadeWithGainRamp(float** dst, float** src, int n, float gain, float step)
{
    xfadeWithGainRamp(dst[0], src[0], n, gain, step);
    xfadeWithGainRamp(dst[1], src[1], n, gain, step);
}

void AudioBufferUtils::applyFade(float* buffer, unsigned n, float gain, float step)
{
    for (unsigned j = 0; j < n; ++j) {
        buffer[j] *= gain;
        gain = std::clamp(gain + step, 0.0f, 1.0f);
    }
}

void AudioBufferUtils::applyStereoFade(float** buffers, unsigned channels, unsigned n, float gain, float step)
{
    for (unsigned c = 0; c < channels; ++c) {
        applyFade(buffers[c], n, gain, step);
    }
}

} // namespace vyx
