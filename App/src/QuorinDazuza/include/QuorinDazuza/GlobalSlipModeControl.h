#pragma once

#include "StateMap/StateNode.h"

#include <vector>

// "/Dazuza/GlobalSlipMode/Enabled" switches slip mode for all decks at once: each change is copied
// into every deck's "Track/SlipMode". Only on models whose configuration asks for it.
class GlobalSlipModeControl : public RefcountedStateNode
{
public:
    GlobalSlipModeControl(RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap, unsigned deckCount);
    ~GlobalSlipModeControl() override;

    void stateChanged(Property* property) override;
    void onEnabledChanged();

private:
    std::vector<vyx::refptr<Property>> m_deckSlipModes;
    vyx::refptr<Property> m_enabled;
};
