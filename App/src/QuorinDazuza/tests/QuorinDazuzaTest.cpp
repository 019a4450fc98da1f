#include "QuorinDazuza/QuorinDazuza.h"

#include "QuorinDazuza/Mixer.h"
#include "QuorinDazuza/MixerChannels.h"
#include "djfx/FaderCurves.h"
#include "QuorinDazuza/QuorinTimer.h"

#include "DazuzaTestMap.h"

#include "Platform/RealtimeThread.h"
#include "StateMap/IntegerTranslator.h"
#include "StateMap/StateMap.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>

#include <string>
#include <vector>

namespace {

double frozenClock()
{
    return 1000.0;
}

std::vector<std::string>* g_order = nullptr;

void note(const std::string& what)
{
    if (g_order)
        g_order->push_back(what);
}

class Deck : public DazuzaDeck
{
public:
    explicit Deck(unsigned i)
        : name("deck" + std::to_string(i))
    {
    }
    std::string name;
    int quits = 0;
    bool isPlaying() override { return false; }
    void instantDoubleAudio(long long) override { note(name + ".double"); }
    void processAudioEvents() override { note(name + ".events"); }
    void idle() override { note(name + ".idle"); }
    void setScratchSampleRate(float) override { }
    void onQuit() override { ++quits; }
};

class SyncLead : public DazuzaSyncLead
{
public:
    void idle() override { note("syncLead.idle"); }
    double syncLeadTempo() override { return 120.0; }
    void setSyncLeadTempo(double) override { }
};

class SyncControl : public DazuzaSyncControl
{
public:
    void globalSyncableAudio(float, int) override { note("globalSyncable"); }
    void idle() override { note("sync.idle"); }
    void onQuit() override { note("sync.quit"); }
};

class BeatKeeper : public DazuzaBeatKeeper
{
public:
    void updateAllDeckBeats() override { note("beatKeeper"); }
    void updateBeatsProperties() override { note("beatKeeper.properties"); }
    void updateOnBeatWithOtherDecks() override { note("beatKeeper.onBeat"); }
};

// Records the calls in order; a deck and the sync control each register a saved property, one
// inside and one outside the restore window.
class Parts : public DazuzaParts
{
public:
    std::vector<vyx::refptr<Deck>>* decks;
    explicit Parts(std::vector<vyx::refptr<Deck>>* d)
        : decks(d)
    {
    }
    vyx::refptr<MixerControl> createMixerControl(RefcountedStateNode*, const vyx::refptr<StateMap>&, unsigned n) override
    {
        return vyx::make<MixerControl>(vyx::make<Mixer>(n));
    }
    vyx::refptr<DazuzaDeck> createDeck(unsigned i, RefcountedStateNode* dazuza, const vyx::refptr<StateMap>&) override
    {
        auto deck = vyx::make<Deck>(i);
        decks->push_back(deck);
        if (i == 0)
            dazuza->registerProperty("DeckProbe", IntegerTranslator::createInitialState(1, 0, 100), StateNode::Persistent);
        return deck;
    }
    vyx::refptr<DazuzaSyncLead> createSyncLead(RefcountedStateNode*, const vyx::refptr<StateMap>&) override
    {
        return vyx::make<SyncLead>();
    }
    vyx::refptr<DazuzaSyncControl> createSyncControl(RefcountedStateNode* dazuza, const vyx::refptr<StateMap>&) override
    {
        dazuza->registerProperty("SyncProbe", IntegerTranslator::createInitialState(1, 0, 100), StateNode::Persistent);
        return vyx::make<SyncControl>();
    }
    vyx::refptr<DazuzaBeatKeeper> createBeatKeeper(RefcountedStateNode*, const vyx::refptr<StateMap>&) override
    {
        return vyx::make<BeatKeeper>();
    }
};

struct Unit
{
    explicit Unit(const QString& stateFolder, unsigned deckCount = 2, const QString& constants = QString())
        : map(makeDazuzaTestMap(deckCount))
    {
        map->registerProperty(
            "/Client/Locations/StatePath", StringTranslator::createInitialState(stateFolder.toStdString(), false), true);
        map->registerProperty("/Client/Locations/ConstantsPath",
            StringTranslator::createInitialState(constants.toStdString(), false), true);
        timer = vyx::make<QuorinTimer>(map, &frozenClock);
        dazuza = vyx::make<QuorinDazuza>(map, timer.get(), nullptr, std::make_unique<Parts>(&decks));
    }
    ~Unit() { g_order = nullptr; }
    int integer(const std::string& path)
    {
        return map->getProperty(path)->translatorAs<IntegerTranslator>()->getUnnormalized();
    }

