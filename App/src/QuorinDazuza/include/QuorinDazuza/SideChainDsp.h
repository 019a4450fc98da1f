#pragma once

#include "QuorinDazuza/AudioBuffer.h"
#include "QuorinDazuza/Dsp.h"

#include <atomic>
#include <memory>
#include <vector>

namespace vyx {

// Receives stereo side-chain inputs that senders in other chains fill earlier in the same
// period, adds them to its output and clears them for the next period. Audio thread only,
// apart from construction.
class SideChainDsp : public Dsp
{
public:
    explicit SideChainDsp(unsigned int sideChainCount);
    ~SideChainDsp() override;

    void audio(unsigned int inputChannels, float** inputs, unsigned int outputChannels, float** outputs,
        unsigned int frames, long& position, long extra) override;
    bool reset(qhStreamInfo* info) override;
    void idle() override { }
    void resync(long, double) override { }

    // Adds both input channels into side chain `index`; an index at or above the count is ignored.
    void sidechainAudio(
        unsigned int, float** inputs, unsigned int frames, unsigned int index, long& position, long extra);
    void sumSideChainsOnFirstChannel(unsigned int frames);
    void clearSideChainBuffers();
    unsigned int sideChainCount() const { return m_count; }
    float** sideChain(unsigned int index) const { return m_buffers[index]->data(); }

private:
    std::vector<std::unique_ptr<AudioBuffer>> m_buffers;
    uint32_t m_count;
};

// Copies the signal it sees, with a smoothly switched gain, into one side-chain input of a
// receiver. Leaves its own chain's signal untouched.
class SideChainSenderDsp : public Dsp
{
public:
    SideChainSenderDsp();
    ~SideChainSenderDsp() override;

    void audio(unsigned int inputChannels, float** inputs, unsigned int outputChannels, float** outputs,
        unsigned int frames, long& position, long extra) override;
    bool reset(qhStreamInfo* info) override;
    void idle() override { }
    void resync(long, double) override { }

    // Control thread. Without a receiver, enable() does nothing.
    void setReceiver(SideChainDsp* receiver);
    SideChainDsp* receiver() const { return m_receiver.get(); }
    void enable(bool on);
    // Refuses (returns false, keeps the index) an index at or above the receiver's side-chain
    // count: senders run concurrently on channel threads, so each needs an input of its own
    // that exists.
    bool setStereoChannel(unsigned int index);
    unsigned int stereoChannelIndex() const { return m_index.load(); }
    float currentGain() const { return m_currentGain; }
    bool isRamping() const { return m_ramping.load(); }

private:
    refptr<SideChainDsp> m_receiver;
    std::atomic<uint32_t> m_index { 0 };
    AudioBuffer m_send;
    std::atomic<float> m_targetGain { 0.0f };
    float m_currentGain = 0.0f;
    std::atomic<bool> m_ramping { false };
};

} // namespace vyx
