// A profile file comes from any drive the DJ plugs in and goes straight into the live
// preferences. Whatever it holds, loading it must not crash, must create no property, and, when
// it is refused, must leave every preference exactly as it was.
#include "QuorinDazuza/ProfilePreferencesControl.h"
#include "QuorinDazuza/QuorinTimer.h"

#include "Quorin/QuorinStateMap.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

struct Unit
{
    Unit()
    {
        map = vyx::make<QuorinStateMap>(vyx::make<QuorinTranslatorFactory>(), vyx::weakptr<PipeWriterInterface>());
        map->captureIdleThreadId();
        timer = vyx::make<QuorinTimer>(map);
        client = vyx::make<RefcountedStateNode>(nullptr, "Client", map);
        preferences = vyx::make<RefcountedStateNode>(client.get(), "Preferences", map);
        profile = vyx::make<RefcountedStateNode>(preferences.get(), "Profile", map);
        application = vyx::make<ProfilePreferencesControl>(
            ProfilePreferencesControl::kApplicationProfileNodeName, profile.get(), map, timer.get());
    }
    vyx::refptr<QuorinStateMap> map;
    vyx::refptr<QuorinTimer> timer;
    vyx::refptr<RefcountedStateNode> client, preferences, profile;
    vyx::refptr<ProfilePreferencesControl> application;
};

std::unique_ptr<QTemporaryDir> s_dir;
std::unique_ptr<Unit> s_unit;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    s_dir = std::make_unique<QTemporaryDir>();
    s_unit = std::make_unique<Unit>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = s_dir->filePath("user.profile");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return 0;
        }
        out.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    // Start every input from the defaults, so a refused file can be compared with them.
    s_unit->application->resetToDefault();
    const auto before = s_unit->map->snapshot();
    std::vector<State> states;
    for (const auto& entry : before) {
        states.push_back(entry.second->state());
    }
    const bool loaded = s_unit->application->loadProfilePreferences(file);
    const auto after = s_unit->map->snapshot();
    if (after.size() != before.size()) {
        std::abort(); // a file created a property
    }
    if (!loaded) {
        for (size_t i = 0; i < before.size(); ++i) {
            if (!before[i].second->state().equals(states[i])) {
                std::abort(); // a refused file changed a preference
            }
        }
    }
    return 0;
}
