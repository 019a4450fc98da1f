#include "QuorinDazuza/SilenceControl.h"

#include "DazuzaTestMap.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool published(StateMap& map)
{
    return map.getProperty("/Dazuza/Silent")->translatorAs<TwoStateTranslator>()->state();
}

// One period whose first channel holds `left` at frame 3 and whose second holds `right`.
void period(SilenceControl& silence, float left, float right, int frames = 8)
{
    std::vector<float> l(8, 0.0f), r(8, 0.0f);
    l[3] = left;
    r[3] = right;
    float* buffers[2] = { l.data(), r.data() };
    silence.audio(buffers, frames);
}

} // namespace

TEST(SilenceControlTest, QuietMeansNoSampleAboveTheThresholdOnTheFirstChannel)
{
    auto map = makeDazuzaTestMap(2);
    auto silence = vyx::make<SilenceControl>(map.get());
    auto label = map->getProperty("/Dazuza/Silent")->translatorAs<TwoStateTranslator>();
    ASSERT_TRUE(label);
    EXPECT_TRUE(label->state());
    EXPECT_EQ(label->stringForState(false), "Yes");
    EXPECT_EQ(label->stringForState(true), "No");

    struct Case
    {
        float left, right;
        int frames;
        bool silent;
    };
    for (Case c : { Case { 0.0011f, 0.0f, 8, false }, Case { 0.001f, 0.0f, 8, true }, Case { -0.0011f, 0.0f, 8, false },
             Case { 0.0f, 0.9f, 8, true }, Case { 0.5f, 0.0f, 0, true } }) {
        period(*silence, c.left, c.right, c.frames);
        silence->idle();
        EXPECT_EQ(published(*map), c.silent) << c.left << " " << c.right << " " << c.frames;
    }
}

TEST(SilenceControlTest, APlayingDeckIsNeverSilentAndOnlyTheLatestPeriodIsPublished)
{
    auto map = makeDazuzaTestMap(2);
    auto play2 = setTwoState(*map, "/Dazuza/Deck2/PlayState", false);
    auto silence = vyx::make<SilenceControl>(map.get());
    play2->translatorAs<TwoStateTranslator>()->toggle(true);
    period(*silence, 0.0f, 0.0f);
    silence->idle();
    EXPECT_FALSE(published(*map));

    play2->translatorAs<TwoStateTranslator>()->toggle(false);
    period(*silence, 0.0f, 0.0f);
    silence->idle();
    EXPECT_TRUE(published(*map));
    period(*silence, 0.5f, 0.0f); // loud, then quiet before the next idle tick: not published
    period(*silence, 0.0f, 0.0f);
    silence->idle();
    EXPECT_TRUE(published(*map));
}

TEST(SilenceControlTest, PlayStateKnownAtConstruction)
{
    auto map = makeDazuzaTestMap(1);
    setTwoState(*map, "/Dazuza/Deck1/PlayState", true);
    auto silence = vyx::make<SilenceControl>(map.get());
    period(*silence, 0.0f, 0.0f);
    EXPECT_FALSE(silence->isSilent());
}
