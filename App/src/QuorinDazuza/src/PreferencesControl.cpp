#include "QuorinDazuza/PreferencesControl.h"

#include "QuorinDazuza/EmbeddedPreferencesControl.h"
#include "QuorinDazuza/NeighbourStandIns.h"
#include "QuorinDazuza/ProfilesControl.h"
#include "QuorinDazuza/QuorinTimer.h"

#include "Quorin/Configuration.h"
#include "StateMap/IntegerTranslator.h"
#include "StateMap/NormalizedFloatTranslator.h"
#include "StateMap/SelectableStringListTranslator.h"
#include "StateMap/StringListTranslator.h"
#include "StateMap/StringTranslator.h"
#include "StateMap/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QStandardPaths>

const QString PreferencesControl::kITunesDatabaseFileName = QStringLiteral("iTunes Music Library.xml");

namespace {

State twoState(const char* off, const char* on, bool value)
{
    return TwoStateTranslator::createInitialState(value, value, off, on, false);
}

State list(const QStringList& entries, int index)
{
    return StringListTranslator::createInitialState(index, index, entries, 0, true);
}

State text(const QString& value)
{
    return StringTranslator::createInitialState(value.toUtf8().toStdString(), false);
}

State number(float normalized, float minimum, float maximum, float grid, const char* format, int curve = 0)
{
    return NormalizedFloatTranslator::createInitialState(normalized, normalized, minimum, maximum, grid, format, curve);
}

void setToDefault(const vyx::refptr<Property>& property)
{
    if (!property) {
        return;
    }
    if (auto controller = vyx::dynamic_pointer_cast<ExternalControllerTranslator>(property->translator())) {
        controller->setValueToDefault();
    }
}

bool isOn(Property* property)
{
    auto toggle = property->translatorAs<TwoStateTranslator>();
    return toggle && toggle->state();
}

} // namespace

PreferencesControl::PreferencesControl(
    RefcountedStateNode* parent, const vyx::refptr<StateMap>& stateMap, vyx::refptr<QuorinTimer> timer)
    : RefcountedStateNode(parent, "Preferences", stateMap)
    , m_timer(std::move(timer))
{
    m_profiles = vyx::make<ProfilesControl>(this, stateMap, m_timer.get());

    using Step = void (PreferencesControl::*)();
    const Step steps[6] = { &PreferencesControl::incMBCInCompensation, &PreferencesControl::decMBCInCompensation,
        &PreferencesControl::incMBCOutCompensation, &PreferencesControl::decMBCOutCompensation,
        &PreferencesControl::incDrumDeckQuantLatenessTolerance,
        &PreferencesControl::decDrumDeckQuantLatenessTolerance };
    for (int i = 0; i < 6; ++i) {
        const Step step = steps[i];
        m_repeaters[i] = std::make_unique<Quorin::Utils::TimedRepeater>(
            m_timer.get(), [this, step] { (this->*step)(); }, 0.05, 1.0, true);
    }

    registerAll();

    m_songEditMode = stateMap->getProperty("/Client/Librarian/SongEditMode");
    m_songEditCollection = stateMap->getProperty("/Client/Librarian/SongEditCollection");

    StateMap* map = stateMap.get();
    if (Configuration::isEmbedded(map)) {
        m_embedded = vyx::make<EmbeddedPreferencesControl>(this, stateMap);
    }
    const std::string model = Configuration::getName(map).toUtf8().toStdString();
    m_mixerPreferences = MixerPreferencesControlFactory::createMixerPreferencesControl(
        MixerPreferencesControlFactory::stringToMixerPreferencesControlType(model), this, stateMap);
    m_deckPreferences = vyx::make<DeckPreferencesControl>(this, stateMap);
    m_scratchPreferences = vyx::make<ScratchPreferencesControl>(this, stateMap);
    addChildNode(m_deckPreferences.get());
    addChildNode(m_profiles.get());
}

PreferencesControl::~PreferencesControl()
{
    m_repeaterOf.clear();
    for (auto& repeater : m_repeaters) {
        repeater.reset();
    }
}

