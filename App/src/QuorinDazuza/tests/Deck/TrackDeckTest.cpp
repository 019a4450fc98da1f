#include "TrackDeckTestSupport.h"

#include "Platform/RealtimeThread.h"
#include "TestSupport/RealtimeCheck.h"

#include "Quorin/CommandLineArgumentParser.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <cmath>

using namespace decktest;

namespace {

double leDouble(const uint8_t* bytes, std::size_t offset)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) {
        bits = (bits << 8) | bytes[offset + static_cast<std::size_t>(i)];
    }
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

TEST(TrackDeckRecords, PositionRecordsHaveTheirFixedLittleEndianLayout)
{
    SamplePositionRecord r;
    r.previousPosition = 1.5;
    r.position = 2.25;
    r.periodSeconds = 256.0 / 44100.0;
    r.previousSlipPosition = -3.0;
    r.slipPosition = 4.0;
    r.loopRollStart = 5.0;
    r.loopRollEnd = 6.0;
    r.loopRollActive = true;
    r.sliceLoopActive = true;
    r.timestamp = 7.75;
    uint8_t bytes[SamplePositionRecord::kSize];
    std::memset(bytes, 0xAA, sizeof bytes);
    r.write(bytes);
    const std::pair<std::size_t, double> fields[] = { { 0, 1.5 }, { 8, 2.25 }, { 16, 256.0 / 44100.0 }, { 24, -3.0 },
        { 32, 4.0 }, { 40, 5.0 }, { 48, 6.0 }, { 64, 7.75 } };
    for (const auto& field : fields) {
        EXPECT_EQ(leDouble(bytes, field.first), field.second) << field.first;
    }
    EXPECT_EQ(std::vector<uint8_t>(bytes + 56, bytes + 64), (std::vector<uint8_t> { 1, 0, 1, 0, 0, 0, 0, 0 }));
    const SamplePositionRecord back = SamplePositionRecord::read(bytes);
    EXPECT_EQ(back.slipPosition, 4.0);
    EXPECT_TRUE(back.loopRollActive && !back.slipModeActionActive && back.sliceLoopActive);

    MidiSamplePositionRecord m { 1.0, 2.0, 3.0, 4.0, 5.0, 6.0 };
    uint8_t midi[MidiSamplePositionRecord::kSize];
    m.write(midi);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(leDouble(midi, 8 * static_cast<std::size_t>(k)), k + 1.0);
    }
    EXPECT_EQ(MidiSamplePositionRecord::read(midi).timestamp, 6.0);
}

TEST(TrackDeckRecords, RingsTakeWholeRecordsOnlyAndWrapAtTheirCapacity)
{
    const State state = LockFreeRingBufferTranslator::createInitialState(100);
    const char* ring = state.data();
    uint8_t record[48];
    for (int i = 0; i < 48; ++i) {
        record[i] = static_cast<uint8_t>(i + 1);
    }
    EXPECT_TRUE(pushRingRecord(ring, record, 48));
    EXPECT_TRUE(pushRingRecord(ring, record, 48));
    EXPECT_FALSE(pushRingRecord(ring, record, 48)); // 96 + 48 > 100: nothing written
    // The consumer takes one record: the next wraps around the end.
    auto* fill = reinterpret_cast<std::atomic<int32_t>*>(const_cast<char*>(ring) + 8);
    fill->fetch_sub(48);
    EXPECT_TRUE(pushRingRecord(ring, record, 48));
    const char* storage = LockFreeRingBufferTranslator::storageFromState(state);
    EXPECT_EQ(static_cast<uint8_t>(storage[96]), 1);
    EXPECT_EQ(static_cast<uint8_t>(storage[99]), 4);
    EXPECT_EQ(static_cast<uint8_t>(storage[0]), 5);
    EXPECT_EQ(static_cast<uint8_t>(storage[43]), 48);
    EXPECT_EQ(fill->load(), 96);
}

TEST(TrackDeckFilter, TenHertzHighPassHasItsBilinearCoefficients)
{
    const FilterFirstOrder filter(10.0f, 8, 44100.0f);
    EXPECT_NEAR(filter.a1(), -0.99857622f, 1e-7f);
    EXPECT_NEAR(filter.b0(), 0.99928808f, 1e-7f);
}

TEST_F(TrackDeckFixture, AnEmptyDeckIsSilentAndPublishesAChangedRecordOnlyOnce)
{
    EXPECT_EQ(deck->specialBufferCount(), 31);
    QSignalSpy told(&ring("/Private/Deck1/SamplePosition"), &LockFreeRingBufferTranslator::changed);
    period(256, 10);
    for (unsigned c = 0; c < 8; ++c) {
        EXPECT_EQ(channels[c][0], 0.0f) << c;
        EXPECT_EQ(channels[c][255], 0.0f) << c;
    }
    EXPECT_EQ(channels[8][0], 9.0f); // beyond the eighth channel nothing is written
    EXPECT_EQ(filled("/Private/Deck1/SamplePosition"), 72);
    EXPECT_EQ(deck->lastSamplePositionRecord().periodSeconds, 256.0 / 44100.0);
    period(256);
    EXPECT_EQ(filled("/Private/Deck1/SamplePosition"), 72);
    EXPECT_EQ(filled("/Private/Deck1/MidiSamplePosition"), 96);
    idle();
    EXPECT_EQ(told.count(), 1);
    idle();
    EXPECT_EQ(told.count(), 1);
    period(0);
    EXPECT_EQ(deck->lastSamplePositionRecord().periodSeconds, 0.0);
    EXPECT_EQ(filled("/Private/Deck1/SamplePosition"), 144);
}

