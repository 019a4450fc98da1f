#include "QuorinDazuza/SideChainDsp.h"

#include "QuorinDazuza/qhStreamInfo.h"

#include <cmath>

namespace vyx {

SideChainDsp::SideChainDsp(unsigned int sideChainCount)
    : m_count(sideChainCount)
{
    for (unsigned int i = 0; i < sideChainCount; ++i) {
        m_buffers.push_back(std::make_unique<AudioBuffer>());
    }
}

SideChainDsp::~SideChainDsp() = default;

void SideChainDsp::sidechainAudio(unsigned int, float** inputs, unsigned int frames, unsigned int index, long&, long)
{
    if (index >= m_count) {
        return;
    }
    AudioBufferUtils::stereoAdd(m_buffers[index]->data(), inputs, static_cast<int>(frames));
}

void SideChainDsp::sumSideChainsOnFirstChannel(unsigned int frames)
{
    for (uint32_t i = 1; i < m_count; ++i) {
        AudioBufferUtils::stereoAdd(m_buffers[0]->data(), m_buffers[i]->data(), static_cast<int>(frames));
    }
}

void SideChainDsp::clearSideChainBuffers()
{
    for (auto& buffer : m_buffers) {
        buffer->clear();
    }
}

void SideChainDsp::audio(unsigned int inputChannels, float** inputs, unsigned int outputChannels, float** outputs,
    unsigned int frames, long&, long)
{
    if (inputChannels == 2 && outputChannels == 2) {
        sumSideChainsOnFirstChannel(frames);
        for (int c = 0; c < 2; ++c) {
            const float* side = m_count > 0 ? m_buffers[0]->data()[c] : nullptr;
            for (unsigned int j = 0; j < frames; ++j) {
                outputs[c][j] = inputs[c][j] + (side ? side[j] : 0.0f) + outputs[c][j];
            }
        }
    }
    clearSideChainBuffers();
}

bool SideChainDsp::reset(qhStreamInfo* info)
{
    if (info) {
        for (auto& buffer : m_buffers) {
            buffer->setupBuffer(info->getMaxFrames());
        }
    }
    return Dsp::reset(info);
}

SideChainSenderDsp::SideChainSenderDsp() = default;
SideChainSenderDsp::~SideChainSenderDsp() = default;

void SideChainSenderDsp::setReceiver(SideChainDsp* receiver)
{
    m_receiver = receiver;
}

void SideChainSenderDsp::enable(bool on)
{
    if (!m_receiver) {
        return;
    }
    m_ramping.store(true);
    m_targetGain.store(on ? 1.0f : 0.0f);
}

bool SideChainSenderDsp::setStereoChannel(unsigned int index)
{
    if (m_receiver && index >= m_receiver->sideChainCount()) {
        return false;
    }
    m_index.store(index);
    return true;
}

void SideChainSenderDsp::audio(
    unsigned int, float** inputs, unsigned int, float**, unsigned int frames, long& position, long extra)
{
    SideChainDsp* receiver = m_receiver.get();
    const uint32_t index = m_index.load();
    // An index set before a smaller receiver was attached is refused here too.
    if (!receiver || index >= receiver->sideChainCount()) {
        return;
    }
    float** send = m_send.data();
    const float target = m_targetGain.load();
    bool ramped = false;
    if (m_ramping.load()) {
        const float d = (target - m_currentGain) * m_dezipStep;
        if (std::fabs(d) < 1e-6f) {
            m_currentGain = target;
            m_ramping.store(false);
        } else {
            for (unsigned int j = 0; j < frames; ++j) {
                m_currentGain += d;
                send[0][j] = m_currentGain * inputs[0][j];
                send[1][j] = m_currentGain * inputs[1][j];
            }
            ramped = true;
        }
    }
    if (!ramped) {
        for (unsigned int j = 0; j < frames; ++j) {
            send[0][j] = m_currentGain * inputs[0][j];
            send[1][j] = m_currentGain * inputs[1][j];
        }
    }
    receiver->sidechainAudio(2, send, frames, index, position, extra);
}

bool SideChainSenderDsp::reset(qhStreamInfo* info)
{
    if (info) {
        m_send.setupBuffer(info->getMaxFrames());
    }
    return Dsp::reset(info);
}

} // namespace vyx