vyx::refptr<Property> PreferencesControl::add(const std::string& name, const State& initial, int flags)
{
    vyx::refptr<Property> registered = registerProperty(name, initial, flags);
    m_properties[name] = registered;
    return registered;
}

vyx::refptr<Property> PreferencesControl::property(const std::string& name) const
{
    const auto it = m_properties.find(name);
    return it == m_properties.end() ? vyx::refptr<Property>() : it->second;
}

void PreferencesControl::registerAll()
{
    StateMap* map = stateMap().get();
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);

    add("AutoSetupKnownDevices", twoState("Off", "On", true), 4);
    add("CueExclusive", twoState("No", "Yes", true), 5);
    add("ResetSpeedOnFileLoad", twoState("No", "Yes", true), 5);
    add("Tooltips", list({ "Full", "Adjust", "Off" }, 0), 5);
    add("TransportMode", twoState("Normal", "Reverse", false), 5);
    add("QuantizeTo16th", twoState("No", "Yes", true), 5);
    add("QuickloopSize", twoState("Bar", "Beat", false), 5);
    add("EffectsMode", twoState("Default", "Chain", false), 5);
    add("SearchITunes", twoState("No", "Yes", true), 5);
    add("SearchIPod", twoState("No", "Yes", true), 5);
    add("DefaultLoopStretchMethod", list({ "ElastiquePro", "Drums/Perc", "Solo/Voice" }, 0), 4);
    add("MusicalStyle", list({}, 0), 5);
    add("TempoMinLimit", number(30.0f, 30.0f, 30.0f, 1.0f, "%.1f"), 4);
    add("TempoMaxLimit", number(250.0f, 250.0f, 250.0f, 1.0f, "%.1f"), 4);
    add("ResetSampleCounter", ActionTriggerTranslator::createInitialState(false, false, "Idle", "Reset"), 3);
    add("SampleCounter", IntegerTranslator::createInitialState(0, -16777216, 16777216), 5);
    add("ScratchSensivity", list({ "1", "2", "3", "4", "5", "6", "7", "8", "9" }, 4), 5);
    add("NudgeSensitivity", list({ "Low", "Mid", "High", "Max" }, 2), 4);
    add("DefaultScratchMode", twoState("Normal", "Smart", Configuration::Deck::hasSmartScratch(map)), 4);
    add("MCOutputPhaseOffset", number(0.5f, -1.0f, 1.0f, 0.0f, "%.3f"), 5);
    add("MCInputPhaseOffset", number(0.5f, -1.0f, 1.0f, 0.0f, "%.3f"), 5);
    add("MIDIStopBehaviour", twoState("Stop", "Freewheel", true), 5);
    add("MBCInputCompensation", IntegerTranslator::createInitialState(0, -300, 300), 5);
    add("MBCInputCompensationIncrease", twoState("Off", "On", false), 1);
    add("MBCInputCompensationDecrease", twoState("Off", "On", false), 1);
    add("MBCOutputCompensation", IntegerTranslator::createInitialState(0, -300, 300), 5);
    add("MBCOutputCompensationIncrease", twoState("Off", "On", false), 1);
    add("MBCOutputCompensationDecrease", twoState("Off", "On", false), 1);
    add("AutoBufferSizeCompensation", list({ "Yes", "No" }, 0), 4);
    add("SendMIDIBeatFlash", twoState("Off", "On", true), 4);
    add("DrumDeckQuantTolerance", number(0.6f, 0.02f, 50.0f, 1.0f, "%.1f"), 4);
    add("DrumDeckQuantToleranceIncrease", twoState("Off", "On", false), 1);
    add("DrumDeckQuantToleranceDecrease", twoState("Off", "On", false), 1);
    add("ShowSyncMasterStatus", list({ "Off", "On" }, 0), 4);
    add("AutoAnalysis", twoState("Off", "On", Configuration::isAutoAnalysisEnabled(map)), 4);
    add("TimeZoneAutoset", twoState("Off", "On", true), 4);
    add("PlatterSpeedTolerance", list({ "Low", "Medium", "High", "Very High" }, 0), 4);
    add("WheelStoppedMovingTime", number(0.05f, 0.0f, 1000.0f, 0.0f, "%.2f %%"), 2);
    add("DeviceWithMotorizedPlattersConnected", twoState("Off", "On", false), 6);
    add("TimestretchMode", list({ "Mobile", "Efficient", "Pro" }, 1), 4);
    add("AvailableSpeedRanges",
        SelectableStringListTranslator::createInitialState(
            1, 1, { 3, 6, 8, 9 }, { "2", "4", "6", "8", "10", "12", "16", "25", "50", "100" }, false),
        5);
    add("FullScreenStyle", list({ "Game", "OS X" }, 1), 4);
    add("EnableAutoPFLSelect", twoState("No", "Yes", false), 4);
    add("ITunesLibraryXmlPath", text(music + QStringLiteral("/iTunes/") + kITunesDatabaseFileName), 4);
    add("IntegrateITunesLibrary", twoState("Off", "On", true), 4);
    add("IntegrateSeratoLibrary", twoState("Off", "On", true), 4);
    add("TraktorNmlPath", text(documents + QStringLiteral("/Native Instruments/")), 4);
    add("IntegrateTraktorLibrary", twoState("Off", "On", false), 4);
    add("RekordBoxXmlPath", text(documents), 4);
    add("IntegrateRekordBoxLibrary", twoState("Off", "On", false), 4);
    add("Lumivox", twoState("Off", "On", false), 4);
    add("LumivoxPath", text(LumivoxDataPacker::getDefaultLumivoxProjectPath()), 4);
    registerProperty("RekordboxLoopsCuesOption", list({ "Memory Cues/Loops", "Hot Cues/Loops" }, 1), 4);
    registerProperty("DontShowRekordboxLoopsCuesOptionDialog", twoState("False", "True", false), 4);
    add("Dropbox", twoState("Off", "On", false), 4);
    add("SyncToExternal", twoState("Off", "On", Configuration::isEmbedded(map)), 6);
    registerRampDownTimeProperties();
    add("CrashOnFreeze", twoState("Off", "On", false), 1);
    add("SimBadNetwork", twoState("Off", "On", false), 1);
    add("SimDisconnects", twoState("Off", "On", false), 1);
    add("ResetAll", ActionTriggerTranslator::createInitialState(false, false, "Reset", "Idle"), 1);

    const char* triggers[6]
        = { "MBCInputCompensationIncrease", "MBCInputCompensationDecrease", "MBCOutputCompensationIncrease",
              "MBCOutputCompensationDecrease", "DrumDeckQuantToleranceIncrease", "DrumDeckQuantToleranceDecrease" };
    for (int i = 0; i < 6; ++i) {
        m_repeaterOf[property(triggers[i]).get()] = m_repeaters[i].get();
    }
}

