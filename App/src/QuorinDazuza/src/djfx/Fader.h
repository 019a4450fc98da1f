#pragma once

#include "djfx/FaderCurves.h"
#include "djfx/ValueSmoother.h"

#include "QuorinDazuza/Dsp.h"

#include <atomic>
#include <cstdint>

namespace djfx {

// A level control's gain: a 7-bit position mapped through the provider's curve, scaled, and
// approached sample by sample by a smoother while a stereo signal is multiplied by it.
//
// Threads: setFaderPosition runs on the thread that handles the owner's property changes,
// process on the audio thread. The new target travels through an atomic and is taken up at the
// next processed frame, so the latest target is never lost and the smoother itself stays owned
// by the audio thread.
template <class CurveProvider>
class Fader
{
public:
    // inputScale multiplies the curve value (a channel's reference gain); outputScale the curve
    // gain before smoothing (a volume control's level factor).
    Fader(float inputScale, float outputScale)
        : m_inputScale(inputScale)
        , m_outputScale(outputScale)
    {
    }

    virtual void setFaderPosition(uint8_t position)
    {
        m_position = position;
        m_curveGain = m_inputScale * CurveProvider::curveValue(m_curveSetting, position);
        m_pendingTarget.store(m_curveGain * m_outputScale, std::memory_order_relaxed);
        m_targetPending.store(true, std::memory_order_release);
    }

    // Audio thread. in and out may be the same buffers; exactly two channels.
    void process(float** in, float** out, unsigned int frames)
    {
        if (frames == 0)
            return;
        if (m_targetPending.exchange(false, std::memory_order_acquire))
            m_smoother.setTarget(m_pendingTarget.load(std::memory_order_relaxed));
        for (unsigned int i = 0; i < frames; ++i) {
            m_smoother.smooth();
            const float g = m_smoother.getValue();
            out[0][i] = in[0][i] * g;
            out[1][i] = in[1][i] * g;
        }
    }

    // The gain the rest of the mixer sees: the latest target. Any thread.
    float targetGain() const { return m_pendingTarget.load(std::memory_order_relaxed); }
    float curveGain() const { return m_curveGain; }
    uint8_t faderPosition() const { return m_position; }
    uint8_t curveSetting() const { return m_curveSetting; }
    // Audio thread (or a test when no audio runs).
    const ValueSmoother& smoother() const { return m_smoother; }

private:
    ValueSmoother m_smoother;
    float m_curveGain = 1.0f;
    float m_inputScale;
    uint8_t m_curveSetting = 64;
    uint8_t m_position = 127;
    float m_outputScale;
    std::atomic<float> m_pendingTarget {0.0f};
    std::atomic<bool> m_targetPending {false};
};

} // namespace djfx

// A fader as a block of a DSP chain.
template <class CurveProvider>
class Fader : public djfx::Fader<CurveProvider>, public vyx::Dsp
{
public:
    Fader(float inputScale, float outputScale)
        : djfx::Fader<CurveProvider>(inputScale, outputScale)
    {
    }

    void audio(unsigned int, float** inputs, unsigned int, float** outputs, unsigned int frames, long&, long) override
    {
        this->process(inputs, outputs, frames);
    }
    void idle() override { }
    void resync(long, double) override { }
};
