#pragma once

// The least that the preference nodes need of neighbours that are not built yet: the deck,
// scratch and mixer preference nodes, the lighting product's project path, the freeze flag of
// the start-up layer, and the properties the devices controller and the GUI root register. Their
// owners replace these.

#include "StateMap/StateNode.h"

#include <QString>

#include <atomic>
#include <string>

// Freeze handling ends the program only while this is set ("CrashOnFreeze"); false at start.
extern std::atomic<bool> g_crashOnFreeze;

// The deck preference node "DeckPreferences"; its own properties come with the deck controls.
class DeckPreferencesControl : public RefcountedStateNode
{
public:
    DeckPreferencesControl(RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap);
};

// The scratch preference node "Scratching"; its own properties come with the scratch controls.
class ScratchPreferencesControl : public RefcountedStateNode
{
public:
    ScratchPreferencesControl(RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap);
};

// A model's mixer preference node.
class MixerPreferencesControl : public RefcountedStateNode
{
public:
    using RefcountedStateNode::RefcountedStateNode;
    // Resets the mixer preferences it holds to their defaults.
    virtual void resetAll() = 0;
};

enum class MixerPreferencesControlType
{
    None,
};

namespace MixerPreferencesControlFactory {

MixerPreferencesControlType stringToMixerPreferencesControlType(const std::string& modelName);
// The model's mixer preference node, or null when the model has none.
vyx::refptr<MixerPreferencesControl> createMixerPreferencesControl(
    MixerPreferencesControlType type, RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap);

} // namespace MixerPreferencesControlFactory

namespace LumivoxDataPacker {

// The lighting product's data folder; empty while the product is not installed.
QString dataFolder();
// data folder + separator + "default" + ".lvxproj"; empty when the data folder is.
QString getDefaultLumivoxProjectPath();

} // namespace LumivoxDataPacker

namespace NeighbourStandIns {

// "/Client/Librarian/DevicesController/CurrentDevice" and ".../CurrentDeviceName" as texts.
void registerDevicesControllerProperties(StateMap* map);
// "/GUI/AskToLoadProfile" ("Idle" / "Trigger") and "/GUI/FinshedLoadingProfile", neither stored.
void registerGuiProfileProperties(StateMap* map);

} // namespace NeighbourStandIns
