#include "QuorinDazuza/GlobalSlipModeControl.h"

#include "DazuzaTestMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

vyx::refptr<Property> scratchMode(StateMap& map, bool smart)
{
    return map.registerProperty("/Client/Preferences/DefaultScratchMode",
        TwoStateTranslator::createInitialState(smart, false, "Normal", "Smart", false), true);
}

bool state(StateMap& map, const std::string& path)
{
    return map.getProperty(path)->translatorAs<TwoStateTranslator>()->state();
}

} // namespace

TEST(GlobalSlipModeControlTest, StartsFromTheDefaultScratchModeAndPushesNothingAtStart)
{
    for (bool smart : { false, true }) {
        auto map = makeDazuzaTestMap(4);
        scratchMode(*map, smart);
        setTwoState(*map, "/Dazuza/Deck1/Track/SlipMode", !smart);
        auto root = vyx::make<RefcountedStateNode>(nullptr, "Dazuza", map);
        auto control = vyx::make<GlobalSlipModeControl>(root.get(), map, 4);
        EXPECT_EQ(state(*map, "/Dazuza/GlobalSlipMode/Enabled"), smart);
        EXPECT_EQ(state(*map, "/Dazuza/Deck1/Track/SlipMode"), !smart);
    }
}

TEST(GlobalSlipModeControlTest, EachChangeSetsEveryDeckOneWayOnly)
{
    auto map = makeDazuzaTestMap(4);
    scratchMode(*map, false);
    for (int deck = 1; deck <= 3; ++deck) { // deck 4 registered no slip mode
        setTwoState(*map, "/Dazuza/Deck" + std::to_string(deck) + "/Track/SlipMode", deck == 2);
    }
    auto root = vyx::make<RefcountedStateNode>(nullptr, "Dazuza", map);
    auto control = vyx::make<GlobalSlipModeControl>(root.get(), map, 4);
    auto enabled = map->getProperty("/Dazuza/GlobalSlipMode/Enabled")->translatorAs<TwoStateTranslator>();

    enabled->toggle(true);
    for (int deck = 1; deck <= 3; ++deck) {
        EXPECT_TRUE(state(*map, "/Dazuza/Deck" + std::to_string(deck) + "/Track/SlipMode")) << deck;
    }
    map->getProperty("/Dazuza/Deck2/Track/SlipMode")->translatorAs<TwoStateTranslator>()->toggle(false);
    EXPECT_TRUE(enabled->state());
    enabled->toggle(false);
    for (int deck = 1; deck <= 3; ++deck) {
        EXPECT_FALSE(state(*map, "/Dazuza/Deck" + std::to_string(deck) + "/Track/SlipMode")) << deck;
    }
}
