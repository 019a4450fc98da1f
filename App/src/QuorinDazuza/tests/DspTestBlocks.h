#pragma once

#include "QuorinDazuza/Dsp.h"

#include <vector>

// Small blocks the chain and mixer tests put into slots.

// Adds a constant to every sample of both channels, reading from inputs.
class AddConstantDsp : public vyx::Dsp
{
public:
    explicit AddConstantDsp(float value)
        : m_value(value)
    { }
    void audio(unsigned int, float** in, unsigned int, float** out, unsigned int frames, long&, long) override
    {
        ++calls;
        for (int c = 0; c < 2; ++c) {
            for (unsigned j = 0; j < frames; ++j) {
                out[c][j] = in[c][j] + m_value;
            }
        }
    }
    void idle() override { ++idles; }
    void resync(long, double) override { }
    bool reset(qhStreamInfo* info) override
    {
        ++resets;
        return vyx::Dsp::reset(info);
    }
    int calls = 0;
    int resets = 0;
    int idles = 0;

private:
    float m_value;
};

// Writes a constant into both output channels (a source such as a deck player).
class ToneDsp : public vyx::Dsp
{
public:
    explicit ToneDsp(float value)
        : m_value(value)
    { }
    void audio(unsigned int, float**, unsigned int, float** out, unsigned int frames, long&, long) override
    {
        for (int c = 0; c < 2; ++c) {
            for (unsigned j = 0; j < frames; ++j) {
                out[c][j] += m_value;
            }
        }
    }
    void idle() override { }
    void resync(long, double) override { }
    void setValue(float v) { m_value = v; }

private:
    float m_value;
};
