#pragma once

#include "QuorinDazuza/ProfileManager.h"
#include "QuorinDazuza/ProfilePreferencesControl.h"

#include "StateMap/StateNode.h"

#include <QObject>
#include <QRegularExpressionMatch>
#include <QString>

class QuorinTimer;

// The node "Profile" under the preferences: owns the live (Application) and staging (User)
// preference sets, keeps the profile list (the current drive's profile first, shown under the
// drive's name, then the user profiles) and carries out the profile actions its triggers ask
// for. Everything runs on the property tree's idle (main) thread; two guards stop re-entry
// through its own writes.
class ProfilesControl : public QObject, public RefcountedStateNode
{
    Q_OBJECT

public:
    ProfilesControl(RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap, QuorinTimer* timer);
    ~ProfilesControl() override;

    void stateChanged(Property* property) override;

    QString getCurrentDeviceName() const;
    QString appendDeviceName(const QString& name) const;
    // The drive's name is matched as it is written, whatever characters it holds.
    QString patternForDeviceNameMatch() const;
    QRegularExpressionMatch matchDeviceName(const QString& name) const;
    bool hasDeviceNameAppended(const QString& name) const;
    QString stripDeviceNameIfPresent(const QString& name) const;
    QString getDeviceProfilePath() const;

    void fillProfilesList(int index);
    void onProfilesChanged();
    void updateCurrentProfileName();
    void setCurrentProfileName(const QString& name);
    void loadCurrentProfile();
    void saveCurrentProfile();
    void saveCurrentProfileToDevice();
    void saveApplicationProfileToDevice();
    void loadApplicationProfileFromDevice();
    void createNewProfile();
    void copyProfile(const QString& name);
    void deleteCurrentProfile();
    void handleRenaming();
    void showLoadDialog();
    bool selectedByUser() const;

    ProfilePreferencesControl* applicationPreferences() const { return m_application.get(); }
    ProfilePreferencesControl* userPreferences() const { return m_user.get(); }
    const ProfileManager& profileManager() const { return m_manager; }
    const QString& currentProfileName() const { return m_currentProfileName; }

public slots:
    void appIsAboutToQuit();

private:
    QString text(const vyx::refptr<Property>& property) const;
    void setText(const vyx::refptr<Property>& property, const QString& value);
    static void setTrigger(const vyx::refptr<Property>& property, bool on);
    static bool triggerIsOn(Property* property);
    int currentListIndex() const;
    void writeEditProfileName(const QString& name);

    vyx::refptr<ProfilePreferencesControl> m_application;
    vyx::refptr<ProfilePreferencesControl> m_user;
    ProfileManager m_manager;
    QString m_fixedDevice;
    QString m_currentProfileName;
    bool m_listGuard = false;
    bool m_nameGuard = false;
    bool m_fillProfileOnDeviceChange = false;

    vyx::refptr<Property> m_currentDevice;
    vyx::refptr<Property> m_currentDeviceName;
    vyx::refptr<Property> m_askToLoadProfile;
    vyx::refptr<Property> m_finishedLoadingProfile;

    vyx::refptr<Property> m_fixedDeviceProperty;
    vyx::refptr<Property> m_editDevicePath;
    vyx::refptr<Property> m_profileList;
    vyx::refptr<Property> m_new;
    vyx::refptr<Property> m_copy;
    vyx::refptr<Property> m_delete;
    vyx::refptr<Property> m_rename;
    vyx::refptr<Property> m_saveCurrentProfile;
    vyx::refptr<Property> m_saveApplicationProfile;
    vyx::refptr<Property> m_loadApplicationProfile;
    vyx::refptr<Property> m_showLoadDialog;
    vyx::refptr<Property> m_editProfileName;
};
