#pragma once

// A deck player on the application's property tree, driven the way its mixer channel and the
// dazuza drive it: the deck's events, then one render pass, per period; the idle pass between.

#include "Deck/TrackDeck.h"

#include "../DazuzaTestMap.h"
#include "../Modifiers/DeckTestSupport.h"
#include "StreamingTestSupport.h"

#include "QuorinDazuza/QuorinTimer.h"
#include "QuorinDazuza/qhStreamInfo.h"
#include "StateMap/LockFreeRingBufferTranslator.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace decktest {

class FakeTrack : public ITrackData
{
public:
    FakeTrack(int64_t frames, bool readable = true)
        : m_frames(frames)
        , m_readable(readable)
        , m_grid(constantGrid(120.0, 44100.0, static_cast<double>(frames)))
    {
    }
    QString path() const override { return QStringLiteral("/music/ramp.wav"); }
    std::unique_ptr<vyxAudioFormatReader> newReader(bool) override
    {
        if (!m_readable) {
            return nullptr;
        }
        return std::unique_ptr<vyxAudioFormatReader>(new streamtest::RampReader(m_frames, log));
    }
    vyx::refptr<BeatGrid> beatGrid() const override { return m_grid; }
    bool canBeSynchronized() const override { return synchronizable; }
    void setBeatGrid(vyx::refptr<BeatGrid> grid, bool, bool) override { m_grid = std::move(grid); }

    std::shared_ptr<streamtest::ReaderLog> log = std::make_shared<streamtest::ReaderLog>();
    bool synchronizable = true;

private:
    int64_t m_frames;
    bool m_readable;
    vyx::refptr<BeatGrid> m_grid;
};

inline double frozenClock()
{
    return 1.0;
}

struct TrackDeckFixture : public ::testing::Test
{
    static constexpr unsigned kRingCapacity = 3600;

    TrackDeckFixture()
    {
        map->registerProperty("/Private/Deck1/SamplePosition", LockFreeRingBufferTranslator::createInitialState(kRingCapacity), true);
        map->registerProperty(
            "/Private/Deck1/MidiSamplePosition", LockFreeRingBufferTranslator::createInitialState(kRingCapacity), true);
        deck = vyx::make<TrackDeck>(0, handle, nullptr, map, timer.get(), 2u);
        info.setSampleRate(44100.0f);
        deck->reset(&info);
        for (auto& channel : channels) {
            channel.assign(4096, 9.0f);
        }
        for (std::size_t c = 0; c < channels.size(); ++c) {
            outputs[c] = channels[c].data();
        }
    }

    // One period: the deck's events, then its render pass into `outputCount` channels.
    void period(unsigned frames, unsigned outputCount = 2)
    {
        deck->eventManager()->processAudioEvents();
        long position = 0;
        deck->audio(0, nullptr, outputCount, outputs.data(), frames, position, 0);
    }
    void idle()
    {
        deck->eventManager()->idle();
        deck->idle();
    }
    void post(Event* event) { deck->eventManager()->scheduleEventForAudio(event); }
    // Loads a ramp track and waits until its first two blocks are decoded.
    vyx::refptr<FakeTrack> load(int64_t frames)
    {
        auto track = vyx::make<FakeTrack>(frames);
        EXPECT_TRUE(deck->loadFile(track));
        EXPECT_TRUE(streamtest::waitFor([&] {
            return deck->source().isPositionStreamed(0) && deck->source().isPositionStreamed(44100);
        }));
        period(0);
        idle();
        return track;
    }
    LockFreeRingBufferTranslator& ring(const char* path)
    {
        return *map->getProperty(path)->translatorAs<LockFreeRingBufferTranslator>();
    }
    // Bytes waiting in a ring (its fill count).
    int32_t filled(const char* path)
    {
        int32_t fill = 0;
        std::memcpy(&fill, ring(path).buffer() + 8, sizeof fill);
        return fill;
    }

    vyx::refptr<QuorinStateMap> map = makeDazuzaTestMap(2);
    vyx::refptr<QuorinTimer> timer = vyx::make<QuorinTimer>(map, &frozenClock);
    dazuzaSync::SyncableDeck handle;
    qhStreamInfo info;
    vyx::refptr<TrackDeck> deck;
    std::array<std::vector<float>, 10> channels;
    std::array<float*, 10> outputs {};
};

} // namespace decktest
