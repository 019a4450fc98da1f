#include "QuorinDazuza/NeighbourStandIns.h"

#include "StateMap/StringTranslator.h"
#include "StateMap/TwoStateTranslator.h"

#include <QDir>

std::atomic<bool> g_crashOnFreeze { false };

DeckPreferencesControl::DeckPreferencesControl(RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, "DeckPreferences", stateMap)
{ }

ScratchPreferencesControl::ScratchPreferencesControl(RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, "Scratching", stateMap)
{ }

namespace MixerPreferencesControlFactory {

MixerPreferencesControlType stringToMixerPreferencesControlType(const std::string&)
{
    return MixerPreferencesControlType::None;
}

vyx::refptr<MixerPreferencesControl> createMixerPreferencesControl(
    MixerPreferencesControlType, RefcountedStateNode*, const vyx::refptr<StateMap>&)
{
    return vyx::refptr<MixerPreferencesControl>();
}

} // namespace MixerPreferencesControlFactory

namespace LumivoxDataPacker {

QString dataFolder()
{
    return QString();
}

QString getDefaultLumivoxProjectPath()
{
    const QString folder = dataFolder();
    if (folder.isEmpty()) {
        return QString();
    }
    return folder + QDir::separator() + QStringLiteral("default") + QStringLiteral(".lvxproj");
}

} // namespace LumivoxDataPacker

namespace NeighbourStandIns {

void registerDevicesControllerProperties(StateMap* map)
{
    map->registerProperty(
        "/Client/Librarian/DevicesController/CurrentDevice", StringTranslator::createInitialState("", false), false);
    map->registerProperty("/Client/Librarian/DevicesController/CurrentDeviceName",
        StringTranslator::createInitialState("", false), false);
}

void registerGuiProfileProperties(StateMap* map)
{
    map->registerProperty(
        "/GUI/AskToLoadProfile", ActionTriggerTranslator::createInitialState(false, false, "Idle", "Trigger"), false);
    map->registerProperty(
        "/GUI/FinshedLoadingProfile", ActionTriggerTranslator::createInitialState(false, false, "", ""), false);
}

} // namespace NeighbourStandIns