    vyx::refptr<QuorinStateMap> map;
    vyx::refptr<QuorinTimer> timer;
    std::vector<vyx::refptr<Deck>> decks;
    vyx::refptr<QuorinDazuza> dazuza;
};

struct Buffers
{
    static constexpr int kFrames = 256;
    std::vector<float> data = std::vector<float>(kFrames * 14, 0.0f);
    float* ch(int i) { return data.data() + i * kFrames; }
    float* mainPair[2] = {ch(0), ch(1)};
    float* outputs[4] = {ch(0), ch(1), ch(2), ch(3)};
    float* phones[2] = {ch(4), ch(5)};
    float* speaker[2] = {ch(6), ch(7)};
    float* record[2] = {ch(8), ch(9)};
    float* cue[2] = {ch(10), ch(11)};
    float* mic[2] = {ch(12), ch(13)};
};

TEST(QuorinDazuzaTest, PeriodRunsItsPartsInOrderWithoutAllocating)
{
    QTemporaryDir folder;
    Unit unit(folder.path());
    std::vector<std::string> order;
    g_order = &order;
    Buffers b;
    unit.timer->scheduleCallForRenderThread([] { note("render"); });

    // Nothing runs before initialisation, and the render queue waits.
    unit.dazuza->audio(b.mainPair, b.outputs, b.phones, b.speaker, b.record, b.cue, nullptr, b.mic, Buffers::kFrames);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(unit.timer->dazuzaTime(), 0.0);

    unit.dazuza->initDazuza();
    order.clear();
    unit.dazuza->audio(b.mainPair, b.outputs, b.phones, b.speaker, b.record, b.cue, nullptr, b.mic, Buffers::kFrames);
    const std::vector<std::string> expected = {"render", "deck0.double", "deck0.events", "deck1.double",
        "deck1.events", "beatKeeper", "globalSyncable"};
    EXPECT_EQ(order, expected);
    EXPECT_DOUBLE_EQ(unit.timer->dazuzaTime(), Buffers::kFrames / 44100.0);

    // The recording itself allocates: off while the period is checked.
    g_order = nullptr;
    {
        platform::realtime::ScopedMark audioThread;
        testsupport::RealtimeCheck check;
        for (int i = 0; i < 8; ++i)
            unit.dazuza->audio(
                b.mainPair, b.outputs, b.phones, b.speaker, b.record, b.cue, nullptr, b.mic, Buffers::kFrames);
        check.expectNone("dazuza period");
    }
    g_order = &order;

    // An input-only period runs only the mixer: no deck, no time step.
    order.clear();
    const double before = unit.timer->dazuzaTime();
    unit.dazuza->audio(nullptr, nullptr, nullptr, nullptr, b.record, b.cue, nullptr, b.mic, Buffers::kFrames);
    EXPECT_TRUE(order.empty());
    EXPECT_EQ(unit.timer->dazuzaTime(), before);

    order.clear();
    unit.dazuza->idle();
    const std::vector<std::string> idleOrder = {"deck0.idle", "deck1.idle", "syncLead.idle", "sync.idle",
        "beatKeeper.properties", "beatKeeper.onBeat"};
    EXPECT_EQ(order, idleOrder);
}

TEST(QuorinDazuzaTest, SaveStateWritesTheTreeAndOnlyTheWindowRestoresIt)
{
    QTemporaryDir folder;
    {
        Unit first(folder.path());
        first.dazuza->initDazuza();
        first.map->getProperty("/Dazuza/DeckProbe")->translatorAs<IntegerTranslator>()->setUnnormalized(42);
        first.map->getProperty("/Dazuza/SyncProbe")->translatorAs<IntegerTranslator>()->setUnnormalized(43);
        first.map->getProperty("/Dazuza/DeckCount")->translatorAs<IntegerTranslator>()->setUnnormalized(1);
        first.map->getProperty("/Dazuza/NumQuickCues")->translatorAs<IntegerTranslator>()->setUnnormalized(3);
        ASSERT_FALSE(QFile::exists(folder.filePath("QuorinDazuzaState.json")));
        first.dazuza->prepareExit();
        ASSERT_TRUE(QFile::exists(folder.filePath("QuorinDazuzaState.json")));
        first.dazuza.reset();
    }
    Unit second(folder.path());
    second.dazuza->initDazuza();
    EXPECT_EQ(second.integer("/Dazuza/DeckProbe"), 42); // made inside the window
    EXPECT_EQ(second.integer("/Dazuza/SyncProbe"), 1);  // made after it closed
    EXPECT_EQ(second.integer("/Dazuza/DeckCount"), 2);
    EXPECT_EQ(second.integer("/Dazuza/NumQuickCues"), 8);
    EXPECT_EQ(second.dazuza->deckControl(1).get(), second.decks[1].get());
    EXPECT_EQ(second.dazuza->deckControl(2), nullptr);
    EXPECT_EQ(second.dazuza->deckControl(-1), nullptr);
}

TEST(QuorinDazuzaTest, MidiPanicFollowsTheSmoothedIdleDelay)
{
    QTemporaryDir folder;
    Unit unit(folder.path());
    unit.dazuza->initDazuza();
    auto panic = unit.map->getProperty("/Dazuza/MidiPanic")->translatorAs<TwoStateTranslator>();
    struct Step
    {
        double delta;
        bool panic; // smoothed 4.0, 6.4, 3.854
    };
    for (const Step s : {Step {10.0, false}, Step {10.0, true}, Step {0.035, false}}) {
        unit.dazuza->timeUpdate(0.0, s.delta, unit.timer.get());
        EXPECT_EQ(panic->state(), s.panic) << s.delta;
    }
}

TEST(QuorinDazuzaTest, QuitCleansUpEveryDeckOncePerChange)
{
    QTemporaryDir folder;
    Unit unit(folder.path());
    unit.dazuza->initDazuza();
    unit.map->registerProperty("/Client/Quit", TwoStateTranslator::createInitialState(false, false, "", "", true), true);
    auto t = unit.map->getProperty("/Client/Quit")->translatorAs<TwoStateTranslator>();
    ASSERT_TRUE(t);
    t->toggle(true);
    t->toggle(false);
    for (const auto& deck : unit.decks)
        EXPECT_EQ(deck->quits, 1);
}

TEST(QuorinDazuzaTest, AudioFormatChangesAnnounceTheLargestPeriod)
{
    QTemporaryDir folder;
    Unit unit(folder.path());
    unit.dazuza->initDazuza();
    QuorinAudioInfo info;
    info.sampleRate = 44100;
    info.periodSize = 1024;
    unit.dazuza->setAudioInfo(&info);
    EXPECT_EQ(unit.dazuza->largestPeriod(), 512u);
    info.periodSize = 256;
    unit.dazuza->setAudioInfo(&info);
    EXPECT_EQ(unit.dazuza->largestPeriod(), 512u);
    info.sampleRate = 48000;
    unit.dazuza->setAudioInfo(&info);
    EXPECT_EQ(unit.dazuza->sampleRate(), 48000.0);
    // A longer period raises it again.
    std::vector<float> l(1024), r(1024);
    float* pair[2] = {l.data(), r.data()};
    float* outs[2] = {l.data(), r.data()};
    unit.dazuza->audio(pair, outs, pair, pair, nullptr, nullptr, nullptr, nullptr, 1024);
    EXPECT_EQ(unit.dazuza->largestPeriod(), 1024u);
}

TEST(QuorinDazuzaTest, ConstantsComeOnlyFromTheLocationsFile)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("constants.txt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QTextStream(&file) << "/Test/Constant 7\n";
    }
    // The outcome is an info line.
    QLoggingCategory::setFilterRules("vyx.quorin.dazuza.info=true");
    {
        testsupport::LogCapture log;
        Unit unit(folder.path(), 2, path);
        EXPECT_TRUE(log.contains("Constants file loaded from"));
        auto constant = unit.map->getProperty("/Test/Constant")->translatorAs<StringTranslator>();
        ASSERT_TRUE(constant);
        EXPECT_EQ(constant->string(), "7");
    }
    testsupport::LogCapture log;
    Unit missing(folder.path(), 2, folder.filePath("absent.txt"));
    EXPECT_TRUE(log.contains("No constants file was loaded from " + folder.filePath("absent.txt")));
    QLoggingCategory::setFilterRules(QString());
}

