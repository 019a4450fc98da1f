#include "Mixer/PreviewChannelControl.h"

#include "Player/SimplePlayer.h"

#include "QuorinDazuza/MixerChannels.h"

#include "../DazuzaTestMap.h"

#include "StateMap/IntegerTranslator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(PreviewChannelControlTest, ModelDecidesTrimVolumeAndPad)
{
    struct Case
    {
        const char* console;
        const char* previewTrim;
        const char* player;
        bool slot1, slot2, slot3;
    };
    const Case cases[] = {
        {"true", "true", "false", true, true, false},
        {"true", "false", "false", false, true, false},
        {"false", "true", "true", false, false, true},
        {"false", "false", "false", false, false, false},
        {"true", "true", "true", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.console) + c.previewTrim + c.player);
        auto map = makeDazuzaTestMap(2);
        setConfiguration(map.get(), "Console", c.console);
        setConfiguration(map.get(), "PreviewTrim", c.previewTrim);
        setConfiguration(map.get(), "Player", c.player);
        auto mixer = vyx::make<RefcountedStateNode>(nullptr, "Mixer", map);
        auto chain = vyx::make<PreviewChannel>();
        auto player = vyx::make<SimplePlayer>(std::make_shared<EventManager>());
        const float trimBase = -static_cast<float>(20.0 * std::log10(2.0) + 2.0);
        auto preview = vyx::make<PreviewChannelControl>(
            StateNodeDefinition {mixer.get(), map, "Preview"}, chain.get(), player.get(), trimBase);
        EXPECT_EQ(chain->dspInSlot(0), player.get());
        EXPECT_EQ(chain->dspInSlot(1) != nullptr, c.slot1);
        EXPECT_EQ(chain->dspInSlot(2) != nullptr, c.slot2);
        EXPECT_EQ(chain->dspInSlot(3) != nullptr, c.slot3);
        if (c.slot1) {
            EXPECT_EQ(map->getProperty("/Mixer/Preview/Trim/Knob")->translatorAs<IntegerTranslator>()->getUnnormalized(), 64);
            // About 0.3972 before the curve; the knob centre adds 0.0625 dB.
            EXPECT_NEAR(preview->trimControl()->getTrimFader()->targetGain(),
                std::pow(10.0, (trimBase + 0.0625) / 20.0), 1e-6);
        }
        if (c.slot2)
            EXPECT_EQ(map->getProperty("/Mixer/Preview/Volume/Level")->translatorAs<IntegerTranslator>()->getUnnormalized(), 127);
        if (c.slot3)
            EXPECT_FLOAT_EQ(preview->pad()->gain(), 0.6309570074081421f);
    }
}

TEST(PreviewChannelControlTest, WithoutAChainNothingIsMade)
{
    auto map = makeDazuzaTestMap(2);
    setConfiguration(map.get(), "Console", "true");
    auto mixer = vyx::make<RefcountedStateNode>(nullptr, "Mixer", map);
    auto player = vyx::make<SimplePlayer>(std::make_shared<EventManager>());
    auto preview = vyx::make<PreviewChannelControl>(StateNodeDefinition {mixer.get(), map, "Preview"}, nullptr, player.get(), 0.0f);
    EXPECT_EQ(preview->trimControl(), nullptr);
    EXPECT_EQ(preview->volumeControl(), nullptr);
    EXPECT_EQ(preview->pad(), nullptr);
}

} // namespace
