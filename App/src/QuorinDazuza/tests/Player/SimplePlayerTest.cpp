#include "Player/PlaylistDeckPlayer.h"
#include "Player/SimplePlayer.h"

#include "Platform/RealtimeThread.h"
#include "QuorinDazuza/qhStreamInfo.h"
#include "TestSupport/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// A file of constant frames: left `value`, right −`value`.
class ConstantReader : public vyxAudioFormatReader
{
public:
    ConstantReader(int64_t frames, float value, unsigned rate = 44100)
        : m_frames(frames)
        , m_value(value)
        , m_rate(rate)
    {
        m_valid = true;
    }
    bool initialize() override { return true; }
    std::unique_ptr<vyxAudioFormatReader> clone() const override
    {
        return std::make_unique<ConstantReader>(m_frames, m_value, m_rate);
    }
    void close() override { }
    unsigned numChannels() const override { return 2; }
    unsigned sampleRate() const override { return m_rate; }
    int64_t numFrames() const override { return m_frames; }
    uint32_t getSamples(float* buffer, int64_t samplePosition, uint32_t sampleCount) override
    {
        uint32_t written = 0;
        for (int64_t frame = samplePosition / 2; written + 2 <= sampleCount && frame < m_frames; ++frame) {
            buffer[written++] = m_value;
            buffer[written++] = -m_value;
        }
        return written;
    }

private:
    int64_t m_frames;
    float m_value;
    unsigned m_rate;
};

struct Listener
{
    int trackEnded = 0, withoutCrossfade = 0, ready = 0, swaps = 0;
    void onTrackEnded(PlayerEvents::TrackEnded*) { ++trackEnded; }
    void onWithoutCrossfade(PlaylistDeckEvents::TrackEndedWithoutCrossfade*) { ++withoutCrossfade; }
    void onReady(PlaylistDeckEvents::TrackReadyToEndWithCrossfade*) { ++ready; }
    void onSwap(PlaylistDeckEvents::Swap*) { ++swaps; }
};

constexpr unsigned kFrames = 512;
constexpr float kUntouched = 9.0f;

struct Period
{
    std::vector<float> left = std::vector<float>(kFrames, kUntouched);
    std::vector<float> right = std::vector<float>(kFrames, kUntouched);
    float* out[2] = {left.data(), right.data()};
};

template <class P>
void render(P& player, Period& p, unsigned frames = kFrames)
{
    std::fill(p.left.begin(), p.left.end(), kUntouched);
    std::fill(p.right.begin(), p.right.end(), kUntouched);
    long position = 0;
    player.audio(0, nullptr, 2, p.out, frames, position, 0);
}

// Waits, with a deadline, until the slot's audio at its position is decoded.
bool waitReady(TrackSlot* slot)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!slot->readyForPlayback()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct PlayerFixture : ::testing::Test
{
    std::shared_ptr<EventManager> events = std::make_shared<EventManager>();
    Listener listener;

    void send(Event* e)
    {
        ASSERT_TRUE(events->scheduleEventForAudio(e));
    }
};

TEST_F(PlayerFixture, NewPlayerIsSilentAndPlayWithoutTrackWritesNothing)
{
    auto player = vyx::make<SimplePlayer>(events);
    events->registerListener(&listener, &Listener::onTrackEnded, true);
    Period p;
    render(*player, p);
    EXPECT_EQ(p.left[0], 0.0f);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->getTrackLengthSeconds(), 0.0);
    EXPECT_EQ(player->getCurrentTimeSeconds(), 0.0);
    EXPECT_EQ(player->getRemainingTimeSeconds(), 0.0);

    send(new PlayerEvents::PlayPause(1));
    render(*player, p);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(p.left[0], kUntouched);
    player->idle();
    EXPECT_EQ(listener.trackEnded, 0);
}

