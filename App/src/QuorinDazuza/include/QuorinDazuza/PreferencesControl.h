#pragma once

#include "QuorinDazuza/TimedRepeater.h"

#include "StateMap/StateNode.h"

#include <QString>

#include <map>
#include <memory>
#include <string>

class DeckPreferencesControl;
class EmbeddedPreferencesControl;
class MixerPreferencesControl;
class ProfilesControl;
class QuorinTimer;
class ScratchPreferencesControl;

// The user's application-wide settings under "/Client/Preferences": each registered with its
// type, choices or range and default, stored in the client state file or not as its flags say.
// Reacts to the few that act (held stepping buttons, counter and full resets, crash-on-freeze,
// network simulation) and creates the profile, embedded, mixer, deck and scratch preference
// nodes. Created once by the client root; notifications arrive on the changing thread.
class PreferencesControl : public RefcountedStateNode
{
public:
    static const QString kITunesDatabaseFileName;

    PreferencesControl(
        RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap, vyx::refptr<QuorinTimer> timer);
    ~PreferencesControl() override;

    void stateChanged(Property* property) override;
    void resetAll();

    void registerRampDownTimeProperties();
    void registerRampDownTimeProperty(const std::string& suffix);

    void incMBCInCompensation();
    void decMBCInCompensation();
    void incMBCOutCompensation();
    void decMBCOutCompensation();
    void incDrumDeckQuantLatenessTolerance();
    void decDrumDeckQuantLatenessTolerance();

    ProfilesControl* profilesControl() const { return m_profiles.get(); }
    EmbeddedPreferencesControl* embeddedPreferences() const { return m_embedded.get(); }

private:
    void registerAll();
    vyx::refptr<Property> add(const std::string& name, const State& initial, int flags);
    vyx::refptr<Property> property(const std::string& name) const;
    void stepCompensation(const char* name, int step);
    void stepTolerance(bool up);

    vyx::refptr<QuorinTimer> m_timer;
    std::map<std::string, vyx::refptr<Property>> m_properties;
    vyx::refptr<Property> m_songEditMode;
    vyx::refptr<Property> m_songEditCollection;
    // The repeater behind each stepping trigger.
    std::map<Property*, Quorin::Utils::TimedRepeater*> m_repeaterOf;
    std::unique_ptr<Quorin::Utils::TimedRepeater> m_repeaters[6];
    vyx::refptr<ProfilesControl> m_profiles;
    vyx::refptr<DeckPreferencesControl> m_deckPreferences;
    vyx::refptr<ScratchPreferencesControl> m_scratchPreferences;
    vyx::refptr<MixerPreferencesControl> m_mixerPreferences;
    vyx::refptr<EmbeddedPreferencesControl> m_embedded;
};
