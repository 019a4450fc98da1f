#include "QuorinDazuza/ProfilesControl.h"

#include "QuorinDazuza/QuorinTimer.h"

#include "Quorin/Configuration.h"
#include "Quorin/Constants.h"
#include "StateMap/StringListTranslator.h"
#include "StateMap/StringTranslator.h"
#include "StateMap/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

ProfilesControl::ProfilesControl(RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap, QuorinTimer* timer)
    : RefcountedStateNode(parent, "Profile", stateMap)
    , m_application(vyx::make<ProfilePreferencesControl>(
          ProfilePreferencesControl::kApplicationProfileNodeName, this, stateMap, timer))
    , m_user(
          vyx::make<ProfilePreferencesControl>(ProfilePreferencesControl::kUserProfileNodeName, this, stateMap, timer))
    , m_manager(stateMap)
{
    m_fillProfileOnDeviceChange = Configuration::fillProfileOnDeviceChange(stateMap.get());

    m_currentDevice = stateMap->getProperty("/Client/Librarian/DevicesController/CurrentDevice");
    m_currentDeviceName = stateMap->getProperty("/Client/Librarian/DevicesController/CurrentDeviceName");
    m_askToLoadProfile = stateMap->getProperty("/GUI/AskToLoadProfile");
    m_finishedLoadingProfile = stateMap->getProperty("/GUI/FinshedLoadingProfile");
    m_currentDeviceName->addObserver(this);
    m_askToLoadProfile->addObserver(this);

    const State idle = ActionTriggerTranslator::createInitialState(false, false, "Idle", "Trigger");
    m_fixedDeviceProperty = registerProperty("FixedDevice", StringTranslator::createInitialState("", false), 3);
    m_editDevicePath = registerProperty("EditDevicePath", StringTranslator::createInitialState("", false), 1);
    QStringList entries { getCurrentDeviceName() };
    entries += m_manager.availableProfiles();
    m_profileList
        = registerProperty("ProfileList", StringListTranslator::createInitialState(0, 0, entries, 0, false), 1);
    m_new = registerProperty("New", idle, 3);
    m_copy = registerProperty("Copy", idle, 3);
    m_delete = registerProperty("Delete", idle, 3);
    m_rename = registerProperty("Rename", idle, 2);
    m_saveCurrentProfile = registerProperty("SaveCurrentProfile", idle, 3);
    m_saveApplicationProfile = registerProperty("SaveApplicationProfile", idle, 3);
    m_loadApplicationProfile = registerProperty("LoadApplicationProfile", idle, 3);
    m_showLoadDialog = registerProperty("ShowLoadDialog", idle, 2);
    m_editProfileName = registerProperty("EditProfileName", StringTranslator::createInitialState("", false), 3);

    addChildNode(m_application.get());
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, &ProfilesControl::appIsAboutToQuit);
    }
}

ProfilesControl::~ProfilesControl() = default;

// Small helpers -----------------------------------------------------------------------------------

QString ProfilesControl::text(const vyx::refptr<Property>& property) const
{
    auto translator = property ? property->translatorAs<StringTranslator>() : nullptr;
    return translator ? translator->string() : QString();
}

void ProfilesControl::setText(const vyx::refptr<Property>& property, const QString& value)
{
    if (auto translator = property ? property->translatorAs<StringTranslator>() : nullptr) {
        translator->setString(value);
    }
}

void ProfilesControl::setTrigger(const vyx::refptr<Property>& property, bool on)
{
    if (auto trigger = property ? property->translatorAs<TwoStateTranslator>() : nullptr) {
        trigger->toggle(on);
    }
}

bool ProfilesControl::triggerIsOn(Property* property)
{
    auto trigger = property->translatorAs<TwoStateTranslator>();
    return trigger && trigger->state();
}

int ProfilesControl::currentListIndex() const
{
    auto list = m_profileList ? m_profileList->translatorAs<StringListTranslator>() : nullptr;
    return list ? list->currentIdx() : -1;
}

void ProfilesControl::writeEditProfileName(const QString& name)
{
    m_nameGuard = true;
    setText(m_editProfileName, name);
    m_nameGuard = false;
}

// Names and paths ---------------------------------------------------------------------------------

QString ProfilesControl::getCurrentDeviceName() const
{
    return m_fixedDevice.isEmpty() ? text(m_currentDeviceName) : m_fixedDevice;
}

QString ProfilesControl::appendDeviceName(const QString& name) const
{
    return name + QStringLiteral(" (") + getCurrentDeviceName() + QStringLiteral(")");
}

QString ProfilesControl::patternForDeviceNameMatch() const
{
    // A drive label is chosen by whoever formatted the drive: it must not act as a pattern.
    return QStringLiteral("(.+)( \\(%1\\))").arg(QRegularExpression::escape(getCurrentDeviceName()));
}

QRegularExpressionMatch ProfilesControl::matchDeviceName(const QString& name) const
{
    return QRegularExpression(patternForDeviceNameMatch()).match(name);
}