TEST_F(PlayerFixture, FadesInOncePerStartAndOutOverOnePeriod)
{
    auto player = vyx::make<SimplePlayer>(events);
    send(new PlayerEvents::Load(std::make_unique<ConstantReader>(44100 * 4, 0.5f)));
    Period p;
    render(*player, p);
    player->idle(); // the load runs on the idle side
    EXPECT_EQ(player->getTrackLengthSamples(), 44100u * 4);
    send(new PlayerEvents::PlayPause(0)); // toggle: play
    render(*player, p);
    ASSERT_TRUE(waitReady(player->getTrackSlot()));
    // The first period that the decoded audio allows ramps from 0 over the period.
    do {
        render(*player, p);
    } while (p.left[0] == kUntouched);
    EXPECT_EQ(p.left[0], 0.0f);
    EXPECT_FLOAT_EQ(p.left[256], 0.5f * 256.0f / kFrames);
    EXPECT_FLOAT_EQ(p.right[511], -0.5f * 511.0f / kFrames);
    {
        platform::realtime::ScopedMark audioThread;
        testsupport::RealtimeCheck check;
        render(*player, p);
        check.expectNone("player period");
    }
    EXPECT_EQ(p.left[0], 0.5f);
    EXPECT_EQ(p.left[511], 0.5f);

    send(new PlayerEvents::PlayPause(2)); // any other action pauses
    render(*player, p);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(p.left[0], 0.5f);
    EXPECT_FLOAT_EQ(p.left[256], 0.5f * (1.0f - 256.0f / kFrames));
    const double stopped = player->getTrackSlot()->currentTrackPosition();
    render(*player, p);
    EXPECT_EQ(p.left[0], 0.0f);
    EXPECT_EQ(p.right[511], 0.0f);
    EXPECT_EQ(player->getTrackSlot()->currentTrackPosition(), stopped);
    EXPECT_EQ(stopped, 3.0 * kFrames); // fade-in, full and fade-out periods
}

TEST_F(PlayerFixture, TrackEndsOnceAndFileRateIsConverted)
{
    auto player = vyx::make<SimplePlayer>(events);
    events->registerListener(&listener, &Listener::onTrackEnded, true);
    send(new PlayerEvents::Load(std::make_unique<ConstantReader>(2000, 0.25f, 48000)));
    Period p;
    render(*player, p);
    player->idle();
    send(new PlayerEvents::PlayPause(1));
    render(*player, p);
    ASSERT_TRUE(waitReady(player->getTrackSlot()));
    render(*player, p); // fade-in
    const double start = player->getTrackSlot()->currentTrackPosition();
    EXPECT_NEAR(start, kFrames * 48000.0 / 44100.0, 1e-9);
    for (int i = 0; i < 10; ++i) {
        render(*player, p);
        player->idle();
    }
    EXPECT_EQ(listener.trackEnded, 1);
    player->idle();
    EXPECT_EQ(listener.trackEnded, 1);
    // Loading an empty track does not re-arm the end; a real one does.
    send(new PlayerEvents::UnLoad());
    render(*player, p);
    player->idle();
    player->idle();
    EXPECT_EQ(listener.trackEnded, 1);

    // The slot ignores positions at or past the end.
    send(new PlayerEvents::Load(std::make_unique<ConstantReader>(2000, 0.25f)));
    render(*player, p);
    player->idle();
    player->setTrackPosition(2000);
    EXPECT_EQ(player->getTrackSlot()->currentTrackPosition(), 0.0);
    player->setTrackPosition(1999);
    EXPECT_EQ(player->getTrackSlot()->currentTrackPosition(), 1999.0);
}

TEST_F(PlayerFixture, FadeLengthIsOnePeriod)
{
    auto player = vyx::make<SimplePlayer>(events);
    for (double rate : {44100.0, 48000.0}) {
        player->getTrackSlot()->setSystemSampleRate(rate);
        EXPECT_EQ(player->fadeLength(512), 512u);
        EXPECT_EQ(player->fadeLength(0), 1u);
    }
}

