#include "QuorinDazuza/LocationControl.h"

#include "Quorin/LoggingCategories.h"
#include "StateMap/StringTranslator.h"
#include "StateMap/TwoStateTranslator.h"

#include <vyx/PathUtils.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariant>

namespace {

void setText(const vyx::refptr<Property>& property, const QString& text)
{
    if (auto translator = property ? property->translatorAs<StringTranslator>() : nullptr) {
        translator->setString(text);
    }
}

QString text(const vyx::refptr<Property>& property)
{
    auto translator = property ? property->translatorAs<StringTranslator>() : nullptr;
    return translator ? translator->string() : QString();
}

} // namespace

LocationControl::LocationControl(RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap)
    : RefcountedStateNode(parent, "Locations", stateMap)
{ }

LocationControl::~LocationControl() = default;

void LocationControl::initGlobalDirectories()
{
    m_userFolder
        = vyxUtils::path::userAppFolder(QCoreApplication::applicationName(), QCoreApplication::organizationName());
    m_globalFolder = m_userFolder;
}

void LocationControl::initFirstStage()
{
    initGlobalDirectories();
    m_statePath = registerProperty("StatePath", StringTranslator::createInitialState("", false), 0);
    setText(m_statePath, findPath(LocationBase::User, QDir(), QStringLiteral("State")));
}

void LocationControl::setBasePath(QString basePath)
{
    m_basePath = basePath;
    const QDir base(m_basePath);
    const QByteArray music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation).toUtf8();

    m_databasePath = registerProperty("DatabasePath", StringTranslator::createInitialState("", false), 4);
    m_assignmentPath = registerProperty("AssignmentPath", StringTranslator::createInitialState("", false), 4);
    m_constantsPath = registerProperty("ConstantsPath", StringTranslator::createInitialState("", false), 4);
    m_musicPath = registerProperty("MusicPath", StringTranslator::createInitialState(music.constData(), false), 5);
    m_musicFolderFound = registerProperty(
        "MusicFolderFound", TwoStateTranslator::createInitialState(false, false, "No", "Yes", false), 7);
    m_vstHost32Executable = registerProperty("VstHost32Executable", StringTranslator::createInitialState("", false), 5);
    m_vstHost64Executable = registerProperty("VstHost64Executable", StringTranslator::createInitialState("", false), 5);
    m_userProfilesLocation
        = registerProperty("UserProfilesLocation", StringTranslator::createInitialState("", false), 4);
    m_firmwarePath = registerProperty("FirmwarePath", StringTranslator::createInitialState("", false), 4);

    setText(m_firmwarePath, findPath(LocationBase::Application, base, QStringLiteral("Firmware")));
    setText(m_assignmentPath, findPath(LocationBase::Application, base, QStringLiteral("AssignmentFiles")));
    if (text(m_userProfilesLocation).isEmpty()) {
        setText(m_userProfilesLocation, findPath(LocationBase::User, base, QStringLiteral("UserProfiles")));
    }
}

QString LocationControl::baseIfNotExists(const QDir& folder, const QString& name)
{
    if (folder.exists(name)) {
        return folder.filePath(name);
    }
    return folder.path();
}

QString LocationControl::findPath(LocationBase::Locations kind, const QDir& folder, const QString& name)
{
    if (kind == LocationBase::Application) {
        if (folder.exists(name)) {
            return folder.filePath(name);
        }
        QDir up(folder);
        for (int i = 0; i < 4; ++i) {
            up.cdUp();
        }
        const QString userFileFolder = QCoreApplication::instance()
            ? QCoreApplication::instance()->property("UserFileFolder").toString()
            : QString();
        const QDir remap(up.filePath(QStringLiteral("Apps/Quorin/AdditionalFiles/") + userFileFolder));
        if (remap.exists() && remap.exists(name)) {
            const QString remapped = remap.filePath(name);
            qCInfo(log_quorin_location).noquote() << "Remapped:" << folder.filePath(name) << "to" << remapped;
            return remapped;
        }
        return folder.filePath(name);
    }

    QDir dir(kind == LocationBase::Global ? m_globalFolder : m_userFolder);
    if (!name.isEmpty() && !dir.exists(name) && !dir.mkdir(name)) {
        qCCritical(
            log_quorin_location, "Could not create %s/%s!", dir.path().toUtf8().constData(), name.toUtf8().constData());
    }
    if (!name.isEmpty()) {
        dir.cd(name);
    }
    return dir.path();
}

void LocationControl::stateChanged(Property* property)
{
    if (!property || !m_musicPath || property != m_musicPath.get()) {
        return;
    }
    auto music = m_musicPath->translatorAs<StringTranslator>();
    auto found = m_musicFolderFound ? m_musicFolderFound->translatorAs<TwoStateTranslator>() : nullptr;
    if (!music || !found) {
        return;
    }
    const bool exists = music->pathExists();
    if (exists != found->state()) {
        found->toggle(exists);
    }
}
