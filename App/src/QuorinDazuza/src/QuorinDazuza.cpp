#include "QuorinDazuza/QuorinDazuza.h"

#include "QuorinDazuza/DeckAudibleTimeCalculator.h"
#include "QuorinDazuza/GlobalSlipModeControl.h"
#include "QuorinDazuza/LegacyControl.h"
#include "QuorinDazuza/LocationControl.h"
#include "QuorinDazuza/Mixer.h"
#include "QuorinDazuza/SilenceControl.h"
#include "QuorinDazuza/SyncGroup.h"

#include "Quorin/Configuration.h"
#include "Quorin/ConfigurationLoader.h"
#include "Quorin/LoggingCategories.h"

#include "StateMap/IntegerTranslator.h"
#include "StateMap/PingTranslator.h"
#include "StateMap/StateMap.h"
#include "StateMap/StateSerializer.h"
#include "StateMap/StringTranslator.h"
#include "StateMap/TwoStateTranslator.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

const char* const kStateFileName = "QuorinDazuzaState.json";

QString locationText(StateMap* map, const char* name)
{
    vyx::refptr<Property> property = map->getProperty(std::string("/Client/Locations/") + name);
    if (auto text = property ? property->translatorAs<StringTranslator>() : nullptr)
        return text->string();
    return QString();
}

bool twoState(const vyx::refptr<Property>& property)
{
    auto t = property ? property->translatorAs<TwoStateTranslator>() : nullptr;
    return t && t->state();
}

} // namespace

QuorinDazuza::QuorinDazuza(const vyx::refptr<StateMap>& stateMap, QuorinTimer* timer, LocationControl* locations,
    std::unique_ptr<DazuzaParts> parts)
    : QObject(nullptr)
    , RefcountedStateNode(nullptr, "Dazuza", stateMap, false)
    , QuorinTimer::TimeReceiver(timer)
    , m_parts(std::move(parts))
    , m_locations(locations)
    , m_timer(timer)
    , m_syncUpdater(vyx::make<vyx::SyncUpdater>())
{
    m_deckCountN = Configuration::numberOfDecks(stateMap.get());
    // The time-stretching kit's vector library needs no set-up here.
    connect(&m_idleTimer, &QTimer::timeout, this, &QuorinDazuza::idle);

    // Properties registered with option 4 take their saved values until initDazuza closes the
    // window.
    stateMap->setStateDeSerializer(stateFilePath());

    const QString configuration = Configuration::getName(stateMap.get());
    m_configuration = registerProperty(
        "Configuration", StringTranslator::createInitialState(configuration.toStdString(), false), 0);
    if (auto text = m_configuration->translatorAs<StringTranslator>()) {
        if (text->string() != configuration) {
            stateMap->resetStateDeSerializer();
            text->setString(configuration);
        }
    }
    // The texts are reversed on purpose: peers and skins read them this way.
    m_initializedProperty = registerProperty(
        "QuorinInitialized", TwoStateTranslator::createInitialState(false, false, "Yes", "No", true), 5);
    m_midiPanic
        = registerProperty("MidiPanic", TwoStateTranslator::createInitialState(false, false, "Yes", "No", true), 0);
    registerProperty("BlockEffectUpdates", TwoStateTranslator::createInitialState(false, false, "Yes", "No", true), 0);

    m_quit = stateMap->getProperty("/Client/Quit");
    m_quit->addObserver(this);

    if (m_timer) {
        m_timer->setDazuza(this);
        m_timer->registerReceiver(this);
    }
    loadConstants();
}

QuorinDazuza::~QuorinDazuza()
{
    m_idleTimer.stop();
    disconnect(&m_idleTimer, nullptr, this, nullptr);
    if (m_quit)
        m_quit->removeObserver(this);
    m_controlStates.reset();
    m_controlStatesForFaders.reset();
    if (m_timer)
        m_timer->unregisterReceiver(this);
}

QString QuorinDazuza::stateFilePath() const
{
    return QDir(locationText(stateMap().get(), "StatePath")).filePath(kStateFileName);
}

QDir QuorinDazuza::stateLocation() const
{
    return QDir(locationText(stateMap().get(), "StatePath"));
}

// Lines of a property path and a value. Only the location property names this file; nothing a
// peer or a control surface can write reaches it.
void QuorinDazuza::loadConstants()
{
    QString path = locationText(stateMap().get(), "ConstantsPath");
    if (path.isEmpty())
        path = QStringLiteral(".");
    if (QFileInfo(path).isFile() && applyConfigurationFileToStateMap(path, stateMap().get(), QString())) {
        qCInfo(log_quorin_dazuza) << "Constants file loaded from" << path;
    } else if (applyConfigurationFileToStateMap(QStringLiteral(":/Constants/Constants.txt"), stateMap().get(), QString())) {
        qCInfo(log_quorin_dazuza) << "Constants loaded from qrc";
    } else {
        qCInfo(log_quorin_dazuza).noquote() << "No constants file was loaded from " + path;
    }
}

