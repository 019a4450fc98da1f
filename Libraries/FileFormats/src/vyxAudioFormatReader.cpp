#include "FileFormats/vyxAudioFormatReader.h"

#include <algorithm>
#include <cstring>

uint32_t vyxAudioFormatReader::getFrames(
    float** channels, int64_t framePosition, uint32_t frameCount, unsigned outputChannels)
{
    const unsigned n = numChannels();
    if (n == 0) {
        return 0;
    }
    if (m_scratch.size() < size_t(n) * frameCount) {
        m_scratch.resize(size_t(n) * frameCount);
    }
    const unsigned k = outputChannels == 0 ? n : outputChannels;
    const uint32_t got = getSamples(m_scratch.data(), framePosition * n, n * frameCount);
    const uint32_t frames = got / n;
    if (got >= n) {
        for (unsigned c = 0; c < k && c < n; ++c) {
            float* out = channels[c];
            for (uint32_t j = 0; j < frames; ++j) {
                out[j] = m_scratch[size_t(j) * n + c];
            }
        }
    }
    for (unsigned c = n; c < k; ++c) {
        std::fill(channels[c], channels[c] + frameCount, 0.0f);
    }
    return frames;
}

uint32_t vyxAudioFormatReader::getFramesAsStereo(float* left, float* right, int64_t framePosition, uint32_t frameCount)
{
    const unsigned n = numChannels();
    if (n == 1) {
        const uint32_t got = getSamples(left, framePosition, frameCount);
        std::copy(left, left + got, right);
        return got;
    }
    if (n == 2) {
        float* channels[2] = { left, right };
        return getFrames(channels, framePosition, frameCount, 0);
    }
    return 0;
}

uint32_t vyxAudioFormatReader::getFramesAsMono(float* buffer, int64_t framePosition, uint32_t frameCount)
{
    const unsigned n = numChannels();
    if (n == 0) {
        return 0;
    }
    if (m_scratch.size() < size_t(n) * frameCount) {
        m_scratch.resize(size_t(n) * frameCount);
    }
    const uint32_t got = getSamples(m_scratch.data(), framePosition * n, n * frameCount);
    const uint32_t frames = got / n;
    if (got < n) {
        return frames;
    }
    const float factor = 1.0f / float(n);
    for (uint32_t i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (unsigned c = 0; c < n; ++c) {
            sum += m_scratch[size_t(i) * n + c];
        }
        buffer[i] = factor * sum;
    }
    return frames;
}
