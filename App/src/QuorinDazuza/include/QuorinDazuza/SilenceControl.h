#pragma once

#include "StateMap/Property.h"

#include <vyx/refcounted.h>

#include <atomic>
#include <vector>

class StateMap;

// Publishes "/Dazuza/Silent": true while no deck plays and the latest period's main output had no
// sample above 0.001 on its first channel. Measured once per period, published per idle tick.
class SilenceControl : public Property::Observer, public virtual vyx::refcounted
{
public:
    explicit SilenceControl(StateMap* stateMap);
    ~SilenceControl() override;

    // Audio thread, after the mixer.
    void audio(float** buffers, int frames);
    // Idle thread.
    void idle();
    // Wherever the tree notifies: recomputes whether a deck plays.
    void stateChanged(Property* property) override;

    bool isSilent() const { return m_silent.load(); }

private:
    std::atomic<bool> m_blocked { false };
    std::atomic<bool> m_silent { true };
    vyx::refptr<Property> m_silentProperty;
    std::vector<vyx::refptr<Property>> m_playStates;
};
