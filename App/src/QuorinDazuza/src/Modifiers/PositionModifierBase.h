#pragma once

class PositionModifierStack;

// One slot of a deck's position modifier stack. The type identifier is the slot index; modifiers
// that move the position name themselves by it, so the others can tell an excursion from a relocation.
class PositionModifierBase
{
public:
    PositionModifierBase(PositionModifierStack* stack, int type)
        : m_stack(stack)
        , m_type(type)
    { }
    virtual ~PositionModifierBase() = default;

    // Audio thread, once per output frame.
    virtual void process(const double& beat) = 0;
    // Idle thread.
    virtual void idle() { }
    virtual void setSampleRate(const double& rate)
    {
        m_sampleRate = rate;
        sampleRateChanged(rate);
    }
    // Forget everything about the current track.
    virtual void reset() { }
    virtual void sampleRateChanged(const double&) { }

    int type() const { return m_type; }
    double sampleRate() const { return m_sampleRate; }

protected:
    PositionModifierStack* m_stack;
    int m_type;
    double m_sampleRate = 44100.0;
};
