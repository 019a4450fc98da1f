#include "QuorinDazuza/EmbeddedPreferencesControl.h"

#include "QuorinDazuza/PreferencesControl.h"

#include "PreferencesTestSupport.h"

#include "Platform/Process.h"
#include "StateMap/RemoteSetStateAllowList.h"
#include "TestSupport/LogCapture.h"

#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlEngine>

namespace {

const std::string kPrefs = "/Client/Preferences/";
const std::string kColors = "/Client/Preferences/Profile/Application/PlayerColor";

class EmbeddedPreferencesControlTest : public PreferencesFixture
{
protected:
    void start(const char* kind, bool battery = false)
    {
        setConfiguration(map.get(), kind, "true");
        setConfiguration(map.get(), "NumberOfDecks", "4");
        setConfiguration(map.get(), "HasBattery", battery ? "true" : "false");
        for (int d = 1; d <= 4; ++d) {
            map->registerProperty("/Dazuza/Deck" + std::to_string(d) + "/Color",
                ColorTranslator::createInitialState(QColor("#000000")), true);
        }
        preferences = vyx::make<PreferencesControl>(client.get(), map, timer);
        ASSERT_TRUE(preferences->embeddedPreferences());
    }
    QString color(const std::string& path) { return at<ColorTranslator>(path)->color().name(); }
    void setColor(const std::string& path, const char* value) { at<ColorTranslator>(path)->setColor(QColor(value)); }

    vyx::refptr<PreferencesControl> preferences;
};

TEST_F(EmbeddedPreferencesControlTest, PlayerNumberPicksWhichColoursTheDecksShow)
{
    start("Player");
    selectText(kPrefs + "Player", "3");
    setColor(kColors + "3A", "#110000");
    EXPECT_EQ(qs(color("/Dazuza/Deck1/Color")), "#110000");
    setColor(kColors + "2A", "#220000");
    EXPECT_EQ(qs(color("/Dazuza/Deck1/Color")), "#110000") << "another player's colour";

    setColor(kColors + "2B", "#002200");
    selectText(kPrefs + "Player", "2");
    EXPECT_EQ(qs(color("/Dazuza/Deck1/Color")), "#220000");
    EXPECT_EQ(qs(color("/Dazuza/Deck2/Color")), "#002200");

    // The jog colours are the deck colours under the preferences.
    at<ColorTranslator>(kPrefs + "PlayerJogColorA")->setColor(QColor("#abcdef"));
    EXPECT_EQ(qs(color("/Dazuza/Deck1/Color")), "#abcdef");
    EXPECT_FALSE(map->findProperty(kPrefs + "LayerViewMode"));
}

TEST_F(EmbeddedPreferencesControlTest, ConsoleColoursGoToTheirDecks)
{
    start("Console");
    setColor(kColors + "3", "#330000");
    EXPECT_EQ(qs(color("/Dazuza/Deck3/Color")), "#330000");
    EXPECT_EQ(qs(color("/Dazuza/Deck4/Color")), "#000000");
    setColor(kColors + "4", "#000044");
    EXPECT_EQ(qs(color("/Dazuza/Deck4/Color")), "#000044");
    EXPECT_EQ(qs(listText(kPrefs + "LayerViewMode")), "Dynamic");
    EXPECT_FALSE(map->findProperty(kPrefs + "PlayerJogColorA"));
}

TEST_F(EmbeddedPreferencesControlTest, ResetAllTouchesOnlyItsOwnList)
{
    start("Player");
    EXPECT_FALSE(map->findProperty(kPrefs + "ScreenBrightnessBattery")) << "no battery";
    setOn(kPrefs + "LayerB", false);
    selectText(kPrefs + "ScreenBrightnessPluggedIn", "Low");
    selectText(kPrefs + "Player", "4");
    setOn(kPrefs + "RecordAndPlayEnabled", true);
    preferences->embeddedPreferences()->resetAll();
    EXPECT_TRUE(isOn(kPrefs + "LayerB"));
    EXPECT_EQ(qs(listText(kPrefs + "ScreenBrightnessPluggedIn")), "Max");
    EXPECT_EQ(qs(listText(kPrefs + "Player")), "4");
    EXPECT_TRUE(isOn(kPrefs + "RecordAndPlayEnabled"));
}

TEST_F(EmbeddedPreferencesControlTest, CoreDumpSwitchFollowsThePreferenceOnly)
{
    start("Player", true);
    EXPECT_EQ(qs(listText(kPrefs + "ScreenBrightnessBattery")), "Low");
    const bool before = platform::isProcessDumpable();
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=true"));
    testsupport::LogCapture log;
    setOn(kPrefs + "CoreDumpEnabled", true);
    EXPECT_TRUE(platform::isProcessDumpable());
    EXPECT_TRUE(log.contains("Core Dump enabled"));
    setOn(kPrefs + "CoreDumpEnabled", false);
    EXPECT_FALSE(platform::isProcessDumpable());
    QLoggingCategory::setFilterRules(QString());
    platform::setProcessDumpable(before);

    // A peer may never switch it.
    EXPECT_FALSE(RemoteSetStateAllowList::paths().contains("/Client/Preferences/CoreDumpEnabled"));
}

TEST(EmbeddedPreferencesContextTest, LayerViewModesReachQml)
{
    QQmlEngine engine;
    EmbeddedPreferencesControl::registerContextProperties(engine.rootContext());
    EXPECT_EQ(qs(engine.rootContext()->contextProperty("LayerViewModeDynamic").toString()), "Dynamic");
    EXPECT_EQ(qs(engine.rootContext()->contextProperty("LayerViewMode2Decks").toString()), "2 Decks");
    EXPECT_EQ(qs(engine.rootContext()->contextProperty("LayerViewMode4Decks").toString()), "4 Decks");
}

} // namespace
