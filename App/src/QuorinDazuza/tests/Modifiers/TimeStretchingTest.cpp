#include "Modifiers/ElastiqueFader.h"
#include "Modifiers/JumpModifiers.h"
#include "Modifiers/PlaybackModifier.h"
#include "Modifiers/PositionModifierStack.h"
#include "Modifiers/TimeStretchingModifier.h"

#include "DeckTestSupport.h"

#include "Platform/RealtimeThread.h"
#include "TestSupport/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace decktest;

namespace {

// Frequency of a clean tone from its rising zero crossings, interpolated between samples.
double estimateFrequency(const std::vector<float>& interleaved, std::size_t from, std::size_t to, double rate)
{
    double first = -1;
    double last = -1;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        const float a = interleaved[2 * (i - 1)];
        const float b = interleaved[2 * i];
        if (a < 0.0f && b >= 0.0f) {
            const double t = static_cast<double>(i - 1) + a / (a - b);
            if (first < 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

double cents(double f, double reference)
{
    return 1200.0 * std::log2(f / reference);
}

struct StretchDeck : testing::Test
{
    MemoryProvider provider { sine(440.0, 44100.0, 12.0), 44100.0 };
    DeckDriver deck;
    std::shared_ptr<BeatAudioReader> reader;

    void load(bool stretch = true)
    {
        reader = deck.load(provider, constantGrid(120, 44100, 44100 * 12), stretch);
        reader->setMuted(false); // what the mute guard does for a playing deck
        deck.period(0);
        deck.idle();
    }
    void play(double tempo)
    {
        deck.post(new PlaybackEvents::PlaybackTempoChange(tempo, 120.0));
        deck.post(new PlaybackEvents::Play);
        deck.post(new PlaybackEvents::PlayStateChanged(true)); // what the play-state guard announces
    }
    std::vector<float> render(std::size_t frames)
    {
        std::vector<float> out(2 * frames);
        for (std::size_t done = 0; done < frames; done += 512) {
            deck.period(std::min<std::size_t>(512, frames - done), out.data() + 2 * done);
            deck.idle();
        }
        return out;
    }
    TimeStretchingModifier& modifier() { return *deck.stack->timeStretchingModifier(); }
};

} // namespace

TEST_F(StretchDeck, KeyLockKeepsThePitchWhileTheBeatsRunFaster)
{
    struct Case
    {
        const char* name;
        bool keyLock;
        double tempo;
        double pitch;
        double expected;
    };
    const Case cases[] = {
        { "key lock at +8 %", true, 129.6, 1.0, 440.0 },
        { "no key lock at +8 %", false, 129.6, 1.0, 475.2 },
        { "key lock, tune +1 semitone", true, 120.0, std::pow(2.0, 1.0 / 12.0), 466.1638 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        deck.post(new TimeStretchingEvents::KeyLockActive(c.keyLock));
        deck.post(new TimeStretchingEvents::PitchChanged(c.pitch));
        play(c.tempo);
        const std::size_t frames = 44100 * 3;
        const std::vector<float> out = render(frames);
        const double f = estimateFrequency(out, 44100, frames, 44100.0);

        EXPECT_LT(std::fabs(cents(f, c.expected)), 10.0) << f;
        EXPECT_NEAR(deck.stack->beat(), c.tempo / 120.0 * frames / 22050.0, 1e-6);
        EXPECT_EQ(reader->elastique()->stretched(), c.keyLock);
        deck.unload();
        deck.period(0);
        deck.idle();
    }
}

TEST_F(StretchDeck, AtSpeedOneStretchedAndUnstretchedReadsAlign)
{
    load();
    play(120.0);
    const std::vector<float> stretched = render(44100 * 2);
    ASSERT_TRUE(reader->elastique()->stretched());
    deck.post(new TimeStretchingEvents::KeyLockActive(false));
    deck.unload();
    deck.period(0);
    deck.idle();
    load(false);
    play(120.0);
    const std::vector<float> plain = render(44100 * 2);
    // Cross-correlation of the second second over lags −5..5.
    int best = 0;
    double bestValue = -1e300;
    for (int lag = -5; lag <= 5; ++lag) {
        double sum = 0;
        for (std::size_t i = 44100; i < 2 * 44100 - 10; ++i)
            sum += stretched[2 * i] * plain[2 * static_cast<std::size_t>(static_cast<long>(i) + lag)];
        if (sum > bestValue) {
            bestValue = sum;
            best = lag;
        }
    }
    EXPECT_LE(std::abs(best), 1);
}

TEST_F(StretchDeck, SwitchingModesBlendsOver100Frames)
{
    load();
    ElastiqueFader& fader = *reader->elastique();
    EXPECT_EQ(fader.renderState(), ElastiqueFader::Render::Unstretched);
    play(120.0);
    deck.period(1); // the play-state change requests the fade; this frame is its first
    EXPECT_EQ(fader.renderState(), ElastiqueFader::Render::FadingToStretched);
    deck.period(99);
    EXPECT_EQ(fader.renderState(), ElastiqueFader::Render::FadingToStretched);
    EXPECT_NEAR(fader.fadeProgress(), 1.0, 1e-9);
    deck.period(1);
    EXPECT_EQ(fader.renderState(), ElastiqueFader::Render::Stretched);
    EXPECT_TRUE(fader.stretched());

    deck.post(new TimeStretchingEvents::KeyLockActive(false));
    deck.period(99);
    EXPECT_EQ(fader.renderState(), ElastiqueFader::Render::FadingToUnstretched);
    deck.period(1);
    EXPECT_EQ(fader.renderState(), ElastiqueFader::Render::Unstretched);
    deck.idle();
}

TEST_F(StretchDeck, JumpsFadeOnlyWhenFarAndNeverForTheBeatGrid)
{
    load();
    play(120.0);
    render(4096);
    ElastiqueFader& fader = *reader->elastique();
    ASSERT_EQ(fader.renderState(), ElastiqueFader::Render::Stretched);
    PositionModifierStack& stack = *deck.stack;
    struct Case
    {
        double frames;
        PositionModifierBase* source;
        bool fades;
    };
    const Case cases[] = {
        { 2, stack.modifier(PositionModifierStack::JumpSlot), false },
        { 4, stack.modifier(PositionModifierStack::JumpSlot), true },
    };
    for (const Case& c : cases) {
        stack.jump(c.frames / 22050.0, c.source);
        deck.period(1);
        EXPECT_EQ(fader.renderState() == ElastiqueFader::Render::FadingBetweenPositions, c.fades) << c.frames;
        render(512);
    }
    deck.idle();
}

TEST_F(StretchDeck, AudioNotDecodedYetReadsSilenceAndNothingBlocks)
{
    load();
    provider.setAllDecoded(false);
    play(129.6);
    deck.post(new JumpEvents::JumpByBeats(4));
    const std::vector<float> out = render(44100);
    for (float v : out)
        ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(deck.stack->beat(), 0.0); // play waits for its audio, so does the jump
    EXPECT_TRUE(deck.stack->jumpModifier()->jumpPending());
    provider.setAllDecoded(true);
    render(4096);
    EXPECT_GT(deck.stack->beat(), 4.0);
}

TEST_F(StretchDeck, SpeedBelowTheMinimumIsAnnouncedOnce)
{
    struct Listener
    {
        std::vector<bool> values;
        void on(TimeStretchingEvents::BelowSpeedThresholdChanged* e) { values.push_back(e->value); }
    } listener;
    deck.stack->eventManager().registerListener(&listener, &Listener::on, false);
    load();
    deck.post(new PlaybackEvents::PlaybackTempoChange(0.0));
    deck.post(new PlaybackEvents::PlaybackTempoChange(0.0));
    deck.period(1);
    EXPECT_DOUBLE_EQ(modifier().speed(), 0.001);
    deck.post(new PlaybackEvents::PlaybackTempoChange(1.0));
    deck.period(1);
    EXPECT_EQ(listener.values, (std::vector<bool> { true, false }));
    deck.stack->eventManager().unregisterListener(&listener, &Listener::on, false);
    deck.idle();
}

TEST_F(StretchDeck, AStretchedPeriodNeitherAllocatesNorLocksAfterWarmUp)
{
    load();
    play(129.6);
    std::vector<float> out(2 * 512);
    for (int i = 0; i < 200; ++i) // warm-up: the stretcher's first blocks
        deck.period(512, out.data());
    deck.idle();
    testsupport::RealtimeCheck check;
    std::thread audio([&] {
        platform::realtime::ScopedMark mark;
        for (int i = 0; i < 100; ++i)
            deck.period(512, out.data());
    });
    audio.join();
    check.expectNone("stretched periods");
    deck.idle();

    // Speed and tune changes across the playing range: the stretcher was run through them when it
    // was made, so none reallocates on the audio thread. Each takes effect within 4096 frames.
    struct Extreme
    {
        double tempo;
        double pitch;
    };
    const double semitone = std::pow(2.0, 1.0 / 12.0);
    for (const Extreme& e : { Extreme { 180.0, 1.0 }, Extreme { 60.0, 1.0 }, Extreme { 60.0, semitone },
             Extreme { 129.6, std::pow(semitone, -6.0) }, Extreme { 0.6, 1.0 }, Extreme { 266.0, 2.0 } }) {
        deck.post(new PlaybackEvents::PlaybackTempoChange(e.tempo));
        deck.post(new TimeStretchingEvents::PitchChanged(e.pitch));
        check.reset();
        std::thread extreme([&] {
            platform::realtime::ScopedMark mark;
            for (int i = 0; i < 100; ++i)
                deck.period(512, out.data());
        });
        extreme.join();
        SCOPED_TRACE(std::to_string(e.tempo) + " " + std::to_string(e.pitch));
        check.expectNone("stretched periods across the playing range");
        deck.idle();
    }
}

TEST_F(StretchDeck, AStretcherThatCannotBeMadeFallsBackToUnstretchedReadingWithOneLogLine)
{
    load();
    play(129.6);
    render(4096);
    ElastiqueFader& fader = *reader->elastique();
    ASSERT_TRUE(fader.streamer().reader().usable());
    // A new rate reaching the reader on the audio thread must not create the stretcher there.
    std::thread audio([&] {
        platform::realtime::ScopedMark mark;
        fader.setSystemSampleRate(48000.0);
    });
    audio.join();
    EXPECT_FALSE(fader.streamer().reader().usable());
    testing::internal::CaptureStderr();
    deck.idle();
    deck.idle();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Time-stretching failed"), std::string::npos) << log;
    EXPECT_EQ(log.find("Time-stretching failed"), log.rfind("Time-stretching failed"));
    fader.setSystemSampleRate(44100.0);
    const std::vector<float> out = render(44100);
    EXPECT_LT(std::fabs(cents(estimateFrequency(out, 4410, 44100, 44100.0), 475.2)), 10.0);
}
