#pragma once

#include <cstdint>

namespace djfx {

// Turns a parameter that changes in steps into a value that glides exponentially towards its
// latest target, one step per call, and snaps onto it once within a threshold. A value type with
// no lock and no atomic fields: all calls on one smoother come from one thread at a time, and an
// owner that sets targets on another thread carries the hand-off itself.
class ValueSmoother
{
public:
    ValueSmoother();

    void setTarget(float target);
    // Audio thread, once per frame: one indirect call.
    void smooth() { (this->*m_step)(); }
    void reset(float value);
    void setSampleRate(float rate);
    void setTimeConstant(int64_t milliseconds);
    int64_t getTimeConstant() const { return m_timeConstantMs; }
    float getTimeConstantWithToleranceMs() const { return static_cast<float>(m_timeConstantMs) * 0.05f; }
    float getTarget() const { return m_target; }
    float getValue() const { return m_value; }
    bool isAtTarget() const { return m_atTarget; }

private:
    using Step = void (ValueSmoother::*)();

    void calculateSmoothingFactor();
    void calculateThreshold();
    bool shouldStopSmoothing();
    void doSmooth();
    void doNothing() { }

    Step m_step;
    float m_value = 0.0f;
    float m_target = 0.0f;
    float m_threshold = 0.0f;
    bool m_atTarget = true;
    float m_factor = 0.0f;
    int64_t m_timeConstantMs = 10;
    float m_sampleRate = 44100.0f;
};

} // namespace djfx
