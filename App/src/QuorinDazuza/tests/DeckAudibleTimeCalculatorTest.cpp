#include "QuorinDazuza/DeckAudibleTimeCalculator.h"
#include "QuorinDazuza/Mixer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

class TestDeck : public DeckControl
{
public:
    bool isPlaying() override { return playing.load(); }
    std::atomic<bool> playing { false };
};

} // namespace

TEST(DeckAudibleTimeCalculatorTest, CountsUnbrokenPlayInSecondsOfAudio)
{
    auto deck = vyx::make<TestDeck>();
    auto mixerControl = vyx::make<MixerControl>(vyx::make<Mixer>(2));
    EXPECT_EQ(mixerControl->channelControlCount(), 2u);
    EXPECT_EQ(mixerControl->channelControl(2), nullptr);
    auto calculator = vyx::make<DeckAudibleTimeCalculator>(1, mixerControl, deck);

    deck->playing = true;
    calculator->audio(512);
    EXPECT_EQ(calculator->audibleTime(), 0.0); // no rate yet

    calculator->setSampleRate(48000.0);
    for (int i = 0; i < 100; ++i) {
        calculator->audio(512);
    }
    EXPECT_NEAR(calculator->audibleTime(), 1.0667, 1e-4);
    calculator->audio(0);
    EXPECT_NEAR(calculator->audibleTime(), 1.0667, 1e-4);

    calculator->setSampleRate(44100.0); // keeps what was counted, counts on at the new rate
    calculator->audio(441);
    EXPECT_NEAR(calculator->audibleTime(), 1.0667 + 0.01, 1e-4);

    deck->playing = false;
    calculator->audio(512);
    EXPECT_EQ(calculator->audibleTime(), 0.0);
}
