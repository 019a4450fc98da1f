#pragma once

#include "djfx/Fader.h"

#include "StateMap/StateNode.h"

template <class CurveProvider>
class VolumeControl;

// A channel's volume fader: node "Volume" with the fader position "Level" (0 to 127) and the
// fader block that applies it, times the channel's level factor.
template <>
class VolumeControl<djfx::ChannelFaderCurveProvider> : public RefcountedStateNode
{
public:
    // The fader starts gliding from silence towards the registered level at once: a channel
    // must not play at full gain while its "Level" shows less.
    VolumeControl(vyx::INode* parent, const vyx::refptr<StateMap>& stateMap, int initialLevel, float levelFactor);
    ~VolumeControl() override;

    const vyx::refptr<Fader<djfx::ChannelFaderCurveProvider>>& fader() const { return m_fader; }

    // Thread that notifies the property.
    void stateChanged(Property* property) override;
    // "Level" back to its default, then the child nodes.
    void resetNode() override;

private:
    void applyLevel();

    vyx::refptr<Fader<djfx::ChannelFaderCurveProvider>> m_fader;
    vyx::refptr<Property> m_level;
};
