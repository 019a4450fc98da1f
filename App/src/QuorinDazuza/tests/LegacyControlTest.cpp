#include "QuorinDazuza/LegacyControl.h"

#include "DazuzaTestMap.h"

#include "StateMap/NormalizedFloatTranslator.h"
#include "StateMap/RedirectProperty.h"

#include <gtest/gtest.h>

namespace {

class CountingObserver : public Property::Observer, public vyx::refcounted
{
public:
    void stateChanged(Property*) override { ++changes; }
    int changes = 0;
};

TEST(LegacyControlTest, OneRedirectPerDeck)
{
    for (const char* decks : { "0", "4" }) {
        auto map = makeDazuzaTestMap();
        setConfiguration(map.get(), "NumberOfDecks", decks);
        auto root = vyx::make<RefcountedStateNode>(nullptr, "Dazuza", map);
        auto legacy = vyx::make<LegacyControl>(root.get(), map);
        int redirects = 0;
        for (int n = 1; n <= 5; ++n) {
            const std::string path = "/Dazuza/Deck" + std::to_string(n) + "/Track/CurrentBPM";
            auto property = map->findProperty(path);
            auto redirect = vyx::dynamic_pointer_cast<RedirectProperty>(property);
            if (redirect) {
                ++redirects;
                EXPECT_EQ(redirect->path(), "/Dazuza/Deck" + std::to_string(n) + "/CurrentBPM");
            }
        }
        EXPECT_EQ(redirects, std::atoi(decks));
    }
}

TEST(LegacyControlTest, LegacyPathReadsWritesAndHearsTheCurrentOne)
{
    auto map = makeDazuzaTestMap();
    setConfiguration(map.get(), "NumberOfDecks", "2");
    auto root = vyx::make<RefcountedStateNode>(nullptr, "Dazuza", map);
    auto legacy = vyx::make<LegacyControl>(root.get(), map);
    auto current = map->registerProperty("/Dazuza/Deck1/CurrentBPM",
        NormalizedFloatTranslator::createInitialState(0.5f, 0.5f, 0.0f, 200.0f, 0.0f, "%.1f", 0), true);

    auto legacyProperty = map->getProperty("/Dazuza/Deck1/Track/CurrentBPM");
    auto observer = vyx::make<CountingObserver>();
    legacyProperty->addObserver(observer.get());
    const int before = observer->changes;

    auto viaLegacy = legacyProperty->translatorAs<NormalizedFloatTranslator>();
    ASSERT_TRUE(viaLegacy);
    viaLegacy->setUnnormalized(128.0f);
    EXPECT_FLOAT_EQ(current->translatorAs<NormalizedFloatTranslator>()->unnormalized(), 128.0f);
    EXPECT_GT(observer->changes, before);

    const int afterWrite = observer->changes;
    current->translatorAs<NormalizedFloatTranslator>()->setUnnormalized(100.0f);
    EXPECT_GT(observer->changes, afterWrite);
    EXPECT_FLOAT_EQ(viaLegacy->unnormalized(), 100.0f);
}

} // namespace
