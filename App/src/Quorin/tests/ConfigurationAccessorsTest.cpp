#include "Quorin/Configuration.h"
#include "Quorin/ConfigurationLoader.h"

#include "QuorinTestMap.h"

#include "StateMap/StringTranslator.h"

#include "TestSupport/ChildProcess.h"
#include "TestSupport/LogCapture.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

vyx::refptr<QuorinStateMap> loadModel(const char* model)
{
    vyx::refptr<QuorinStateMap> map = makeQuorinStateMap();
    QCoreApplication::instance()->setProperty("ProductCode", QString::fromLatin1(model));
    Quorin::parseConfigurationFileToStateMap(map.get());
    QCoreApplication::instance()->setProperty("ProductCode", QVariant());
    return map;
}

// Settings of this test only, in a temporary folder.
class TemporarySettings
{
public:
    TemporarySettings()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
        QCoreApplication::setOrganizationName("VYX Music Technology");
        QCoreApplication::setApplicationName("VantorTest");
        QSettings().clear();
    }
    ~TemporarySettings() { QSettings().clear(); }

private:
    QTemporaryDir dir;
};

} // namespace

TEST(ConfigurationAccessorsTest, PerModelAnswers)
{
    struct Case
    {
        const char* model;
        unsigned decks;
        unsigned sampleRate;
        bool overrideSampleRate;
        unsigned upsampling;
        unsigned buffer;
        std::optional<int> fixedPlaylistDeck;
        int autoBankOffset;
        const char* sweepFx;
        const char* serial;
        bool mixer;
        long zoom;
        double rollBeat;
    } cases[] = {
        { "KB17", 2, 48000, true, 96000, 450, std::nullopt, 0, "", "2139", false, 30, 2.0 },
        { "KB21", 2, 44100, true, 0, 512, std::nullopt, 0, "Bypass", "[0-9A-F]{4}", true, 10, 2.0 },
        { "KA41", 4, 44100, true, 0, 256, 4, 0, "", "2379", true, 10, 2.0 },
        { "KA42", 2, 44100, true, 0, 256, std::nullopt, 0, "DualFilter", "2393", true, 10, 2.0 },
        { "KN48", 2, 0, false, 0, 512, std::nullopt, 4, "DualFilter", "[0-9A-F]{4}", true, 10, 8.0 },
        { "KN50", 2, 0, false, 0, 512, std::nullopt, 4, "DualFilter", "[0-9A-F]{4}", true, 10, 8.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const vyx::refptr<QuorinStateMap> holder = loadModel(c.model);
        StateMap* map = holder.get();
        EXPECT_EQ(Configuration::getName(map), c.model);
        EXPECT_EQ(Configuration::numberOfDecks(map), c.decks);
        EXPECT_EQ(Configuration::sampleRate(map), c.sampleRate);
        EXPECT_EQ(Configuration::overrideSampleRate(map), c.overrideSampleRate);
        EXPECT_EQ(Configuration::upsamplingRate(map), c.upsampling);
        EXPECT_EQ(Configuration::hasUpsamplingRate(map), c.upsampling != 0);
        EXPECT_EQ(Configuration::defaultBufferSize(map), c.buffer);
        EXPECT_TRUE(Configuration::overrideBufferSize(map));
        EXPECT_EQ(Configuration::fixedPlaylistDeckNumber(map), c.fixedPlaylistDeck);
        EXPECT_EQ(Configuration::Deck::defaultBankPadOffset(map, "AUTO"), c.autoBankOffset);
        EXPECT_EQ(Configuration::Deck::defaultBankPadOffset(map, "HOTCUE"), 0);
        EXPECT_EQ(Configuration::defaultSweepFx(map), c.sweepFx);
        EXPECT_EQ(Configuration::deviceSerialTemplateArgument(map), c.serial);
        EXPECT_EQ(Configuration::hasMixer(map), c.mixer);
        EXPECT_EQ(Configuration::maximumWaveformZoom(map).count(), c.zoom);
        EXPECT_EQ(Configuration::rollQuantizeBeat(map), c.rollBeat);
        EXPECT_TRUE(Configuration::isEmbedded(map));
        EXPECT_FALSE(Configuration::integrateRekordBox(map)); // in no model text
        EXPECT_TRUE(Configuration::hasNetwork(map));
        EXPECT_FALSE(Configuration::hasAnalytics(map));
    }
}

TEST(ConfigurationAccessorsTest, TextsListsAndModelTests)
{
    const vyx::refptr<QuorinStateMap> holder = loadModel("KN49");
    StateMap* map = holder.get();
    EXPECT_TRUE(Configuration::isKN49(map));
    EXPECT_FALSE(Configuration::isKN48(map));
    EXPECT_EQ(Configuration::getProductName(map), "WENDRO");
    EXPECT_EQ(Configuration::getProductCompany(map), "Fenwy");
    EXPECT_EQ(Configuration::getSkinName(map), "KA41");
    EXPECT_EQ(Configuration::micAttenuation(map), "No");
    EXPECT_TRUE(Configuration::getCompatibleControllerNames(map).isEmpty());
    EXPECT_TRUE(Configuration::globalSlipMode(map));
    EXPECT_FALSE(Configuration::supportsJogMode(map));
    EXPECT_TRUE(Configuration::hasDubEcho(map));
    EXPECT_TRUE(Configuration::hasFilterRoll(map));
    EXPECT_FALSE(Configuration::hasSpeakers(map)); // absent on KN49

    const vyx::refptr<QuorinStateMap> kb23 = loadModel("KB23");
    EXPECT_TRUE(Configuration::isKB23(kb23.get()));
    EXPECT_EQ(Configuration::getCompatibleControllerNames(kb23.get()), QStringList { "KA43" });
    EXPECT_TRUE(Configuration::isPlayer(kb23.get()));
    EXPECT_FALSE(Configuration::isConsole(kb23.get()));
    EXPECT_FALSE(Configuration::hasMicThreshold(kb23.get())); // absent on KB23
}

TEST(ConfigurationAccessorsTest, NullMapGivesMissingKeyResults)
{
    StateMap* map = nullptr;
    EXPECT_FALSE(Configuration::hasMixer(map));
    EXPECT_FALSE(Configuration::isKB23(map));
    EXPECT_EQ(Configuration::numberOfDecks(map), 0u);
    EXPECT_EQ(Configuration::getProductName(map), QString());
    EXPECT_FALSE(Configuration::fixedPlaylistDeckNumber(map).has_value());
    EXPECT_FALSE(Configuration::overrideSampleRate(map));
    EXPECT_EQ(Configuration::rollQuantizeBeat(map), 0.0);
    EXPECT_TRUE(Configuration::crashFileUploadUrl(map, "vantor-embedded").isNull());
    testsupport::LogCapture capture;
    EXPECT_EQ(Configuration::deviceSerialTemplateArgument(map), "[0-9A-F]{4}");
    EXPECT_TRUE(capture.contains(QtDebugMsg, "No serial found in the Configuration; Passing through wildcard serial"));
}

TEST(ConfigurationAccessorsTest, CrashUploadKeyComesFromTheSettings)
{
    TemporarySettings settings;
    const vyx::refptr<QuorinStateMap> holder = loadModel("KB21");
    StateMap* map = holder.get();
    EXPECT_EQ(Configuration::crashFileUploadUrl(map, "vantor-embedded-beta"),
        "https://8d41e6b09c2f4a7d95b3e1c6f0a2d784@ingest.crash-reports.vyx-music.com/4501735");
    EXPECT_TRUE(Configuration::crashFileUploadUrl(map, "vantor-embedded-nightly").isEmpty());

    QSettings().setValue(Configuration::crashUploadKeySetting("vantor-embedded"), "00112233445566778899aabbccddeeff");
    EXPECT_EQ(Configuration::crashFileUploadUrl(map, "vantor-embedded"),
        "https://00112233445566778899aabbccddeeff@ingest.crash-reports.vyx-music.com/4501734");
}

TEST(ConfigurationAccessorsTest, AnalyticsDefaultFollowsTheModel)
{
    TemporarySettings settings;
    const vyx::refptr<QuorinStateMap> holder = loadModel("KA42");
    EXPECT_FALSE(Quorin::analyticsEnabled(holder.get()));
    // A model whose text switches analytics on gets them on until the user decides.
    holder->getProperty("/Configuration/Analytics")->translatorAs<StringTranslator>()->setString("True");
    EXPECT_TRUE(Quorin::analyticsEnabled(holder.get()));
    QSettings().setValue("analyticsEnabled", false);
    EXPECT_FALSE(Quorin::analyticsEnabled(holder.get()));
}

// Cached answers stick for the whole process, so each case runs in its own.
TEST(ConfigurationAccessorsTest, CachedAnswersStickForTheRun)
{
    const testsupport::ChildResult early = testsupport::runInChild([] {
        // The maps go before exit, which unwinds nothing: the leak check would fail the child.
        bool passed = false;
        {
            const vyx::refptr<QuorinStateMap> empty = makeQuorinStateMap();
            const bool before = Configuration::isKB17(empty.get())
                || !Configuration::Deck::defaultColors(empty.get()).isEmpty()
                || Configuration::hasAutoLoopKnob(empty.get());
            const vyx::refptr<QuorinStateMap> map = loadModel("KB17");
            const bool stuck = !Configuration::isKB17(map.get())
                && Configuration::Deck::defaultColors(map.get()).isEmpty()
                && !Configuration::hasAutoLoopKnob(map.get());
            const bool fresh = Configuration::getName(map.get()) == "KB17" && Configuration::hasComputerMode(map.get());
            passed = !before && stuck && fresh;
        }
        std::exit(passed ? 0 : 1);
    });
    EXPECT_TRUE(early.exited && early.exitCode == 0) << early.output;

    const testsupport::ChildResult late = testsupport::runInChild([] {
        bool ok = false;
        {
            const vyx::refptr<QuorinStateMap> map = loadModel("KA41");
            ok = Configuration::isKA41(map.get()) && !Configuration::isKB17(map.get())
                && Configuration::Deck::defaultColors(map.get())
                    == QStringList { "#2b84ef", "#2b84ef", "#02c63e", "#02c63e" }
                && Configuration::Deck::hasAdvancedSlipMode(map.get()) && Configuration::hasAutoLoopKnob(map.get())
                && Configuration::hasBrowseEncoder(map.get()) && !Configuration::isKS63(map.get())
                && !Configuration::isQuillet(map.get());
        }
        // Still the first answers with the map gone.
        const bool kept = Configuration::isKA41(nullptr) && Configuration::Deck::defaultColors(nullptr).size() == 4;
        std::exit(ok && kept ? 0 : 1);
    });
    EXPECT_TRUE(late.exited && late.exitCode == 0) << late.output;
}
