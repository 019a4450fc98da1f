#include "QuorinDazuza/DspChain.h"

#include "QuorinDazuza/qhStreamInfo.h"

#include <QThread>

#include <algorithm>

namespace vyx {

template<class T> void PublishedList<T>::publish(const std::vector<T>& list)
{
    for (;;) {
        const uint8_t write = m_write.load();
        if (!(m_inUse.load() && m_read.load() != write)) {
            break;
        }
        QThread::sleep(1);
    }
    const uint8_t target = static_cast<uint8_t>(1 - m_write.load());
    m_copies[target] = list;
    m_write.store(target);
}

template class PublishedList<DspSlot>;
template class PublishedList<refptr<AudioDelegate>>;

DspChain::DspChain()
{
    m_publishedDelegates.publish(m_delegates);
    m_publishedSlots.publish(m_slots);
}

DspChain::~DspChain() = default;

void DspChain::setDspToSlot(Dsp* dsp, unsigned int slot)
{
    if (slot >= m_slots.size()) {
        m_slots.resize(slot + 1);
    }
    if (m_slots[slot].dsp.get() == dsp) {
        return;
    }
    resetDspIfNeeded(dsp);
    m_slots[slot].dsp = dsp;
    m_publishedSlots.publish(m_slots);
}

void DspChain::setBypassForSlot(bool bypass, unsigned int slot)
{
    if (slot >= m_slots.size() || m_slots[slot].bypass == bypass) {
        return;
    }
    m_slots[slot].bypass = bypass;
    m_publishedSlots.publish(m_slots);
}

Dsp* DspChain::dspInSlot(unsigned int slot) const
{
    return slot < m_slots.size() ? m_slots[slot].dsp.get() : nullptr;
}

void DspChain::registerAudioDelegate(AudioDelegate* delegate)
{
    delegate->setDezipStep(m_chainDezipStep);
    m_delegates.emplace_back(delegate);
    m_publishedDelegates.publish(m_delegates);
}

void DspChain::removeAudioDelegate(AudioDelegate* delegate)
{
    auto it = std::find(m_delegates.begin(), m_delegates.end(), delegate);
    if (it == m_delegates.end()) {
        return;
    }
    m_delegates.erase(it);
    m_publishedDelegates.publish(m_delegates);
}

bool DspChain::hasAudioDelegate(AudioDelegate* delegate) const
{
    return std::find(m_delegates.begin(), m_delegates.end(), delegate) != m_delegates.end();
}

void DspChain::resetDspIfNeeded(Dsp* dsp)
{
    if (!dsp || !m_streamInfo) {
        return;
    }
    qhStreamInfo* own = dsp->streamInfo();
    if (!own || !nearlyEqual(own->getSampleRate(), m_streamInfo->getSampleRate())
        || m_streamInfo->getMaxFrames() < own->getMaxFrames()) {
        dsp->reset(m_streamInfo);
    }
}

void DspChain::mergeDelegates(unsigned int channels, float** outputs, unsigned int frames)
{
    std::vector<refptr<AudioDelegate>>& delegates = m_publishedDelegates.beginRead();
    for (const refptr<AudioDelegate>& delegate : delegates) {
        delegate->merge(static_cast<int>(channels), outputs, static_cast<int>(frames));
    }
    m_publishedDelegates.endRead();
}

void DspChain::fadeOnBypass(float** outputs, float** processed, unsigned int frames, bool towardBypass)
{
    const float step = 1.0f / static_cast<float>(frames + 1);
    for (int c = 0; c < 2; ++c) {
        float g = towardBypass ? 1.0f : 0.0f;
        const float dg = towardBypass ? -step : step;
        for (unsigned int j = 0; j < frames; ++j) {
            outputs[c][j] = outputs[c][j] + (processed[c][j] - outputs[c][j]) * g;
            g += dg;
        }
    }
}

void DspChain::audio(unsigned int inputChannels, float** inputs, unsigned int outputChannels, float** outputs,
    unsigned int frames, long& position, long extra)
{
    // Compared by channel buffer, not by pointer array: a channel thread renders into the same
    // buffers through an array of its own.
    if (m_clearOnAudio.load() && m_outputDelegate && outputs && outputs[0] == m_outputDelegate->buffer().data()[0]) {
        m_outputDelegate->buffer().clear();
    }
    long passPosition = position;
    mergeDelegates(outputChannels, outputs, frames);

    std::vector<DspSlot>& slotList = m_publishedSlots.beginRead();
    bool first = true;
    const bool noInput = inputs == nullptr || inputChannels == 0;
    float* monoPair[2] = { nullptr, nullptr };
    for (DspSlot& slot : slotList) {
        if (!slot.dsp) {
            if (slot.appliedBypass != slot.bypass) {
                slot.appliedBypass = slot.bypass;
            }
            continue;
        }
        // The copy holds a reference for the whole pass; a local one keeps the block alive even
        // if the copy is replaced, without ever dropping the last reference here.
        refptr<Dsp> dsp = slot.dsp;
        bool doReset = false;
        const bool active = dsp->isActive();
        if (!dsp->streamInfo()) {
            slot.resetPending = true;
            slot.lastActive = active;
            doReset = true;
        } else if (active == slot.lastActive) {
            doReset = slot.resetPending;
        } else {
            slot.lastActive = active;
            if (!active) {
                doReset = slot.resetPending;
            } else if (m_streamInfo
                && (!nearlyEqual(dsp->streamInfo()->getSampleRate(), m_streamInfo->getSampleRate())
                    || m_streamInfo->getMaxFrames() < dsp->streamInfo()->getMaxFrames())) {
                doReset = true;
            } else {
                doReset = slot.resetPending;
            }
        }
        if (doReset) {
            slot.resetPending = false;
            dsp->reset(m_streamInfo);
        }

        float** target = outputs;
        if (active) {
            slot.bypass = dsp->shouldBypass();
            if (slot.bypass || slot.appliedBypass) {
                m_bypassBuffer.clear();
                target = m_bypassBuffer.data();
            }
            bool called = true;
            if (noInput) {
                dsp->audio(2, outputs, outputChannels, target, frames, passPosition, extra);
            } else if (inputChannels == 1) {
                float** in = outputs;
                if (first) {
                    monoPair[0] = inputs[0];
                    monoPair[1] = inputs[0];
                    in = monoPair;
                }
                dsp->audio(2, in, outputChannels, target, frames, passPosition, extra);
            } else if (inputChannels == 2) {
                dsp->audio(2, first ? inputs : outputs, outputChannels, target, frames, passPosition, extra);
            } else {
                called = false;
            }
            if (called && !slot.bypass) {
                first = false;
            }
        }

        if (slot.appliedBypass != slot.bypass) {
            if (m_fadeOnBypassEnabled) {
                fadeOnBypass(outputs, target, frames, slot.bypass);
            }
            setBypassed(slot.bypass);
            dsp->hasBypassed(slot.bypass);
            slot.appliedBypass = slot.bypass;
        }
    }
    m_publishedSlots.endRead();
}

bool DspChain::reset(qhStreamInfo* info)
{
    const int maxFrames = info->getMaxFrames();
    m_bypassBuffer.setupBuffer(maxFrames);
    const float rate = info->getSampleRate();
    if (rate > 0.0f) {
        m_chainDezipStep = 32.0f / rate;
    }
    if (static_cast<float>(maxFrames) * m_chainDezipStep > 1.0f) {
        m_chainDezipStep = 1.0f / static_cast<float>(maxFrames);
    }
    if (m_outputDelegate) {
        m_outputDelegate->setDezipStep(m_chainDezipStep);
        m_outputDelegate->buffer().setupBuffer(maxFrames);
    }
    std::vector<refptr<AudioDelegate>>& delegates = m_publishedDelegates.beginRead();
    for (const refptr<AudioDelegate>& delegate : delegates) {
        delegate->setDezipStep(m_chainDezipStep);
    }
    m_publishedDelegates.endRead();

    std::vector<DspSlot>& slotList = m_publishedSlots.beginRead();
    for (DspSlot& slot : slotList) {
        if (slot.dsp) {
            slot.dsp->reset(info);
        }
    }
    m_publishedSlots.endRead();
    m_streamInfo = info;
    return Dsp::reset(info);
}

void DspChain::resync(long position, double beat)
{
    std::vector<DspSlot>& slotList = m_publishedSlots.beginRead();
    for (DspSlot& slot : slotList) {
        if (!slot.dsp) {
            continue;
        }
        if (slot.resetPending) {
            slot.resetPending = false;
            slot.dsp->reset(m_streamInfo);
        }
        slot.dsp->resync(position, beat);
    }
    m_publishedSlots.endRead();
}

void DspChain::idle()
{
    for (const DspSlot& slot : m_slots) {
        if (slot.dsp) {
            slot.dsp->idle();
        }
    }
}

} // namespace vyx
