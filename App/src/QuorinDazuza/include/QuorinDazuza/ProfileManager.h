#pragma once

#include "StateMap/StateMap.h"

#include <QString>
#include <QStringList>

// The file operations on user profiles: one "<name>.profile" file per profile in the folder that
// "/Client/Locations/UserProfilesLocation" names. A profile name is a single path component; a
// name that is not (a directory separator, a zero character, "." or "..") has no path, and every
// operation on it leaves the files alone. Runs on the caller's thread (the property tree's).
class ProfileManager
{
public:
    static constexpr const char* kExtension = ".profile";

    explicit ProfileManager(vyx::refptr<StateMap> stateMap);

    // The folder in native separators, created when missing; empty while the location is unset
    // or the folder cannot be made (tried again on the next call).
    QString userProfilesLocation() const;
    QStringList availableProfiles() const;
    QString getLocalProfilePathByName(const QString& name) const;
    QString getDeviceProfilePathByName(const QString& name) const;
    QString getUniqueNameForNewProfile(const QString& name) const;
    void removeProfile(const QString& name) const;
    // Replaces an existing profile of the new name.
    void renameProfile(const QString& oldName, const QString& newName) const;

    static bool isValidProfileName(const QString& name);

private:
    vyx::refptr<StateMap> m_stateMap;
    mutable QString m_folder;
};