TEST(QuorinDazuzaTest, KnownDevicesSwitchOnAutoDetectOnlyWhenAsked)
{
    for (bool autoSetup : {false, true}) {
        QTemporaryDir folder;
        Unit unit(folder.path());
        setTwoState(*unit.map, "/Client/Preferences/AutoSetupKnownDevices", autoSetup);
        auto autoDetect = setTwoState(*unit.map, "/Dazuza/ControllerDevicesControl/AutoDetect", false);
        unit.dazuza->initDazuza();
        EXPECT_EQ(autoDetect->translatorAs<TwoStateTranslator>()->state(), autoSetup);
    }
}

TEST(QuorinDazuzaTest, StandInMixerChannelsCarryTrimAndFaderInTheirSlots)
{
    QTemporaryDir folder;
    auto map = makeDazuzaTestMap(2);
    setConfiguration(map.get(), "ChannelVolumeControl", "true");
    map->registerProperty(
        "/Client/Locations/StatePath", StringTranslator::createInitialState(folder.path().toStdString(), false), true);
    auto timer = vyx::make<QuorinTimer>(map, &frozenClock);
    auto dazuza = vyx::make<QuorinDazuza>(map, timer.get(), nullptr);
    dazuza->initDazuza();
    for (int channel = 1; channel <= 2; ++channel) {
        const std::string node = "/Dazuza/Mixer/Channel" + std::to_string(channel);
        EXPECT_EQ(map->getProperty(node + "/Trim/Knob")->translatorAs<IntegerTranslator>()->getUnnormalized(), 64);
        EXPECT_EQ(map->getProperty(node + "/Volume/Level")->translatorAs<IntegerTranslator>()->getUnnormalized(), 102);
        MixerChannelControl* control = dazuza->mixerControl()->channelControl(channel - 1);
        MixerChannel* chain = dazuza->mixerControl()->mixer()->mixerChannel(channel - 1);
        EXPECT_NE(chain->dspInSlot(1), nullptr);
        EXPECT_NE(chain->dspInSlot(5), nullptr);
        EXPECT_EQ(control->volume(), djfx::FaderCurveTable::channelFader.lookup(64, 102));
    }
}

} // namespace