bool ProfilesControl::hasDeviceNameAppended(const QString& name) const
{
    return matchDeviceName(name).hasMatch();
}

QString ProfilesControl::stripDeviceNameIfPresent(const QString& name) const
{
    const QRegularExpressionMatch match = matchDeviceName(name);
    return match.hasMatch() ? match.captured(1) : name;
}

QString ProfilesControl::getDeviceProfilePath() const
{
    QString drive = text(m_editDevicePath);
    if (drive.isEmpty()) {
        drive = text(m_currentDevice);
    }
    if (drive.isEmpty()) {
        return QString();
    }
    return drive + QString::fromStdString(Quorin::kLibraryFolder) + QStringLiteral("/user.profile");
}

// The list ----------------------------------------------------------------------------------------

void ProfilesControl::fillProfilesList(int index)
{
    auto list = m_profileList ? m_profileList->translatorAs<StringListTranslator>() : nullptr;
    if (!list) {
        return;
    }
    QStringList entries { getCurrentDeviceName() };
    entries += m_manager.availableProfiles();
    int selected;
    if (index == -1) {
        if (list->string() == m_currentProfileName) {
            selected = list->currentIdx();
        } else {
            selected = std::max(0, static_cast<int>(entries.indexOf(stripDeviceNameIfPresent(m_currentProfileName))));
        }
    } else {
        selected = index;
    }
    selected = std::clamp(selected, 0, static_cast<int>(entries.size()) - 1);
    list->setQStringListWithIndex(entries, selected, 0);
}

void ProfilesControl::onProfilesChanged()
{
    if (m_listGuard) {
        return;
    }
    m_listGuard = true;
    auto list = m_profileList ? m_profileList->translatorAs<StringListTranslator>() : nullptr;
    if (list && list->numStrings() > 0) {
        const QString name = stripDeviceNameIfPresent(list->string());
        if (name != m_currentProfileName) {
            saveCurrentProfile();
            setCurrentProfileName(name);
            loadCurrentProfile();
        }
    }
    if (auto remove = m_delete ? m_delete->translatorAs<TwoStateTranslator>() : nullptr) {
        remove->setEditable(currentListIndex() != 0);
    }
    fillProfilesList(-1);
    updateCurrentProfileName();
    m_listGuard = false;
}

void ProfilesControl::updateCurrentProfileName()
{
    auto list = m_profileList ? m_profileList->translatorAs<StringListTranslator>() : nullptr;
    if (!list) {
        return;
    }
    const int index = list->currentIdx();
    QStringList entries = list->getQStringList();
    if (index <= 0 || index >= entries.size() || hasDeviceNameAppended(entries.at(index))) {
        return;
    }
    entries[index] = appendDeviceName(entries.at(index));
    list->setQStringListWithIndex(entries, index, list->defaultIndex());
}

void ProfilesControl::setCurrentProfileName(const QString& name)
{
    m_currentProfileName = name;
    m_application->setName(name);
    m_user->setName(name);
    writeEditProfileName(name);
}

// Loading and saving ------------------------------------------------------------------------------

void ProfilesControl::loadCurrentProfile()
{
    if (m_currentProfileName.isEmpty()) {
        return;
    }
    if (m_currentProfileName == getCurrentDeviceName()) {
        const QString path = getDeviceProfilePath();
        if (!path.isEmpty() && QFile::exists(path)) {
            m_user->loadProfilePreferences(path);
        } else {
            m_user->resetToDefault();
        }
        return;
    }
    m_user->loadProfilePreferences(m_manager.getLocalProfilePathByName(m_currentProfileName));
}

void ProfilesControl::saveCurrentProfile()
{
    if (m_currentProfileName.isEmpty()) {
        return;
    }
    if (m_currentProfileName == getCurrentDeviceName()) {
        m_user->saveProfilePreferences(getDeviceProfilePath());
    } else {
        m_user->saveProfilePreferences(m_manager.getLocalProfilePathByName(m_currentProfileName));
    }
}

void ProfilesControl::saveCurrentProfileToDevice()
{
    if (m_currentProfileName.isEmpty()) {
        return;
    }
    if (m_currentProfileName != getCurrentDeviceName()) {
        m_user->saveProfilePreferences(m_manager.getLocalProfilePathByName(m_currentProfileName));
    }
    m_user->saveProfilePreferences(getDeviceProfilePath());
}

void ProfilesControl::saveApplicationProfileToDevice()
{
    m_application->saveProfilePreferences(getDeviceProfilePath());
}

void ProfilesControl::loadApplicationProfileFromDevice()
{
    m_application->loadProfilePreferences(getDeviceProfilePath());
}

// Profile actions ---------------------------------------------------------------------------------

void ProfilesControl::createNewProfile()
{
    const QString name = m_manager.getUniqueNameForNewProfile(QStringLiteral("My Profile"));
    m_user->resetToDefault();
    m_user->saveProfilePreferences(m_manager.getLocalProfilePathByName(name));
    setCurrentProfileName(name);
    fillProfilesList(-1);
    setTrigger(m_rename, true);
}

