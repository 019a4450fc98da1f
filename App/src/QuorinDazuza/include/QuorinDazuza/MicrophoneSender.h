#pragma once

#include "QuorinDazuza/Dsp.h"

#include <atomic>

// Publishes the period's microphone pair to the microphone receivers of the mixer-and-effects
// subsystem, which extends this block. The mixer sets the pair directly each period; as a block in
// a chain it takes the pair it is called with when that is stereo.
class MicrophoneSender : public vyx::Dsp
{
public:
    MicrophoneSender();
    ~MicrophoneSender() override;

    void audio(unsigned int inputChannels, float** inputs, unsigned int, float**, unsigned int, long&, long) override;
    void idle() override { }
    void resync(long, double) override { }

    // Audio thread; null until the first period with a microphone.
    void setPair(float** pair) { m_pair.store(pair); }
    float** pair() const { return m_pair.load(); }

private:
    std::atomic<float**> m_pair { nullptr };
};
