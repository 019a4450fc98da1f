#pragma once

#include "QuorinDazuza/TimedRepeater.h"

#include "StateMap/StateNode.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QuorinTimer;

// One complete set of the user's performance preferences under "/Client/Preferences/Profile".
// Two exist: "Application", the live preferences the system reads (a listed child, so they are
// kept in the client state file), and "User", the unlisted staging node from which profile files
// are written and into which the current profile is loaded. Main thread only.
class ProfilePreferencesControl : public RefcountedStateNode
{
public:
    static const std::vector<int> kBpmToleranceValues;
    static const std::vector<int> kDefaultSpeedRangeValues;
    static const std::vector<int> kDefaultLoopSizeValues;
    static const QStringList kBPMRangeValues;
    static const QStringList kProducts;
    static const QString kKeyModeMatch;
    static const QString kKeyModeCompatible;
    static const QStringList kKeyCompatibilityValues;
    static const int kKeyModeCompatibleIndex;
    static const QString kOff;
    static const QString kOn;
    static const std::string kApplicationProfileNodeName;
    static const std::string kUserProfileNodeName;
    static const QStringList kDefaultPlayerColors;
    // Profile files come from drives: anything larger is not a profile and is not read.
    static constexpr qint64 kMaxProfileFileSize = 1024 * 1024;

    ProfilePreferencesControl(
        const std::string& name, vyx::INode* parent, const vyx::refptr<StateMap>& stateMap, QuorinTimer* timer);
    ~ProfilePreferencesControl() override;

    void createProfileProperties();
    void stateChanged(Property* property) override;

    void incTrackEndWarningTime();
    void decTrackEndWarningTime();
    void setName(const QString& name);
    void resetToDefault();
    void copyPreferencesToUserProfileNode();
    void saveProfilePreferences(const QString& filePath);
    // Applies the file's "User" subtree to this node's listed properties. The file is outside
    // input: every entry it has for them must be of the property's type and within its choices or
    // range, else nothing at all changes. False when nothing was applied.
    bool loadProfilePreferences(const QString& filePath);

    QColor getDefaultDeckColor(unsigned int index) const;
    bool isUserProfileNode() const;
    std::string nodePath() const;
    static std::string propertyName(const vyx::refptr<Property>& property);
    static void createPathForProfileIfNotExists(const QString& filePath);

    unsigned int deckColorCount() const { return m_deckCount; }

private:
    vyx::refptr<Property> registerTwoState(const char* name, const char* off, const char* on, bool value, int flags);
    vyx::refptr<Property> registerList(const char* name, const QStringList& entries, int index, int flags);
    // The properties that a copy and a load carry, in copy order.
    std::vector<vyx::refptr<Property>> copiedProperties() const;
    QStringList listedNames() const;

    vyx::refptr<Property> m_name;
    vyx::refptr<Property> m_defaultPlayBackPosition;
    vyx::refptr<Property> m_trackEndWarningTime;
    vyx::refptr<Property> m_incrementTrackEndWarningTime;
    vyx::refptr<Property> m_decrementTrackEndWarningTime;
    vyx::refptr<Property> m_onAirMode;
    vyx::refptr<Property> m_lockPlayingDeck;
    vyx::refptr<Property> m_needleLock;
    vyx::refptr<Property> m_keyDisplayMode;
    vyx::refptr<Property> m_colorizeKey;
    vyx::refptr<Property> m_quantizeToGrid;
    vyx::refptr<Property> m_loopOutMode;
    vyx::refptr<Property> m_cueToLoopIn;
    vyx::refptr<Property> m_savedLoopBehaviour;
    vyx::refptr<Property> m_syncMode;
    vyx::refptr<Property> m_syncButtonAction;
    vyx::refptr<Property> m_pitchBendAction;
    vyx::refptr<Property> m_autoPlay;
    vyx::refptr<Property> m_bpmTolerance;
    vyx::refptr<Property> m_keyCompatibility;
    vyx::refptr<Property> m_defaultSpeedRange;
    vyx::refptr<Property> m_defaultLoopSize;
    vyx::refptr<Property> m_bpmRange;
    vyx::refptr<Property> m_timeDisplayMode;
    vyx::refptr<Property> m_padLock;
    vyx::refptr<Property> m_integrateDemoContent;
    vyx::refptr<Property> m_displayFileName;
    vyx::refptr<Property> m_remoteStartStop;
    vyx::refptr<Property> m_pausedHotCueBehaviour;
    vyx::refptr<Property> m_platterMode;
    vyx::refptr<Property> m_collectionBrowseBehavior;
    vyx::refptr<Property> m_product;
    vyx::refptr<Property> m_alwaysShowSyncLeadButton;
    vyx::refptr<Property> m_playerColorsAB[8];
    std::vector<vyx::refptr<Property>> m_playerColors;

    std::unique_ptr<Quorin::Utils::TimedRepeater> m_incrementRepeater;
    std::unique_ptr<Quorin::Utils::TimedRepeater> m_decrementRepeater;
    vyx::refptr<QuorinTimer> m_timer;
    unsigned int m_deckCount;
};
