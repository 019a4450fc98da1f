// Profile names are typed by the user, and drive names come from whoever formatted the drive.
// A name never reaches outside the profile folder, and a drive name never acts as a pattern.
// Input: the profile name, a zero byte, the drive name.
#include "QuorinDazuza/NeighbourStandIns.h"
#include "QuorinDazuza/ProfileManager.h"
#include "QuorinDazuza/ProfilesControl.h"
#include "QuorinDazuza/QuorinTimer.h"

#include "Quorin/QuorinStateMap.h"
#include "StateMap/StringTranslator.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Unit
{
    explicit Unit(const QString& folder)
    {
        map = vyx::make<QuorinStateMap>(vyx::make<QuorinTranslatorFactory>(), vyx::weakptr<PipeWriterInterface>());
        map->captureIdleThreadId();
        map->registerProperty("/Client/Locations/UserProfilesLocation",
            StringTranslator::createInitialState(folder.toUtf8().toStdString(), false), true);
        NeighbourStandIns::registerDevicesControllerProperties(map.get());
        NeighbourStandIns::registerGuiProfileProperties(map.get());
        timer = vyx::make<QuorinTimer>(map);
        client = vyx::make<RefcountedStateNode>(nullptr, "Client", map);
        preferences = vyx::make<RefcountedStateNode>(client.get(), "Preferences", map);
        profiles = vyx::make<ProfilesControl>(preferences.get(), map, timer.get());
    }
    vyx::refptr<QuorinStateMap> map;
    vyx::refptr<QuorinTimer> timer;
    vyx::refptr<RefcountedStateNode> client, preferences;
    vyx::refptr<ProfilesControl> profiles;
};

std::unique_ptr<QTemporaryDir> s_dir;
std::unique_ptr<Unit> s_unit;
QString s_folder;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    s_dir = std::make_unique<QTemporaryDir>();
    s_folder = s_dir->filePath("Profiles");
    s_unit = std::make_unique<Unit>(s_folder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const int split = bytes.indexOf('\0');
    const QString name = QString::fromUtf8(split < 0 ? bytes : bytes.left(split));
    const QString driveName = split < 0 ? QStringLiteral("USB1") : QString::fromUtf8(bytes.mid(split + 1));

    const ProfileManager& manager = s_unit->profiles->profileManager();
    const QString path = manager.getLocalProfilePathByName(name);
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        if (QDir(info.absolutePath()) != QDir(s_folder) || info.fileName() != name + ".profile") {
            std::abort(); // the name reached outside the profile folder
        }
    }
    const QString unique = manager.getUniqueNameForNewProfile(name);
    if (!manager.getLocalProfilePathByName(unique).isEmpty()
        && QFileInfo::exists(manager.getLocalProfilePathByName(unique))) {
        std::abort(); // a "unique" name that is taken
    }

    s_unit->map->getProperty("/Client/Librarian/DevicesController/CurrentDeviceName")
        ->translatorAs<StringTranslator>()
        ->setString(driveName);
    const QString shown = s_unit->profiles->appendDeviceName(QStringLiteral("Set"));
    if (s_unit->profiles->stripDeviceNameIfPresent(shown) != QStringLiteral("Set")) {
        std::abort(); // the drive name was read as a pattern
    }
    return 0;
}