void PreferencesControl::registerRampDownTimeProperties()
{
    StateMap* map = stateMap().get();
    const unsigned int decks = Configuration::numberOfDecks(map);
    if (Configuration::hasRampDownTimeControlPerLayer(map)) {
        for (unsigned int n = 1; n <= decks; ++n) {
            registerRampDownTimeProperty("Deck" + std::to_string(n));
        }
    } else if (Configuration::hasRampDownTimeControlPerDeck(map)) {
        const unsigned int counted = Configuration::hasDeckLayers(map) ? decks >> 1 : decks;
        if (counted == 2) {
            registerRampDownTimeProperty("DeckLeft");
            registerRampDownTimeProperty("DeckRight");
        } else {
            registerRampDownTimeProperty(std::string());
        }
    } else {
        registerRampDownTimeProperty(std::string());
    }
}

void PreferencesControl::registerRampDownTimeProperty(const std::string& suffix)
{
    const std::string name = suffix.empty() ? "RampDownTime" : "RampDownTime/" + suffix;
    registerProperty(
        name, number(0.0f, 0.0f, 7.0f, 0.1f, "%.1fs", 5), Configuration::storeRampDownTime(stateMap().get()) ? 4 : 0);
}

void PreferencesControl::stepCompensation(const char* name, int step)
{
    if (auto value = property(name) ? property(name)->translatorAs<IntegerTranslator>() : nullptr) {
        value->setUnnormalized(value->getUnnormalized() + step);
    }
}

