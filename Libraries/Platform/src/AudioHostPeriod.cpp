#include "Platform/AudioHostPeriod.h"

#include <cstring>
#include <ctime>

namespace platform::audio {

AudioHostClient::~AudioHostClient() = default;

HostPeriod::HostPeriod(unsigned maxInputChannels, unsigned maxOutputChannels, unsigned maxFrames)
    : m_maxFrames(maxFrames)
    , m_inputs(maxInputChannels, nullptr)
    , m_outputs(maxOutputChannels, nullptr)
{ }

long long HostPeriod::monotonicRawNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void HostPeriod::split(std::vector<float*>& copy, unsigned channels, float** source)
{
    if (copy.size() < channels) {
        copy.resize(channels, nullptr);
    }
    for (size_t c = 0; c < copy.size(); ++c) {
        copy[c] = c < channels ? source[c] : nullptr;
    }
}

void HostPeriod::run(unsigned deviceRate, unsigned inputChannels, float** inputs, unsigned outputChannels,
    float** outputs, unsigned frames)
{
    for (unsigned c = 0; c < outputChannels && outputs; ++c) {
        if (outputs[c]) {
            std::memset(outputs[c], 0, sizeof(float) * frames);
        }
    }
    if (!m_client) {
        return;
    }
    m_renderStartNs = m_clock();
    if (deviceRate != m_lastSampleRate && m_client->sampleRateChanged(deviceRate)) {
        m_lastSampleRate = deviceRate;
    }
    if (frames <= m_maxFrames) {
        m_client->audio(inputChannels, inputs, outputChannels, outputs, frames, m_renderStartNs);
        return;
    }
    float** in = nullptr;
    float** out = nullptr;
    if (inputs) {
        split(m_inputs, inputChannels, inputs);
        in = m_inputs.data();
    }
    if (outputs) {
        split(m_outputs, outputChannels, outputs);
        out = m_outputs.data();
    }
    auto blockDuration = [this](unsigned blockFrames) {
        return m_lastSampleRate ? static_cast<long long>(blockFrames * 1000000000.0 / m_lastSampleRate) : 0LL;
    };
    unsigned left = frames;
    while (left > m_maxFrames) {
        m_client->audio(inputChannels, in, outputChannels, out, m_maxFrames, m_renderStartNs);
        for (unsigned c = 0; in && c < inputChannels; ++c) {
            if (in[c]) {
                in[c] += m_maxFrames;
            }
        }
        for (unsigned c = 0; out && c < outputChannels; ++c) {
            if (out[c]) {
                out[c] += m_maxFrames;
            }
        }
        m_renderStartNs += blockDuration(m_maxFrames);
        left -= m_maxFrames;
    }
    m_client->audio(inputChannels, in, outputChannels, out, left, m_renderStartNs);
    m_renderStartNs += blockDuration(left);
}

} // namespace platform::audio
