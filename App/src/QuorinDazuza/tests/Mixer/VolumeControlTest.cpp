#include "Mixer/VolumeControl.h"

#include "../DazuzaTestMap.h"

#include "StateMap/IntegerTranslator.h"

#include <gtest/gtest.h>

namespace {

struct Channel
{
    vyx::refptr<QuorinStateMap> map = makeDazuzaTestMap();
    vyx::refptr<RefcountedStateNode> node = vyx::make<RefcountedStateNode>(nullptr, "Channel", map);
    vyx::refptr<VolumeControl<djfx::ChannelFaderCurveProvider>> volume;

    Channel(int initialLevel, float factor)
        : volume(vyx::make<VolumeControl<djfx::ChannelFaderCurveProvider>>(node.get(), map, initialLevel, factor))
    {
        node->addChildNode(volume.get());
    }
    vyx::refptr<IntegerTranslator> level()
    {
        return map->getProperty("/Channel/Volume/Level")->translatorAs<IntegerTranslator>();
    }
    float row10(int position) { return djfx::FaderCurveTable::channelFader.lookup(64, static_cast<uint8_t>(position)); }
};

TEST(VolumeControlTest, FaderStartsAtTheRegisteredLevel)
{
    struct Case
    {
        int level;
        float factor;
    };
    for (const Case c : {Case {102, 1.0f}, Case {127, 1.0f}, Case {127, 4.0f}}) {
        Channel ch(c.level, c.factor);
        EXPECT_EQ(ch.volume->fader()->faderPosition(), c.level);
        EXPECT_FLOAT_EQ(ch.volume->fader()->targetGain(), ch.row10(c.level) * c.factor);
    }
}

TEST(VolumeControlTest, LevelChangesMoveTheFaderAndResetReturnsToTheDefault)
{
    Channel ch(102, 1.0f);
    struct Case
    {
        int level, position;
    };
    for (const Case c : {Case {64, 64}, Case {1, 0}, Case {0, 0}, Case {2, 2}, Case {127, 127}}) {
        ch.level()->setUnnormalized(c.level);
        EXPECT_EQ(ch.volume->fader()->faderPosition(), c.position) << c.level;
        EXPECT_EQ(ch.volume->fader()->targetGain(), ch.row10(c.position)) << c.level;
    }
    ch.level()->setUnnormalized(40);
    ch.node->resetNode(); // the parent's reset reaches the volume control
    EXPECT_EQ(ch.level()->getUnnormalized(), 102);
    EXPECT_EQ(ch.volume->fader()->faderPosition(), 102);
    EXPECT_EQ(ch.volume->fader()->targetGain(), ch.row10(102));
}

} // namespace
