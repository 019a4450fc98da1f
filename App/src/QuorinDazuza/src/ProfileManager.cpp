#include "QuorinDazuza/ProfileManager.h"

#include "StateMap/StringTranslator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

ProfileManager::ProfileManager(vyx::refptr<StateMap> stateMap)
    : m_stateMap(std::move(stateMap))
{ }

QString ProfileManager::userProfilesLocation() const
{
    if (!m_folder.isEmpty()) {
        return m_folder;
    }
    const QString folder = QDir::toNativeSeparators(StringTranslator::stringFromProperty(
        m_stateMap.get(), QStringLiteral("/Client/Locations/UserProfilesLocation")));
    if (folder.isEmpty()) {
        return folder;
    }
    if (!QFileInfo::exists(folder) && !QDir().mkpath(folder)) {
        return QString();
    }
    m_folder = folder;
    return m_folder;
}

QStringList ProfileManager::availableProfiles() const
{
    const QString folder = userProfilesLocation();
    if (folder.isEmpty()) {
        return {};
    }
    QStringList names = QDir(folder).entryList({ QStringLiteral("*.profile") });
    for (QString& name : names) {
        name.remove(QLatin1String(kExtension), Qt::CaseSensitive);
    }
    return names;
}

bool ProfileManager::isValidProfileName(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QDir::separator()) && !name.contains(QChar(0))
        && name != QLatin1String(".") && name != QLatin1String("..");
}

QString ProfileManager::getLocalProfilePathByName(const QString& name) const
{
    if (!isValidProfileName(name)) {
        return QString();
    }
    return userProfilesLocation() + QDir::separator() + name + QLatin1String(kExtension);
}

QString ProfileManager::getDeviceProfilePathByName(const QString& name) const
{
    return name;
}

QString ProfileManager::getUniqueNameForNewProfile(const QString& name) const
{
    static const QRegularExpression numbered(QStringLiteral("(.+)( \\d+)"));
    QString base = name;
    const QRegularExpressionMatch match = numbered.match(name);
    if (match.hasMatch()) {
        base = match.captured(1);
    }
    QString candidate = name;
    for (int counter = 1; QFile::exists(getLocalProfilePathByName(candidate)); ++counter) {
        candidate = QStringLiteral("%1 %2").arg(base).arg(counter);
    }
    return candidate;
}

void ProfileManager::removeProfile(const QString& name) const
{
    const QString path = getLocalProfilePathByName(name);
    if (!path.isEmpty() && QFile::exists(path)) {
        QFile::remove(path);
    }
}

void ProfileManager::renameProfile(const QString& oldName, const QString& newName) const
{
    if (oldName == newName) {
        return;
    }
    const QString from = getLocalProfilePathByName(oldName);
    const QString to = getLocalProfilePathByName(newName);
    if (from.isEmpty() || to.isEmpty() || !QFile::exists(from)) {
        return;
    }
    if (QFile::exists(to)) {
        QFile::remove(to);
    }
    QFile::rename(from, to);
}
