#pragma once

#include "StateMap/StateNode.h"

#include <QDir>
#include <QString>

namespace LocationBase {

// The kind of a location. Any value other than Application and Global behaves as User.
enum Locations
{
    Application = 0, // an item beside the installed program, with a remap folder as fallback
    User = 1, // a folder in the user's application folder, created on demand
    Global = 2, // a folder in the global application folder, created on demand
};

} // namespace LocationBase

// The node "Locations" that publishes the program's folders as string properties under
// "/Client/Locations/" and creates the user folders it hands out. Built once by the client core
// on the main thread: construct, add as child, initFirstStage(), setBasePath(program folder).
class LocationControl : public RefcountedStateNode
{
public:
    LocationControl(RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap);
    ~LocationControl() override;

    // Resolves the user folder and publishes "StatePath".
    void initFirstStage();
    // Registers the remaining locations and fills those that come from the program folder.
    void setBasePath(QString basePath);
    void initGlobalDirectories();

    QString findPath(LocationBase::Locations kind, const QDir& folder, const QString& name);
    static QString baseIfNotExists(const QDir& folder, const QString& name);

    // Main thread: keeps "MusicFolderFound" in step with "MusicPath".
    void stateChanged(Property* property) override;

    const QString& userFolder() const { return m_userFolder; }
    const QString& globalFolder() const { return m_globalFolder; }

private:
    QString m_userFolder;
    QString m_globalFolder;
    QString m_basePath;
    vyx::refptr<Property> m_statePath;
    vyx::refptr<Property> m_assignmentPath;
    vyx::refptr<Property> m_databasePath;
    vyx::refptr<Property> m_constantsPath;
    vyx::refptr<Property> m_musicPath;
    vyx::refptr<Property> m_musicFolderFound;
    vyx::refptr<Property> m_vstHost32Executable;
    vyx::refptr<Property> m_vstHost64Executable;
    vyx::refptr<Property> m_userProfilesLocation;
    vyx::refptr<Property> m_firmwarePath;
};