struct PlaylistFixture : PlayerFixture
{
    vyx::refptr<PlaylistDeckPlayer> player = vyx::make<PlaylistDeckPlayer>(events);
    qhStreamInfo info;
    Period p;

    void SetUp() override
    {
        events->registerListener(&listener, &Listener::onWithoutCrossfade, true);
        events->registerListener(&listener, &Listener::onReady, true);
        events->registerListener(&listener, &Listener::onSwap, true);
        info.setSampleRate(44100.0f);
        info.setMaxFrames(kFrames);
        info.setNumOutputChannels(2);
        player->reset(&info);
    }
    void loadAndPlay(int64_t frames, float value)
    {
        send(new PlayerEvents::Load(std::make_unique<ConstantReader>(frames, value)));
        render(*player, p);
        player->idle();
        send(new PlayerEvents::PlayPause(1));
        render(*player, p);
        ASSERT_TRUE(waitReady(player->getTrackSlot()));
        render(*player, p);
    }
};

TEST_F(PlaylistFixture, CrossfadeLastsWholePeriodsAndSwapIsToldOnTheIdleThread)
{
    player->setCrossfadeTime(3.0f);
    loadAndPlay(44100 * 60, 0.25f);
    EXPECT_EQ(player->crossfadeSamples(), 3u * 44100u);
    send(new PlaylistDeckEvents::LoadIdleTrack(std::make_unique<ConstantReader>(44100 * 60, 0.5f)));
    render(*player, p);
    player->idle();
    ASSERT_TRUE(waitReady(player->getIdleTrackSlot()));

    send(new PlaylistDeckEvents::TriggerCrossfade());
    int periods = 0;
    for (;; ++periods) {
        ASSERT_TRUE(waitReady(player->getIdleTrackSlot()));
        if (periods > 0)
            ASSERT_TRUE(waitReady(player->getTrackSlot()));
        render(*player, p);
        if (periods == 0) {
            // The slots swapped on the audio thread; its idle-thread listeners have not run.
            EXPECT_EQ(listener.swaps, 0);
            player->idle();
            EXPECT_EQ(listener.swaps, 1);
        }
        if (p.left[0] == 0.5f)
            break;
        ASSERT_LT(periods, 400);
    }
    EXPECT_EQ(periods, 258); // ⌊3 × 44100 / 512⌋ crossfade periods, then the next track alone
    EXPECT_NEAR(player->calculateFadePerBuffer(512), 0.00387f, 1e-5f);
    player->idle();
    EXPECT_EQ(listener.swaps, 1);
}

TEST_F(PlaylistFixture, AnnouncesTheCrossfadeOnceAndTheEndOnce)
{
    struct Case
    {
        int64_t frames;
        float crossfade;
        int ready;
    };
    // 30 s never announces; a frame longer does; a zero crossfade never does.
    for (const Case c : {Case {44100 * 30, 3.0f, 0}, Case {44100 * 30 + 1, 3.0f, 1}, Case {44100 * 40, 0.0f, 0}}) {
        SCOPED_TRACE(c.frames);
        listener = Listener();
        player = vyx::make<PlaylistDeckPlayer>(events);
        SetUp();
        player->setCrossfadeTime(c.crossfade);
        loadAndPlay(c.frames, 0.25f);
        player->setTrackPosition(static_cast<uint64_t>(c.frames - 44100 * 3 + 10) - 2 * kFrames);
        for (int i = 0; i < 3; ++i) {
            render(*player, p);
            player->idle();
        }
        EXPECT_EQ(listener.ready, c.ready);
        player->setTrackPosition(static_cast<uint64_t>(c.frames - 1000));
        for (int i = 0; i < 4; ++i) {
            render(*player, p);
            player->idle();
        }
        EXPECT_EQ(listener.ready, c.ready);
        EXPECT_EQ(listener.withoutCrossfade, 1);
    }
}

} // namespace