void QuorinDazuza::compileDependentIdle()
{
    idle();
    QCoreApplication::processEvents();
}

void QuorinDazuza::initDazuza()
{
    const vyx::refptr<StateMap>& map = stateMap();
    compileDependentIdle();
    compileDependentIdle();
    m_controlStates = vyx::make<RefcountedStateNode>(this, "ControlStates", map, false);
    m_controlStatesForFaders = vyx::make<RefcountedStateNode>(this, "ControlStatesForFaders", map, false);
    compileDependentIdle();
    m_decks.reserve(m_deckCountN);
    registerProperty("NumQuickCues", IntegerTranslator::createInitialState(8, 0, 8), 2);

    m_mixerControl = m_parts->createMixerControl(this, map, m_deckCountN);
    m_mixer = m_mixerControl ? vyx::refptr<Mixer>(m_mixerControl->mixer()) : nullptr;
    if (m_mixer)
        m_mixer->updateStreamInfo(static_cast<float>(sampleRate()), static_cast<int>(largestPeriod()));

    for (unsigned i = 0; i < m_deckCountN; ++i) {
        compileDependentIdle();
        vyx::refptr<DazuzaDeck> deck = m_parts->createDeck(i, this, map);
        m_decks.push_back(deck);
    }
    for (const vyx::refptr<DazuzaDeck>& deck : m_decks)
        deck->setScratchSampleRate(static_cast<float>(sampleRate()));

    compileDependentIdle();
    for (unsigned i = 0; i < m_deckCountN; ++i) {
        auto calculator = vyx::make<DeckAudibleTimeCalculator>(i, m_mixerControl, m_decks[i]);
        calculator->setSampleRate(sampleRate());
        m_calculators.push_back(calculator);
    }
    m_calculatorsReady.store(true, std::memory_order_release);

    if (Configuration::globalSlipMode(map.get())) {
        m_globalSlipMode = vyx::make<GlobalSlipModeControl>(this, map, m_deckCountN);
        addChildNode(m_globalSlipMode.get());
    }

    if (m_mixerControl && m_mixerControl->node())
        addChildNode(m_mixerControl->node());

    m_syncLead = m_parts->createSyncLead(this, map);
    const double leadTempo = m_syncLead->syncLeadTempo();

    compileDependentIdle();
    m_saveState = registerProperty("SaveState", ActionTriggerTranslator::createInitialState(false, false, "", ""), 3);

    compileDependentIdle();
    map->getProperty("/Ping")->replace(PingTranslator::createInitialState(), true);

    compileDependentIdle();
    if (twoState(map->getProperty("/Client/Preferences/AutoSetupKnownDevices"))) {
        vyx::refptr<Property> autoDetect = map->getProperty("/Dazuza/ControllerDevicesControl/AutoDetect");
        if (auto t = autoDetect->translatorAs<TwoStateTranslator>())
            t->toggle(true);
    }

    compileDependentIdle();
    map->resetStateDeSerializer();

    m_syncControl = m_parts->createSyncControl(this, map);
    if (m_mixer)
        m_mixer->updateStreamInfo(static_cast<float>(sampleRate()), static_cast<int>(largestPeriod()));
    m_beatKeeper = m_parts->createBeatKeeper(this, map);
    map->updateObservers();

    m_deckCount = registerProperty("DeckCount",
        IntegerTranslator::createInitialState(static_cast<int>(m_deckCountN), 1, static_cast<int>(m_deckCountN)), 4);

    m_idleTimer.start(35);
    m_initialized.store(true, std::memory_order_release);
    if (m_timer)
        m_timer->setAudioThreadReady();
    m_silenceControl = vyx::make<SilenceControl>(map.get());
    m_legacyControl = vyx::make<LegacyControl>(this, map);
    m_syncLead->setSyncLeadTempo(leadTempo);
}

vyx::refptr<DazuzaDeck> QuorinDazuza::deckControl(int index) const
{
    if (index < 0 || index > 3 || static_cast<size_t>(index) >= m_decks.size())
        return nullptr;
    return m_decks[static_cast<size_t>(index)];
}

void QuorinDazuza::updateDeckAudibleTimeCalculators(int frames)
{
    for (const vyx::refptr<DeckAudibleTimeCalculator>& calculator : m_calculators)
        calculator->audio(static_cast<unsigned>(frames));
}

