#pragma once

#include <vyx/refcounted.h>

#include <atomic>
#include <cstdint>

class qhStreamInfo;

namespace vyx {

// A reference-counted block that renders or transforms one period of audio on the audio thread.
// Held through vyx::refptr by chains and their owners; reset() runs before the first audio().
class Dsp : public refcounted
{
public:
    static constexpr float SILENT = 1e-6f;
    static constexpr float ONE_PI = 3.14159265358979323846f;
    static constexpr float TWO_PI = 2.0f * 3.14159265358979323846f;
    static constexpr float LNSEMI = 0.057762265f; // ln 2 / 12: one equal-tempered semitone
    static constexpr float DENORM = 1e-8f;

    Dsp();
    ~Dsp() override;

    // Audio thread. inputs/outputs are channel pointer arrays; `position` is shared by the
    // blocks of one chain pass; `extra` is passed on unchanged.
    virtual void audio(unsigned int inputChannels, float** inputs, unsigned int outputChannels, float** outputs,
        unsigned int frames, long& position, long extra)
        = 0;
    // Idle thread.
    virtual void idle() = 0;
    virtual void resync(long position, double beat) = 0;
    // An extension point that no block uses yet.
    virtual void hook(long) { }
    // Takes the rate and period size of the stream; may allocate (buffers grow). Null info only
    // clears the counter.
    virtual bool reset(qhStreamInfo* info);
    virtual void onDeActivation() { }
    virtual void setBypassed(bool bypassed) { m_bypassRequest.store(bypassed); }
    virtual void sync(qhStreamInfo*, bool) { }
    virtual void resetStream(qhStreamInfo*) { }
    virtual void requestMasterStreamInfo(qhStreamInfo*) { }
    virtual void postAudio(qhStreamInfo*, bool) { }

    // Control thread; the audio thread reads the flag once per pass.
    void setActive(bool active);
    bool isActive() const { return m_active.load(); }
    void hasBypassed(bool bypassed) { m_bypassed.store(bypassed); }
    bool isBypassed() const { return m_bypassed.load(); }
    bool shouldBypass() const { return m_bypassRequest.load(); }
    qhStreamInfo* streamInfo() const { return m_streamInfo; }

    float dezipStep() const { return m_dezipStep; }
    float sampleRate() const { return m_sampleRate; }
    int32_t framesPer200ms() const { return m_framesPer200ms; }

    // True when every examined sample is at most SILENT in magnitude; channel 0 is always examined.
    static bool outputIsSilent(float** buffers, long frames, long offset, int channels);

protected:
    int32_t m_counter = 0;
    int32_t m_framesPer200ms = 0;
    float m_dezipStep = 0.0f;
    float m_sampleRate = 0.0f;
    float m_samplePeriod = 0.0f;
    qhStreamInfo* m_streamInfo = nullptr;

private:
    std::atomic<bool> m_active { true };
    std::atomic<bool> m_bypassed { false };
    std::atomic<bool> m_bypassRequest { false };
};

// True when a and b are equal to within single precision (the chains' test whether a block must
// be reset for a new sample rate).
bool nearlyEqual(float a, float b);

} // namespace vyx