TEST_F(TrackDeckFixture, PlaysTheLoadedTrackThroughItsDcFilterWithoutAllocatingOrWaiting)
{
    constexpr int64_t kFrames = 3 * 44100;
    // The unstretched reader: the time-stretcher's own path is the modifier stack's business.
    CommandLineArgumentParser parser;
    ASSERT_TRUE(parser.parse({ QStringLiteral("Vantor"), QStringLiteral("--disableElastiqueOnTrackDeck") }));
    qApp->setProperty(CommandLineArguments::kParserProperty, QVariant::fromValue(&parser));
    auto track = load(kFrames);
    qApp->setProperty(CommandLineArguments::kParserProperty, QVariant());
    EXPECT_EQ(deck->getFile(), track);
    // Rendering here runs faster than real time: every block is decoded before playing.
    ASSERT_TRUE(streamtest::waitFor([&] {
        bool all = true;
        for (int64_t frame = 0; frame <= kFrames; frame += 44100) {
            all = deck->source().isPositionStreamed(frame) && all;
        }
        return all;
    }));
    post(new PlaybackEvents::Play);

    std::vector<float> left, right;
    auto render = [&](int periods) {
        for (int p = 0; p < periods; ++p) {
            {
                platform::realtime::ScopedMark mark;
                period(256);
            }
            left.insert(left.end(), channels[0].begin(), channels[0].begin() + 256);
            right.insert(right.end(), channels[1].begin(), channels[1].begin() + 256);
            if (p % 16 == 0) {
                idle();
            }
        }
    };
    render(40);
    {
        // Past the warm-up: block changes, the play-head thread's wake-ups, the records.
        testsupport::RealtimeCheck check;
        render(400);
        check.expectNone("TrackDeck::audio");
    }
    EXPECT_TRUE(deck->isPlaying());

    // The reader's fade-in at the start leaves the filter's memory within a few time constants.
    // Every frame first advances the position, then reads: output frame i is file frame i + 1.
    FilterFirstOrder reference(10.0f, 2, 44100.0f);
    std::vector<float> l(left.size()), r(right.size());
    for (std::size_t i = 0; i < l.size(); ++i) {
        l[i] = streamtest::rampValue(static_cast<int64_t>(i) + 1, 0);
        r[i] = streamtest::rampValue(static_cast<int64_t>(i) + 1, 1);
    }
    reference.process(0, l.data(), static_cast<unsigned>(l.size()));
    reference.process(1, r.data(), static_cast<unsigned>(r.size()));
    double largest = 0.0;
    for (std::size_t i = 40000; i < l.size(); ++i) {
        largest = std::max({ largest, std::fabs(double(left[i]) - l[i]), std::fabs(double(right[i]) - r[i]) });
    }
    EXPECT_LT(largest, 1e-5) << "largest difference " << largest;
    EXPECT_NEAR(deck->lastSamplePositionRecord().position, double(left.size()), 1e-6);
}

TEST_F(TrackDeckFixture, TheLastOfQueuedLoadsAndUnloadsWins)
{
    auto first = vyx::make<FakeTrack>(44100);
    auto second = vyx::make<FakeTrack>(2 * 44100);
    ASSERT_TRUE(deck->loadFile(first));
    ASSERT_TRUE(deck->loadFile(second));
    period(16);
    EXPECT_EQ(deck->getFile(), second);
    EXPECT_EQ(deck->source().sampleCount(), 2 * 44100);
    idle();

    auto third = vyx::make<FakeTrack>(44100);
    ASSERT_TRUE(deck->loadFile(third));
    deck->unloadFile();
    period(16);
    EXPECT_FALSE(deck->getFile());
    EXPECT_EQ(deck->beatAudioReader(), DummyBeatAudioReader::instance());
    EXPECT_FALSE(deck->source().hasAudio());
    idle();
}

TEST_F(TrackDeckFixture, ATrackWithoutAReaderFailsToLoadAndChangesNothing)
{
    auto playing = load(2 * 44100);
    auto broken = vyx::make<FakeTrack>(44100, false);
    EXPECT_FALSE(deck->loadFile(broken));
    period(16);
    EXPECT_EQ(deck->getFile(), playing);
    EXPECT_EQ(deck->source().sampleCount(), 2 * 44100);
}

TEST_F(TrackDeckFixture, AJumpStartsTheNextRecordAtItsOwnPosition)
{
    load(2 * 44100);
    post(new PlaybackEvents::Play);
    for (int p = 0; p < 4; ++p) {
        period(256);
    }
    EXPECT_LT(deck->lastSamplePositionRecord().previousPosition, deck->lastSamplePositionRecord().position);
    StackEvents::Jump jump;
    deck->eventManager()->executeEventInAudio(&jump);
    period(256);
    EXPECT_EQ(deck->lastSamplePositionRecord().previousPosition, deck->lastSamplePositionRecord().position);
    period(256);
    EXPECT_LT(deck->lastSamplePositionRecord().previousPosition, deck->lastSamplePositionRecord().position);
}
