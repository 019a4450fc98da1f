#pragma once

#include "djfx/Fader.h"

#include "StateMap/StateNode.h"

// The input gain (trim) of a mixer or preview channel: node "Trim" with the knob position "Knob"
// (0 to 127) and the fader that applies its gain in the channel's chain.
class TrimControl : public RefcountedStateNode
{
public:
    // referenceDecibels: the gain the curve's 0 dB stands for. knobFlags: registration flags of
    // "Knob". The fader starts gliding towards the registered knob position at once, so a channel
    // is never silent merely because nobody has moved its knob yet.
    TrimControl(vyx::INode* parent, const vyx::refptr<StateMap>& stateMap, float referenceDecibels, int knobFlags);
    ~TrimControl() override;

    const vyx::refptr<Fader<djfx::TrimCurveProvider>>& getTrimFader() const { return m_fader; }

    // Thread that notifies the property.
    void stateChanged(Property* property) override;

private:
    void applyKnob();

    vyx::refptr<Fader<djfx::TrimCurveProvider>> m_fader;
    vyx::refptr<Property> m_knob;
};
