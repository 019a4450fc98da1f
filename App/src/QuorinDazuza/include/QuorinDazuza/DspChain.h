#pragma once

#include "QuorinDazuza/AudioBuffer.h"
#include "QuorinDazuza/AudioDelegate.h"
#include "QuorinDazuza/Dsp.h"

#include <atomic>
#include <cstdint>
#include <vector>

namespace vyx {

// Hands a list from the control thread (one writer) to the audio thread (one reader) without a
// lock: two copies, the writer fills the one the reader is not walking and flips the write
// index; the reader takes the latest copy at the start of each walk. While the reader walks the
// copy the writer needs, the writer sleeps in whole seconds: publications are rare control
// actions and the audio thread must never wait instead.
template<class T> class PublishedList
{
public:
    // Control thread.
    void publish(const std::vector<T>& list);
    // Reader (audio thread): the copy to walk until endRead().
    std::vector<T>& beginRead()
    {
        m_inUse.store(true);
        const uint8_t index = m_write.load();
        m_read.store(index);
        return m_copies[index];
    }
    void endRead() { m_inUse.store(false); }

private:
    static_assert(std::atomic<uint8_t>::is_always_lock_free, "publication indices must be lock-free");
    static_assert(std::atomic<bool>::is_always_lock_free, "publication flag must be lock-free");

    std::vector<T> m_copies[2];
    std::atomic<uint8_t> m_read { 1 };
    std::atomic<uint8_t> m_write { 1 };
    std::atomic<bool> m_inUse { false };
};

// One slot of a chain: a block (or none) and the flags of its bypass crossfade.
struct DspSlot
{
    refptr<Dsp> dsp;
    bool bypass = false;
    bool lastActive = true;
    bool appliedBypass = false;
    bool resetPending = false;
};

// A block that runs an ordered list of slots on one buffer, sums its registered delegates into
// the output first, and crossfades every bypass change over one period.
class DspChain : public Dsp
{
public:
    DspChain();
    ~DspChain() override;

    // Audio thread.
    void audio(unsigned int inputChannels, float** inputs, unsigned int outputChannels, float** outputs,
        unsigned int frames, long& position, long extra) override;
    void resync(long position, double beat) override;
    void mergeDelegates(unsigned int channels, float** outputs, unsigned int frames);
    void fadeOnBypass(float** outputs, float** processed, unsigned int frames, bool towardBypass);
    // Audio or control thread, never together with audio() of the same chain.
    bool reset(qhStreamInfo* info) override;
    // Idle thread.
    void idle() override;

    // Control thread.
    void setDspToSlot(Dsp* dsp, unsigned int slot);
    void setBypassForSlot(bool bypass, unsigned int slot);
    Dsp* dspInSlot(unsigned int slot) const;
    unsigned int getNumSlots() const { return static_cast<unsigned int>(m_slots.size()); }
    void registerAudioDelegate(AudioDelegate* delegate);
    void removeAudioDelegate(AudioDelegate* delegate);
    bool hasAudioDelegate(AudioDelegate* delegate) const;
    int numDelegates() const { return static_cast<int>(m_delegates.size()); }
    AudioDelegate* getDelegate(unsigned int index) const { return m_delegates[index].get(); }
    void setClearOnAudio(bool clear) { m_clearOnAudio.store(clear); }
    void resetDspIfNeeded(Dsp* dsp);

    // The chain's own output delegate, set by its owner before the first period.
    void setOutputDelegate(AudioDelegate* delegate) { m_outputDelegate = delegate; }
    AudioDelegate* outputDelegate() const { return m_outputDelegate.get(); }
    float chainDezipStep() const { return m_chainDezipStep; }

private:
    AudioBuffer m_bypassBuffer;
    std::vector<refptr<AudioDelegate>> m_delegates;
    refptr<AudioDelegate> m_outputDelegate;
    PublishedList<refptr<AudioDelegate>> m_publishedDelegates;
    std::vector<DspSlot> m_slots;
    PublishedList<DspSlot> m_publishedSlots;
    float m_chainDezipStep = 0.0f;
    bool m_fadeOnBypassEnabled = true;
    std::atomic<bool> m_clearOnAudio { true };
};

} // namespace vyx
