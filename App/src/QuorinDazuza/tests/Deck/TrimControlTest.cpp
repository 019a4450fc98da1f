#include "Deck/TrimControl.h"

#include "../DazuzaTestMap.h"

#include "StateMap/IntegerTranslator.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

float decibelsToGain(double db)
{
    return static_cast<float>(std::pow(10.0, db / 20.0));
}

TEST(TrimControlTest, KnobSetsTheCurveGainTimesTheReference)
{
    auto map = makeDazuzaTestMap();
    auto root = vyx::make<RefcountedStateNode>(nullptr, "Mixer", map);
    struct Case
    {
        float referenceDb;
        int knob;
        double expectedDb; // nan: silence
    };
    const Case cases[] = {
        {0.0f, 64, 0.0625}, // the registered centre, without any knob change
        {0.0f, 127, 19.5},
        {6.0f, 64, 6.0625},
        {6.0f, 1, -71.0},
        {0.0f, 0, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        auto channel = vyx::make<RefcountedStateNode>(root.get(), "Channel", map, true);
        auto trim = vyx::make<TrimControl>(channel.get(), map, c.referenceDb, StateNode::Observe);
        channel->addChildNode(trim.get());
        if (c.knob != 64)
            map->getProperty("/Mixer/Channel/Trim/Knob")->translatorAs<IntegerTranslator>()->setUnnormalized(c.knob);
        const float expected = std::isnan(c.expectedDb) ? 0.0f : decibelsToGain(c.expectedDb);
        EXPECT_NEAR(trim->getTrimFader()->targetGain(), expected, expected * 1e-6f);
        root->removeChildNode(channel.get());
    }
}

TEST(TrimControlTest, RegisteredKnobIsAudibleWithoutAnyChange)
{
    auto map = makeDazuzaTestMap();
    auto root = vyx::make<RefcountedStateNode>(nullptr, "Mixer", map);
    auto trim = vyx::make<TrimControl>(root.get(), map, 0.0f, StateNode::Observe);
    std::vector<float> l(4096, 1.0f), r(4096, 1.0f);
    float* io[] = {l.data(), r.data()};
    long position = 0;
    trim->getTrimFader()->audio(2, io, 2, io, 4096, position, 0);
    EXPECT_FLOAT_EQ(l[4095], decibelsToGain(0.0625));
}

} // namespace
