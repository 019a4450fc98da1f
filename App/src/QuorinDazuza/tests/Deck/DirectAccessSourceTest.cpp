#include "Deck/DirectAccessSource.h"

#include "StreamingTestSupport.h"

#include "FileFormats/vyxFileFormats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace streamtest;

namespace {

constexpr int N = DirectAccessSource::kBlockFrames;

std::unique_ptr<vyxAudioFormatReader> ramp(int64_t frames, int64_t start = 0, std::shared_ptr<ReaderLog> log = nullptr)
{
    if (!log) {
        log = std::make_shared<ReaderLog>();
    }
    return std::unique_ptr<vyxAudioFormatReader>(new RampReader(frames, log, "reader", start));
}

// Waits until the stretch of a (file) position is decoded.
void waitStreamed(DirectAccessSource& source, int64_t position)
{
    ASSERT_TRUE(waitFor([&] { return source.isPositionStreamed(position); })) << position;
}

float catmullRom(float s0, float s1, float s2, float s3, double t)
{
    return static_cast<float>(s1
        + 0.5 * t * (s2 - s0 + t * (2.0 * s0 - 5.0 * s1 + 4.0 * s2 - s3 + t * (3.0 * (s1 - s2) + s3 - s0))));
}

} // namespace

TEST(DirectAccessSource, ReadsWholeAndInterpolatedFrames)
{
    DirectAccessSource source(ramp(3 * N), 5, 1);
    EXPECT_TRUE(source.hasAudio());
    EXPECT_EQ(source.sampleCount(), 3 * N);
    EXPECT_EQ(source.lengthInSamples(), 3.0 * N);
    waitStreamed(source, 0);
    waitStreamed(source, N);

    struct Case
    {
        double position;
        int64_t i; // frame at or below the position
    };
    for (const Case& c : { Case { 1000.0, 1000 }, Case { 1000.5, 1000 }, Case { 1000.25, 1000 },
             Case { N - 1 + 0.75, N - 1 }, Case { 0.5, 0 } }) {
        float out[2];
        source.readInterpolatedSample(c.position, 2, out);
        const double t = c.position - static_cast<double>(c.i);
        for (int ch = 0; ch < 2; ++ch) {
            auto at = [&](int64_t f) { return f < 0 ? 0.0f : rampValue(f, ch); };
            const float expected = t == 0.0 ? at(c.i) : catmullRom(at(c.i - 1), at(c.i), at(c.i + 1), at(c.i + 2), t);
            EXPECT_NEAR(out[ch], expected, 2e-6) << c.position << " channel " << ch;
        }
    }
    float out[2];
    double position = 1234.0;
    source.readOneSample(position, 2, out);
    EXPECT_EQ(out[0], rampValue(1234, 0));
    EXPECT_EQ(out[1], rampValue(1234, 1));

    std::vector<float> left(8), right(8);
    float* channels[2] = { left.data(), right.data() };
    source.readSamples(channels, 2, N - 4, 8);
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(left[k], rampValue(N - 4 + k, 0));
        EXPECT_EQ(right[k], rampValue(N - 4 + k, 1));
    }
}

TEST(DirectAccessSource, ReadsBackwardFromTheReflectionPointKeptUntilForward)
{
    DirectAccessSource source(ramp(N), 5, 1);
    waitStreamed(source, 0);
    source.setDirection(vyxDj::Reverse, 500.0);
    source.setDirection(vyxDj::Reverse, 900.0);
    EXPECT_TRUE(source.isReverse());
    for (int k = 0; k < 3; ++k) {
        float out[2];
        source.readSample(500 + k, 2, out);
        EXPECT_EQ(out[0], rampValue(500 - k, 0));
        source.readInterpolatedSample(500.0 + k, 2, out);
        EXPECT_EQ(out[1], rampValue(500 - k, 1));
    }
    source.setDirection(vyxDj::Forward, 0.0);
    EXPECT_FALSE(source.isReverse());
    float out[2];
    source.readSample(510, 2, out);
    EXPECT_EQ(out[0], rampValue(510, 0));
    // A new reader always starts forward.
    source.setDirection(vyxDj::Reverse, 500.0);
    source.setReader(ramp(N));
    EXPECT_FALSE(source.isReverse());
    EXPECT_EQ(source.directionTranslator().direction(), vyxDj::Forward);
}

TEST(DirectAccessSource, AStartFrameShiftsEveryReadButNotTheBufferRequest)
{
    const int64_t S = 1000;
    DirectAccessSource source(ramp(2 * N, S), 5, 1);
    EXPECT_EQ(source.streamingBuffer().startFrameOffset(), double(S));
    waitStreamed(source, S);
    float out[2];
    source.readSample(S, 2, out);
    EXPECT_EQ(out[0], rampValue(S, 0));
    source.readInterpolatedSample(S + 5.0, 2, out);
    EXPECT_EQ(out[1], rampValue(S + 5, 1));
    source.readSample(S - 1, 2, out);
    EXPECT_EQ(out[0], 0.0f);
    source.readInterpolatedSample(S - 0.5, 2, out);
    EXPECT_EQ(out[0], 0.0f);
    // The request takes the translated position as a relative frame: stretch 1, not stretch 0.
    source.requestBufferAt(double(N));
    EXPECT_TRUE(waitFor([&] { return source.streamingBuffer().bufferAt(N)->ready.load() == 1; }));
}

