#include "djfx/ValueSmoother.h"

#include <cmath>

namespace djfx {

ValueSmoother::ValueSmoother()
    : m_step(&ValueSmoother::doSmooth)
{
    calculateSmoothingFactor();
}

void ValueSmoother::setTarget(float target)
{
    m_target = target;
    calculateThreshold();
    if (shouldStopSmoothing()) {
        m_value = target;
        m_step = &ValueSmoother::doNothing;
    } else {
        m_step = &ValueSmoother::doSmooth;
    }
}

void ValueSmoother::reset(float value)
{
    m_value = value;
    m_target = value;
    m_atTarget = true;
    m_step = &ValueSmoother::doNothing;
}

void ValueSmoother::setSampleRate(float rate)
{
    m_sampleRate = rate;
    calculateSmoothingFactor();
}

void ValueSmoother::setTimeConstant(int64_t milliseconds)
{
    m_timeConstantMs = milliseconds;
    calculateSmoothingFactor();
}

void ValueSmoother::calculateSmoothingFactor()
{
    m_factor = 1.0f / (static_cast<float>(m_timeConstantMs) / 1000.0f * m_sampleRate);
}

// Two units in the last place of the target keep a glide towards a large value from never
// arriving; 1 % of the distance ends it after about 4.6 time constants.
void ValueSmoother::calculateThreshold()
{
    const float t = m_target;
    const float ulps = 2.0f * std::fabs(std::nextafterf(t, t + t) - t);
    const float distance = std::fabs(t - m_value);
    m_threshold = std::fmax(ulps, 0.01f * distance);
}

bool ValueSmoother::shouldStopSmoothing()
{
    m_atTarget = m_threshold >= std::fabs(m_target - m_value);
    return m_atTarget;
}

void ValueSmoother::doSmooth()
{
    m_value = std::fmaf(m_factor, m_target - m_value, m_value);
    if (shouldStopSmoothing()) {
        m_value = m_target;
        m_step = &ValueSmoother::doNothing;
    }
}

} // namespace djfx