void ProfilesControl::copyProfile(const QString& name)
{
    const QString requested = name == getCurrentDeviceName() ? name + QStringLiteral(" 1") : name;
    const QString unique = m_manager.getUniqueNameForNewProfile(requested);
    m_user->saveProfilePreferences(m_manager.getLocalProfilePathByName(unique));
    setCurrentProfileName(unique);
    fillProfilesList(-1);
}

void ProfilesControl::deleteCurrentProfile()
{
    if (m_currentProfileName.isEmpty() || m_listGuard) {
        return;
    }
    auto list = m_profileList ? m_profileList->translatorAs<StringListTranslator>() : nullptr;
    if (!list || list->currentIdx() == 0) {
        return;
    }
    const int count = list->numStrings();
    const int index = list->currentIdx();
    m_manager.removeProfile(m_currentProfileName);
    m_currentProfileName.clear();
    fillProfilesList(std::min(std::max(index - 1, 1), count - 2));
}

void ProfilesControl::handleRenaming()
{
    if (m_nameGuard) {
        return;
    }
    QString newName = stripDeviceNameIfPresent(text(m_editProfileName));
    if (newName.isEmpty() || currentListIndex() == 0) {
        return;
    }
    const QString oldName = stripDeviceNameIfPresent(m_currentProfileName);
    if (newName == getCurrentDeviceName()) {
        newName = m_manager.getUniqueNameForNewProfile(newName + QStringLiteral(" 1"));
        writeEditProfileName(newName);
    } else if (newName != oldName && QFile::exists(m_manager.getLocalProfilePathByName(newName))) {
        // Typing another profile's name must not destroy that profile.
        newName = m_manager.getUniqueNameForNewProfile(newName);
        writeEditProfileName(newName);
    }
    m_manager.renameProfile(oldName, newName);
    m_currentProfileName = newName;
    m_application->setName(newName);
    m_user->setName(newName);
    fillProfilesList(-1);
}

void ProfilesControl::showLoadDialog()
{
    if (text(m_currentDevice).isEmpty()) {
        return;
    }
    const QString path = getDeviceProfilePath();
    if (QFile::exists(path)) {
        setTrigger(m_showLoadDialog, true);
    } else {
        setTrigger(m_finishedLoadingProfile, true);
    }
}

void ProfilesControl::appIsAboutToQuit()
{
    if (currentListIndex() != 0) {
        saveCurrentProfile();
    }
    saveCurrentProfileToDevice();
}

bool ProfilesControl::selectedByUser() const
{
    return !stateMap()->isUpdatingObservers();
}

void ProfilesControl::stateChanged(Property* property)
{
    if (!property || !selectedByUser()) {
        return;
    }
    // A trigger acts when it turns on and is then set back to off.
    auto onTrigger = [&](const vyx::refptr<Property>& trigger, auto action) {
        if (property != trigger.get()) {
            return false;
        }
        if (triggerIsOn(property)) {
            action();
            setTrigger(trigger, false);
        }
        return true;
    };
    if (property == m_profileList.get()) {
        onProfilesChanged();
    } else if (property == m_fixedDeviceProperty.get()) {
        if (!m_fixedDevice.isEmpty() && m_fixedDevice == m_currentProfileName) {
            m_currentProfileName.clear();
        }
        m_fixedDevice = text(m_fixedDeviceProperty);
        fillProfilesList(0);
    } else if (property == m_currentDeviceName.get()) {
        // The list's first entry still names the drive that was current. Its profile now belongs
        // to a drive that is gone: it must not be saved under that name as a user profile.
        auto list = m_profileList ? m_profileList->translatorAs<StringListTranslator>() : nullptr;
        const QString previousDevice = list && list->numStrings() > 0 ? list->getQStringList().at(0) : QString();
        if (!m_currentProfileName.isEmpty() && m_currentProfileName == previousDevice
            && previousDevice != getCurrentDeviceName()) {
            m_currentProfileName.clear();
        }
        if (!m_fillProfileOnDeviceChange) {
            fillProfilesList(0);
        }
    } else if (property == m_editProfileName.get()) {
        handleRenaming();
    } else {
        onTrigger(m_new,
            [this] {
                saveCurrentProfile();
                createNewProfile();
            })
            || onTrigger(m_copy,
                [this] {
                    saveCurrentProfile();
                    copyProfile(m_currentProfileName);
                })
            || onTrigger(m_delete, [this] { deleteCurrentProfile(); })
            || onTrigger(m_saveCurrentProfile, [this] { saveCurrentProfileToDevice(); })
            || onTrigger(m_saveApplicationProfile, [this] { saveApplicationProfileToDevice(); })
            || onTrigger(m_loadApplicationProfile, [this] { loadApplicationProfileFromDevice(); })
            || onTrigger(m_askToLoadProfile, [this] { showLoadDialog(); });
    }
}