int QuorinDazuza::audio(float** mainPair, float** deviceOutputs, float** headphonePair, float** speakerPair,
    float** recordInputPair, float** cueInputPair, float** unused, float** microphonePair, int frames)
{
    if (!initialized())
        return 0;
    const unsigned n = static_cast<unsigned>(frames);
    if (!deviceOutputs && recordInputPair) {
        if (m_mixer)
            m_mixer->audio(mainPair, deviceOutputs, headphonePair, speakerPair, recordInputPair, cueInputPair, unused,
                microphonePair, n);
        return 0;
    }
    const long long renderStart = m_timer ? m_timer->getAbsoluteTimeAtRenderStartInNanoSeconds() : 0;
    if (m_timer)
        m_timer->processScheduledRealTimeCalls();
    const float rate = static_cast<float>(sampleRate());
    if (n > largestPeriod()) {
        m_largestPeriod.store(n, std::memory_order_relaxed);
        if (m_mixer)
            m_mixer->updateStreamInfo(rate, frames);
    }
    for (const vyx::refptr<DazuzaDeck>& deck : m_decks) {
        deck->instantDoubleAudio(renderStart);
        deck->processAudioEvents();
    }
    m_syncUpdater->updateSync(frames, rate);
    m_beatKeeper->updateAllDeckBeats();
    if (m_calculatorsReady.load(std::memory_order_acquire) && n != 0)
        updateDeckAudibleTimeCalculators(frames);
    if (m_mixer)
        m_mixer->audio(mainPair, deviceOutputs, headphonePair, speakerPair, recordInputPair, cueInputPair, unused,
            microphonePair, n);
    m_silenceControl->audio(mainPair, frames);
    m_syncUpdater->postAudioSync(frames);
    m_syncControl->globalSyncableAudio(rate, frames);
    if (m_timer)
        m_timer->updateTime(static_cast<double>(n) / sampleRate());
    return 0;
}

void QuorinDazuza::idle()
{
    if (m_timer)
        m_timer->idle();
    if (!initialized())
        return;
    if (m_mixer)
        m_mixer->idle();
    for (const vyx::refptr<DazuzaDeck>& deck : m_decks)
        deck->idle();
    stateMap()->captureIdleThreadId();
    stateMap()->sendQueuedStateChanges();
    m_syncLead->idle();
    if (m_timer)
        m_timer->process();
    m_syncControl->idle();
    m_beatKeeper->updateBeatsProperties();
    m_beatKeeper->updateOnBeatWithOtherDecks();
    m_silenceControl->idle();
}

// "MidiPanic" goes on when the idle thread falls about five seconds behind the audio on average.
void QuorinDazuza::timeUpdate(double, double sinceLast, QuorinTimer*)
{
    m_smoothedUpdateInterval = 0.4 * sinceLast + 0.6 * m_smoothedUpdateInterval;
    const bool panic = m_smoothedUpdateInterval >= m_midiPanicThreshold;
    if (auto t = m_midiPanic->translatorAs<TwoStateTranslator>()) {
        if (t->state() != panic)
            t->toggle(panic);
    }
}

void QuorinDazuza::stateChanged(Property* property)
{
    if (!property)
        return;
    if (m_saveState && property == m_saveState.get()) {
        if (twoState(m_saveState)) {
            StateSerializer serializer(stateMap(), nullptr);
            serializer.saveToFile(stateFilePath(), QStringList {QString::fromStdString(path() + "/")});
        }
    } else if (m_quit && property == m_quit.get()) {
        onQuit();
    }
}

void QuorinDazuza::setAudioInfo(const QuorinAudioInfo* info)
{
    if (!info)
        return;
    if (info->sampleRate == sampleRate() && largestPeriod() >= info->periodSize)
        return;
    // The largest period is announced as 512 whatever the device says; a longer period raises it
    // again in the audio period.
    m_largestPeriod.store(512, std::memory_order_relaxed);
    m_sampleRate.store(info->sampleRate, std::memory_order_relaxed);
    if (m_calculatorsReady.load(std::memory_order_acquire)) {
        for (const vyx::refptr<DeckAudibleTimeCalculator>& calculator : m_calculators)
            calculator->setSampleRate(info->sampleRate);
    }
    for (const vyx::refptr<DazuzaDeck>& deck : m_decks)
        deck->setScratchSampleRate(static_cast<float>(info->sampleRate));
    if (m_mixer)
        m_mixer->updateStreamInfo(static_cast<float>(info->sampleRate), 512);
}

void QuorinDazuza::prepareExit()
{
    if (auto trigger = m_saveState ? m_saveState->translatorAs<ActionTriggerTranslator>() : nullptr) {
        trigger->toggle(true);
        trigger->toggle(false);
    }
}

void QuorinDazuza::onQuit()
{
    if (!twoState(m_quit))
        return;
    for (const vyx::refptr<DazuzaDeck>& deck : m_decks)
        deck->onQuit();
    if (m_syncControl)
        m_syncControl->onQuit();
}