void PreferencesControl::stepTolerance(bool up)
{
    auto tolerance = property("DrumDeckQuantTolerance")->translatorAs<NormalizedFloatTranslator>();
    if (!tolerance) {
        return;
    }
    if (up) {
        tolerance->inc(0.02f);
    } else {
        tolerance->dec(0.02f);
    }
}

void PreferencesControl::incMBCInCompensation()
{
    stepCompensation("MBCInputCompensation", 1);
}

void PreferencesControl::decMBCInCompensation()
{
    stepCompensation("MBCInputCompensation", -1);
}

void PreferencesControl::incMBCOutCompensation()
{
    stepCompensation("MBCOutputCompensation", 1);
}

void PreferencesControl::decMBCOutCompensation()
{
    stepCompensation("MBCOutputCompensation", -1);
}

void PreferencesControl::incDrumDeckQuantLatenessTolerance()
{
    stepTolerance(true);
}

void PreferencesControl::decDrumDeckQuantLatenessTolerance()
{
    stepTolerance(false);
}

void PreferencesControl::stateChanged(Property* changed)
{
    if (!changed) {
        return;
    }
    if (auto controller = vyx::dynamic_pointer_cast<ExternalControllerTranslator>(changed->translator())) {
        if (controller->lastChangeType() > 4) {
            return;
        }
    }
    const std::string& name = changed->path().substr(changed->path().rfind('/') + 1);
    if (name == "ResetSampleCounter") {
        if (isOn(changed)) {
            if (auto counter = property("SampleCounter")->translatorAs<IntegerTranslator>()) {
                counter->setUnnormalized(0);
            }
        }
    } else if (name == "SimDisconnects") {
        if (QCoreApplication* application = QCoreApplication::instance()) {
            application->setProperty("SimDisconnects", isOn(changed));
        }
    } else if (name == "CrashOnFreeze") {
        g_crashOnFreeze.store(isOn(changed));
    } else if (name == "ResetAll") {
        if (isOn(changed)) {
            resetAll();
        }
    } else {
        const auto it = m_repeaterOf.find(changed);
        if (it != m_repeaterOf.end() && it->second) {
            if (isOn(changed)) {
                it->second->start();
            } else {
                it->second->stop();
            }
        }
    }
}

void PreferencesControl::resetAll()
{
    m_profiles->applicationPreferences()->resetToDefault();
    setToDefault(property("NudgeSensitivity"));
    setToDefault(property("DefaultScratchMode"));
    if (m_embedded) {
        m_embedded->resetAll();
    }
    setToDefault(m_songEditMode);
    if (auto collection = m_songEditCollection ? m_songEditCollection->translatorAs<StringTranslator>() : nullptr) {
        collection->setString(QString());
    }
    if (m_mixerPreferences) {
        m_mixerPreferences->resetAll();
    }
    StateMap* map = stateMap().get();
    vyx::refptr<Property> crossfader = map->findProperty("/Dazuza/Mixer/EnableXfader");
    if (crossfader && crossfader->translatorAs<TwoStateTranslator>()) {
        crossfader->translatorAs<TwoStateTranslator>()->setValueToDefault();
    }
    if (Configuration::hasDJFx(map)) {
        const unsigned int decks = Configuration::numberOfDecks(map);
        for (unsigned int n = 1; n <= decks; ++n) {
            vyx::refptr<Property> type = map->findProperty("/Dazuza/Mixer/Channel" + std::to_string(n) + "/DJFx/Type");
            if (type && type->translatorAs<StringListTranslator>()) {
                type->translatorAs<StringListTranslator>()->setValueToDefault();
            }
        }
        vyx::refptr<Property> enabled = map->findProperty("/Dazuza/Mixer/DJFxEnabled");
        setToDefault(enabled);
    }
}
