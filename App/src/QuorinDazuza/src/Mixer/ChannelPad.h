#pragma once

#include "QuorinDazuza/Dsp.h"

// A fixed gain on every sample of every channel (the player models' preview pad).
class ChannelPad : public vyx::Dsp
{
public:
    explicit ChannelPad(float gain)
        : m_gain(gain)
    {
    }
    float gain() const { return m_gain; }

    void audio(unsigned int inputChannels, float** inputs, unsigned int outputChannels, float** outputs,
        unsigned int frames, long&, long) override
    {
        const unsigned int channels = inputChannels < outputChannels ? inputChannels : outputChannels;
        for (unsigned int c = 0; c < channels; ++c) {
            for (unsigned int i = 0; i < frames; ++i)
                outputs[c][i] = inputs[c][i] * m_gain;
        }
    }
    void idle() override { }
    void resync(long, double) override { }

private:
    float m_gain;
};