TEST(DirectAccessSource, WithoutAudioEverythingIsSilentAndNothingIsStreamed)
{
    DirectAccessSource source(ramp(N), 5, 1);
    source.setReader(nullptr);
    EXPECT_FALSE(source.hasAudio());
    EXPECT_EQ(source.lengthInSamples(), 0.0);
    EXPECT_EQ(source.sampleRate(), 44100.0);
    EXPECT_EQ(source.streamingBuffer().slotCount(), 1u);
    for (int64_t position : { int64_t(-5), int64_t(0), int64_t(N), int64_t(10) * N }) {
        EXPECT_FALSE(source.isPositionStreamed(position));
        EXPECT_FALSE(source.isMarkerReadyAndRequestIfNeeded(position, 1));
    }
    float out[4] = { 1, 1, 1, 1 };
    source.readInterpolatedSample(10.5, 3, out);
    EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float> { 0, 0, 0, 1 }));
}

TEST(DirectAccessSource, PositionsOutsideTheTrackReadSilenceInBothDirections)
{
    DirectAccessSource source(ramp(N), 5, 1);
    waitStreamed(source, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (auto direction : { vyxDj::Forward, vyxDj::Reverse }) {
        source.setDirection(direction, 100.0);
        for (double position : { -1.0, -0.5, -1e300, double(N) + 1.0, double(N) + 2.5, 1e12, 4.3e9, nan, inf, -inf }) {
            float out[2] = { 1.0f, 1.0f };
            source.readInterpolatedSample(position, 2, out);
            const double file = direction == vyxDj::Forward ? position : 200.0 - position;
            if (file >= 0.0 && file <= double(N)) {
                continue; // mirrored back into the track
            }
            EXPECT_EQ(out[0], 0.0f) << position;
            EXPECT_EQ(out[1], 0.0f) << position;
            if (std::isfinite(position) && std::fabs(position) < 9e18) {
                const int64_t whole = static_cast<int64_t>(position);
                const double wholeFile = direction == vyxDj::Forward ? double(whole) : 200.0 - double(whole);
                if (wholeFile < 0.0 || wholeFile > double(N)) {
                    source.readSample(whole, 2, out);
                    EXPECT_EQ(out[0], 0.0f) << position;
                }
            }
        }
        source.setDirection(vyxDj::Forward, 0.0);
    }
    // Markers before the start or past the end have nothing to wait for.
    EXPECT_TRUE(source.isMarkerReadyAndRequestIfNeeded(-10, 1));
    EXPECT_TRUE(source.isMarkerReadyAndRequestIfNeeded(N + 1, 0));
    EXPECT_FALSE(source.isPositionStreamed(N + 1));
    EXPECT_FALSE(source.isPositionStreamed(-1));
}

TEST(DirectAccessSource, AMarkerInsideTheTrackIsReadyOnlyOnceDecoded)
{
    auto log = std::make_shared<ReaderLog>();
    DirectAccessSource source(ramp(5 * N, 0, log), 5, 2);
    waitStreamed(source, 0);
    log->closeGate();
    EXPECT_FALSE(source.isMarkerReadyAndRequestIfNeeded(3 * N + 7, 1));
    ASSERT_TRUE(log->waitUntilSomeoneWaits());
    EXPECT_FALSE(source.isMarkerReadyAndRequestIfNeeded(3 * N + 7, 1));
    log->openGate();
    EXPECT_TRUE(waitFor([&] { return source.isMarkerReadyAndRequestIfNeeded(3 * N + 7, 1); }));
}

TEST(DirectAccessSource, PlaysRealFilesFromTheCodecRegistry)
{
    for (const char* name : { "ramp_44k_stereo.wav", "ramp_44k_stereo.flac" }) {
        auto reader = vyxFileFormats().createReaderFor(mediaPath(name));
        ASSERT_TRUE(reader) << name;
        const int64_t frames = reader->numFrames();
        DirectAccessSource source(std::move(reader), 5, 1);
        EXPECT_EQ(source.sampleCount(), frames) << name;
        waitStreamed(source, 0);
        for (int64_t f : { int64_t(0), int64_t(1), int64_t(12345), frames - 1 }) {
            float out[2];
            source.readSample(f, 2, out);
            // The decoders scale by 1/32768 or 1/32767; a frame off would be 2e-4 away.
            EXPECT_NEAR(out[0], rampValue(f, 0), 5e-5) << name << " " << f;
            EXPECT_NEAR(out[1], rampValue(f, 1), 5e-5) << name << " " << f;
        }
    }
}
