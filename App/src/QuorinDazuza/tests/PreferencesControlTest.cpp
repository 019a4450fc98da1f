#include "QuorinDazuza/PreferencesControl.h"

#include "QuorinDazuza/ProfilesControl.h"

#include "PreferencesTestSupport.h"

#include "StateMap/StateSerializer.h"

#include <QCoreApplication>

namespace {

const std::string kPrefs = "/Client/Preferences/";

class PreferencesControlTest : public PreferencesFixture
{
protected:
    void start()
    {
        preferences = vyx::make<PreferencesControl>(client.get(), map, timer);
        client->addChildNode(preferences.get());
    }
    int integer(const char* name) { return at<IntegerTranslator>(kPrefs + name)->getUnnormalized(); }
    float shown(const char* name) { return at<NormalizedFloatTranslator>(kPrefs + name)->unnormalized(); }

    vyx::refptr<PreferencesControl> preferences;
};

TEST_F(PreferencesControlTest, StoredValuesSurviveARestartAndTheOthersStartOver)
{
    setConfiguration(map.get(), "Player", "true");
    start();
    EXPECT_TRUE(isOn(kPrefs + "SyncToExternal")) << "embedded default";
    setOn(kPrefs + "TransportMode", true);
    selectText(kPrefs + "NudgeSensitivity", "Max");
    setOn(kPrefs + "SyncToExternal", false);
    setOn(kPrefs + "DeviceWithMotorizedPlattersConnected", true);
    at<NormalizedFloatTranslator>(kPrefs + "WheelStoppedMovingTime")->setUnnormalized(700.0f);
    setOn(kPrefs + "CrashOnFreeze", true);
    EXPECT_TRUE(g_crashOnFreeze.load());
    selectText("/Client/Preferences/Profile/Application/SyncMode", "Tempo");
    selectText(kPrefs + "Player", "3");
    const QString stateFile = dir.filePath("QuorinClientState.json");
    ASSERT_TRUE(StateSerializer(map, nullptr).saveToFile(stateFile, { "/Client/" }));

    preferences.reset();
    setUpMap();
    setConfiguration(map.get(), "Player", "true");
    map->setStateDeSerializer(stateFile);
    start();
    map->resetStateDeSerializer();
    EXPECT_TRUE(isOn(kPrefs + "TransportMode"));
    EXPECT_EQ(qs(listText(kPrefs + "NudgeSensitivity")), "Max");
    EXPECT_EQ(qs(listText("/Client/Preferences/Profile/Application/SyncMode")), "Tempo");
    EXPECT_EQ(qs(listText(kPrefs + "Player")), "3");
    EXPECT_TRUE(isOn(kPrefs + "SyncToExternal")) << "saved, but back to its default at start";
    EXPECT_FALSE(isOn(kPrefs + "DeviceWithMotorizedPlattersConnected"));
    EXPECT_FLOAT_EQ(shown("WheelStoppedMovingTime"), 50.0f);
    EXPECT_FALSE(isOn(kPrefs + "CrashOnFreeze"));
    setOn(kPrefs + "CrashOnFreeze", false);
    EXPECT_FALSE(g_crashOnFreeze.load());
}

TEST_F(PreferencesControlTest, ResetAllResetsItsListOnly)
{
    start();
    selectText(kPrefs + "NudgeSensitivity", "Low");
    setOn(kPrefs + "TransportMode", true);
    selectText("/Client/Preferences/Profile/Application/SyncMode", "Tempo");
    map->registerProperty(
        "/Client/Librarian/SongEditCollection", StringTranslator::createInitialState("Crate", false), true);
    setText("/Client/Librarian/SongEditCollection", "Crate");

    setOn(kPrefs + "ResetAll", false);
    EXPECT_EQ(qs(listText(kPrefs + "NudgeSensitivity")), "Low") << "false does nothing";
    setOn(kPrefs + "ResetAll", true);
    EXPECT_EQ(qs(listText(kPrefs + "NudgeSensitivity")), "High");
    EXPECT_TRUE(isOn(kPrefs + "TransportMode"));
    EXPECT_EQ(qs(listText("/Client/Preferences/Profile/Application/SyncMode")), "Beat");
    EXPECT_EQ(qs(text("/Client/Librarian/SongEditCollection")), "");
}

TEST_F(PreferencesControlTest, HeldButtonsStepAtOnceAfterASecondAndThenEveryFiftiethSecond)
{
    start();
    setOn(kPrefs + "MBCInputCompensationIncrease", true);
    EXPECT_EQ(integer("MBCInputCompensation"), 1);
    advance(0.95);
    EXPECT_EQ(integer("MBCInputCompensation"), 1);
    advance(0.05);
    EXPECT_EQ(integer("MBCInputCompensation"), 2);
    for (int i = 0; i < 10; ++i) {
        advance(0.05);
    }
    EXPECT_EQ(integer("MBCInputCompensation"), 12);
    setOn(kPrefs + "MBCInputCompensationIncrease", false);
    advance(1.0);
    EXPECT_EQ(integer("MBCInputCompensation"), 12);

    // A change made by a controller with a change type above 4 moves no repeater.
    at<TwoStateTranslator>(kPrefs + "MBCOutputCompensationDecrease")->setValue(1.0f, 0, 5);
    EXPECT_EQ(integer("MBCOutputCompensation"), 0);

    at<IntegerTranslator>(kPrefs + "MBCOutputCompensation")->setUnnormalized(-299);
    setOn(kPrefs + "MBCOutputCompensationDecrease", true);
    advance(1.0);
    EXPECT_EQ(integer("MBCOutputCompensation"), -300) << "clamped";
    setOn(kPrefs + "MBCOutputCompensationDecrease", false);
}

TEST_F(PreferencesControlTest, NumericRangesAndSteps)
{
    start();
    EXPECT_FLOAT_EQ(shown("DrumDeckQuantTolerance"), 30.0f);
    preferences->incDrumDeckQuantLatenessTolerance();
    EXPECT_FLOAT_EQ(shown("DrumDeckQuantTolerance"), 31.0f);
    at<NormalizedFloatTranslator>(kPrefs + "DrumDeckQuantTolerance")->setValueToDefault();
    preferences->decDrumDeckQuantLatenessTolerance();
    EXPECT_FLOAT_EQ(shown("DrumDeckQuantTolerance"), 29.0f);
    at<NormalizedFloatTranslator>(kPrefs + "DrumDeckQuantTolerance")->setValue(0.0f);
    for (int i = 0; i < 50; ++i) {
        preferences->incDrumDeckQuantLatenessTolerance();
    }
    EXPECT_FLOAT_EQ(shown("DrumDeckQuantTolerance"), 50.0f);

    EXPECT_FLOAT_EQ(shown("TempoMinLimit"), 30.0f);
    EXPECT_FLOAT_EQ(shown("TempoMaxLimit"), 250.0f);
    at<NormalizedFloatTranslator>(kPrefs + "TempoMaxLimit")->setValue(0.1f);
    EXPECT_FLOAT_EQ(shown("TempoMaxLimit"), 250.0f);

    at<IntegerTranslator>(kPrefs + "SampleCounter")->setUnnormalized(1234);
    setOn(kPrefs + "ResetSampleCounter", false);
    EXPECT_EQ(integer("SampleCounter"), 1234);
    setOn(kPrefs + "ResetSampleCounter", true);
    EXPECT_EQ(integer("SampleCounter"), 0);

    setOn(kPrefs + "SimDisconnects", true);
    EXPECT_TRUE(QCoreApplication::instance()->property("SimDisconnects").toBool());
    setOn(kPrefs + "SimDisconnects", false);
}

TEST_F(PreferencesControlTest, RampDownTimePropertiesFollowTheModel)
{
    struct Case
    {
        const char* perLayer;
        const char* perDeck;
        const char* decks;
        const char* layers;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        { "true", "false", "4", "false",
            { "RampDownTime/Deck1", "RampDownTime/Deck2", "RampDownTime/Deck3", "RampDownTime/Deck4" } },
        { "false", "true", "4", "true", { "RampDownTime/DeckLeft", "RampDownTime/DeckRight" } },
        { "false", "true", "3", "false", { "RampDownTime" } },
        { "false", "false", "4", "false", { "RampDownTime" } },
    };
    for (const Case& c : cases) {
        setUpMap();
        setConfiguration(map.get(), "RampDownTimePerLayer", c.perLayer);
        setConfiguration(map.get(), "RampDownTimePerDeck", c.perDeck);
        setConfiguration(map.get(), "NumberOfDecks", c.decks);
        setConfiguration(map.get(), "HasDeckLayers", c.layers);
        setConfiguration(map.get(), "StoreRampDownTime", "true");
        start();
        int found = 0;
        for (const auto& [path, property] : map->snapshot()) {
            if (path.rfind(kPrefs + "RampDownTime", 0) == 0 && property->translator()) {
                ++found;
            }
        }
        EXPECT_EQ(found, static_cast<int>(c.names.size())) << c.perLayer << c.perDeck;
        for (const std::string& name : c.names) {
            auto ramp = at<NormalizedFloatTranslator>(kPrefs + name);
            ASSERT_TRUE(ramp) << name;
            ramp->setValue(0.2f);
            EXPECT_FLOAT_EQ(ramp->unnormalized(), 0.3f);
            ramp->setValue(1.0f);
            EXPECT_FLOAT_EQ(ramp->unnormalized(), 7.0f);
        }
        preferences.reset();
    }
}

} // namespace
