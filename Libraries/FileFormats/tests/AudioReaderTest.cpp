#include <QDataStream>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

#include <vorbis/vorbisfile.h>

#include "../fuzz/common/MemoryFile.h"
#include "FileFormats/ffmpegFileReader.h"
#include "FileFormats/flacFileReader.h"
#include "FileFormats/oggFileReader.h"
#include "FileFormats/vyxFileFormats.h"
#include "TestMedia.h"
#include "TestSupport/LogCapture.h"

namespace {

struct Format
{
    const char* file;
    unsigned channels;
    unsigned rate;
    // Lossless files: the frames of the ramp and the decoder's scale of a 16-bit value.
    int64_t rampFrames;
    float rampScale;
    int rampBits;
};

std::ostream& operator<<(std::ostream& out, const Format& f)
{
    return out << f.file;
}

const float kFfmpeg = 1.0f / 32768.0f;
const float kNative = 1.0f / 32767.0f;

const Format kFormats[] = {
    { "ramp_44k_stereo.wav", 2, 44100, 44100, kFfmpeg, 16 },
    { "ramp_48k_mono.wav", 1, 48000, 24000, kFfmpeg, 16 },
    { "ramp_48k_51.wav", 6, 48000, 12000, kFfmpeg, 16 },
    { "ramp_44k_stereo.aiff", 2, 44100, 44100, kFfmpeg, 16 },
    { "ramp_48k_mono_aifc.aif", 1, 48000, 24000, kFfmpeg, 16 },
    { "ramp_44k_stereo_alac.m4a", 2, 44100, 44100, kFfmpeg, 16 },
    { "ramp_44k_stereo.flac", 2, 44100, 44100, kNative, 16 },
    { "ramp_48k_mono.flac", 1, 48000, 24000, kNative, 16 },
    { "ramp_48k_51.flac", 6, 48000, 12000, kNative, 16 },
    { "ramp_44k_stereo_24.flac", 2, 44100, 44100, kNative, 24 },
    { "ramp_44k_stereo.oga", 2, 44100, 44100, kNative, 16 },
    { "tone_44k_stereo.mp3", 2, 44100, 0, 0, 0 },
    { "tone_44k_stereo_noxing.mp3", 2, 44100, 0, 0, 0 },
    { "tone_48k_mono.mp3", 1, 48000, 0, 0, 0 },
    { "tone_22k.mp3", 2, 22050, 0, 0, 0 },
    { "tone_8k.mp3", 1, 8000, 0, 0, 0 },
    { "tone_44k_stereo.m4a", 2, 44100, 0, 0, 0 },
    { "tone_48k_mono.mp4", 1, 48000, 0, 0, 0 },
    { "tone_44k_stereo.aac", 2, 44100, 0, 0, 0 },
    { "tone_48k_51.m4a", 6, 48000, 0, 0, 0 },
    { "tone_44k_stereo.ogg", 2, 44100, 0, 0, 0 },
    { "tone_48k_mono.ogg", 1, 48000, 0, 0, 0 },
    { "tone_48k_51.ogg", 6, 48000, 0, 0, 0 },
};

class FormatTest : public ::testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<vyxAudioFormatReader> open() const
    {
        return formats.createReaderFor(testmedia::path(GetParam().file));
    }
    vyxFileFormats formats;
};

TEST_P(FormatTest, DecodesToTheExpectedSamples)
{
    const Format& f = GetParam();
    auto reader = open();
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->numChannels(), f.channels);
    EXPECT_EQ(reader->sampleRate(), f.rate);
    const std::vector<float> all = testmedia::readAll(*reader, 1000);
    const int64_t frames = int64_t(all.size() / f.channels);
    ASSERT_GT(frames, 0);
    // The stated length is what a continuous read delivers, exactly.
    EXPECT_EQ(reader->numFrames(), frames);
    if (f.rampFrames > 0) {
        ASSERT_EQ(frames, f.rampFrames);
        for (int64_t i = 0; i < frames; ++i) {
            for (unsigned c = 0; c < f.channels; ++c) {
                const int value = int((i * 7 + c * 1000) % 32768) - 16384;
                const float expected
                    = f.rampBits == 24 ? float(value * 256) * (1.0f / 8388607.0f) : float(value) * f.rampScale;
                ASSERT_FLOAT_EQ(all[size_t(i) * f.channels + c], expected) << "frame " << i << " channel " << c;
            }
        }
    } else {
        const double energy = std::inner_product(all.begin(), all.end(), all.begin(), 0.0);
        EXPECT_GT(energy / double(all.size()), 1e-3);
    }
    // One big read gives exactly what block-wise reading gives.
    auto second = reader->clone();
    ASSERT_TRUE(second);
    std::vector<float> once(all.size() + 8192 * f.channels);
    const uint32_t got = second->getSamples(once.data(), 0, uint32_t(once.size()));
    ASSERT_EQ(got, all.size());
    EXPECT_TRUE(std::equal(all.begin(), all.end(), once.begin()));
}

TEST_P(FormatTest, RandomReadEqualsContinuousRead)
{
    const Format& f = GetParam();
    auto reader = open();
    ASSERT_TRUE(reader);
    const std::vector<float> all = testmedia::readAll(*reader, 777);
    const int64_t frames = int64_t(all.size() / f.channels);
    const uint32_t count = 600;
    const int64_t positions[] = { frames / 2, 0, 1, 1151, 1152, 1153, 4095, 4097, 2 * 1152 + 7, frames / 3,
        frames - 2000, 5, frames - count, 3000 };
    auto jumper = reader->clone();
    ASSERT_TRUE(jumper);
    std::vector<float> buffer(size_t(count) * f.channels);
    for (const int64_t position : positions) {
        if (position < 0 || position + count > frames) {
            continue;
        }
        for (auto* r : { jumper.get(), reader.get() }) {
            std::fill(buffer.begin(), buffer.end(), 99.0f);
            const uint32_t got = r->getSamples(buffer.data(), position * f.channels, count * f.channels);
            ASSERT_EQ(got, count * f.channels) << "at " << position;
            for (size_t i = 0; i < buffer.size(); ++i) {
                ASSERT_EQ(buffer[i], all[size_t(position) * f.channels + i])
                    << "frame " << position + int64_t(i / f.channels);
            }
        }
    }
    // A read across the end gives what exists; the next read there gives nothing.
    const int64_t tail = frames - 100;
    const uint32_t got = reader->getSamples(buffer.data(), tail * f.channels, count * f.channels);
    EXPECT_EQ(got, 100 * f.channels);
    EXPECT_EQ(reader->getSamples(buffer.data(), frames * f.channels, count * f.channels), 0u);
    if (f.channels > 1 && f.rampScale != kNative) {
        EXPECT_EQ(reader->getSamples(buffer.data(), 1, f.channels), 0u);
    }
}

// One reader jumping from wherever the last read left its decoder to sixty random places, with
// reads of random lengths: each read gives what the continuous read gave there.
TEST_P(FormatTest, RandomJumpsAfterAnyHistoryEqualTheContinuousRead)
{
    const Format& f = GetParam();
    auto reader = open();
    ASSERT_TRUE(reader);
    const std::vector<float> all = testmedia::readAll(*reader, 4096);
    const int64_t frames = int64_t(all.size() / f.channels);
    std::mt19937 random(11);
    std::vector<float> buffer;
    for (int jump = 0; jump < 60; ++jump) {
        const uint32_t count = 1 + random() % 5000;
        const int64_t position = int64_t(random() % uint32_t(frames));
        const int64_t expected = std::min<int64_t>(count, frames - position);
        buffer.assign(size_t(count) * f.channels, 99.0f);
        const uint32_t got = reader->getSamples(buffer.data(), position * f.channels, count * f.channels);
        ASSERT_EQ(int64_t(got), expected * f.channels) << "at " << position;
        for (size_t i = 0; i < got; ++i) {
            ASSERT_EQ(buffer[i], all[size_t(position) * f.channels + i])
                << "jump " << jump << " frame " << position + int64_t(i / f.channels);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FormatTest, ::testing::ValuesIn(kFormats), [](const auto& info) {
    std::string name = info.param.file;
    for (char& ch : name) {
        if (!isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
});

TEST(AudioReaderTest, StereoAndMonoShaping)
{
    vyxFileFormats formats;
    // A mono file gives two identical channels.
    for (const char* name : { "tone_48k_mono.mp3", "ramp_48k_mono.flac", "tone_48k_mono.ogg" }) {
        auto reader = formats.createReaderFor(testmedia::path(name));
        ASSERT_TRUE(reader) << name;
        std::vector<float> left(1000), right(1000);
        ASSERT_EQ(reader->getFramesAsStereo(left.data(), right.data(), 2000, 1000), 1000u) << name;
        EXPECT_EQ(left, right) << name;
    }
    // FFmpeg mixes 5.1 to stereo; the base implementation refuses more than two channels.
    auto surround = formats.createReaderFor(testmedia::path("tone_48k_51.m4a"));
    ASSERT_TRUE(surround);
    std::vector<float> left(1000), right(1000);
    EXPECT_EQ(surround->getFramesAsStereo(left.data(), right.data(), 4000, 1000), 1000u);
    EXPECT_GT(std::inner_product(left.begin(), left.end(), left.begin(), 0.0), 0.01);
    auto flac51 = formats.createReaderFor(testmedia::path("ramp_48k_51.flac"));
    ASSERT_TRUE(flac51);
    EXPECT_EQ(flac51->getFramesAsStereo(left.data(), right.data(), 0, 1000), 0u);
    std::vector<float> mono(100);
    ASSERT_EQ(flac51->getFramesAsMono(mono.data(), 10, 100), 100u);
    for (int i = 0; i < 100; ++i) {
        float sum = 0;
        for (int c = 0; c < 6; ++c) {
            sum += testmedia::rampValue(10 + i, c);
        }
        EXPECT_FLOAT_EQ(mono[i], sum * (1.0f / 6.0f));
    }
}

TEST(AudioReaderTest, ExtraOutputChannelsAreSilent)
{
    vyxFileFormats formats;
    auto reader = formats.createReaderFor(testmedia::path("ramp_44k_stereo.flac"));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->numSamples(), 2 * 44100);
    std::vector<std::vector<float>> out(4, std::vector<float>(300, 5.0f));
    float* channels[4] = { out[0].data(), out[1].data(), out[2].data(), out[3].data() };
    ASSERT_EQ(reader->getFrames(channels, 44100 - 200, 300, 4), 200u);
    EXPECT_FLOAT_EQ(out[0][0], testmedia::rampValue(44100 - 200, 0));
    EXPECT_FLOAT_EQ(out[1][199], testmedia::rampValue(44099, 1));
    EXPECT_EQ(out[0][250], 5.0f); // beyond the end: untouched
    EXPECT_EQ(out[2], std::vector<float>(300, 0.0f));
    EXPECT_EQ(out[3], std::vector<float>(300, 0.0f));
}

TEST(AudioReaderTest, OffsetsToOtherProgramsNumbering)
{
    vyxFileFormats formats;
    struct Case
    {
        const char* file;
        int serato;
        int rekordbox;
    };
    // LAME's header declares 576 + 529 frames of delay at these rates.
    const Case cases[] = {
        { "tone_44k_stereo.mp3", -2210, -2292 },
        { "tone_44k_stereo_noxing.mp3", 0, -229 },
        { "tone_22k.mp3", -2210, -1695 },
        { "tone_22k_noxing.mp3", 0, -169 },
        { "tone_8k.mp3", 0, -1 }, // LAME writes no header at this rate
        { "ramp_44k_stereo.wav", 0, 0 },
    };
    for (const Case& c : cases) {
        auto reader = formats.createReaderFor(testmedia::path(c.file));
        ASSERT_TRUE(reader) << c.file;
        EXPECT_EQ(reader->getSampleOffsetToSerato(), c.serato) << c.file;
        EXPECT_EQ(reader->getSampleOffsetToTraktor(), c.serato) << c.file;
        EXPECT_EQ(reader->getSampleOffsetToRekordbox(), c.rekordbox) << c.file;
    }
    auto aac = formats.createReaderFor(testmedia::path("tone_44k_stereo.m4a"));
    ASSERT_TRUE(aac);
    auto* ffmpeg = dynamic_cast<ffmpegFileReader*>(aac.get());
    ASSERT_TRUE(ffmpeg);
    EXPECT_EQ(ffmpeg->streamOffset(), 0);
    EXPECT_EQ(aac->getSampleOffsetToSerato(), 2112);
    // FFmpeg's AAC encoder primes 1024 frames, which the edit list skips: the first packet
    // starts at -1024.
    EXPECT_EQ(aac->getSampleOffsetToRekordbox(), -1024);
}

TEST(AudioReaderTest, WmaNameIsRefusedWhateverTheContent)
{
    QTemporaryDir dir;
    const QString path = testmedia::copyTo("tone_44k_stereo.mp3", dir.path(), "song.wma");
    auto factory = std::make_shared<vyxFileFactory>(false);
    auto reader = AudioReaderFactory::create<ffmpegFileReader>(factory->createFile(path.toUtf8().constData(), false));
    EXPECT_EQ(reader, nullptr);
}

TEST(AudioReaderTest, FailedOggSeekDeliversNothing)
{
    vyxFileFormats formats;
    auto reader = formats.createReaderFor(testmedia::path("tone_44k_stereo.ogg"));
    ASSERT_TRUE(reader);
    testsupport::LogCapture log;
    std::vector<float> buffer(2000, 7.0f);
    const int64_t beyond = reader->numFrames() + 5000;
    EXPECT_EQ(reader->getSamples(buffer.data(), beyond * 2, 2000), 0u);
    EXPECT_EQ(buffer[0], 7.0f);
    EXPECT_TRUE(log.contains(QtWarningMsg, "Ogg seek failed ( requested:"));
}

TEST(AudioReaderTest, ReadersHoldSharedLocks)
{
    QTemporaryDir dir;
    const QString path = testmedia::copyTo("ramp_44k_stereo.flac", dir.path());
    auto factory = std::make_shared<vyxFileFactory>(false);
    vyxFileFormats formats(factory);
    auto first = formats.createReaderFor(path);
    auto second = formats.createReaderFor(path);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    vyx::refptr<vyxFile> writer = factory->createFile(path.toUtf8().constData(), false);
    EXPECT_EQ(writer->lock(vyxFileLock::EXCLUSIVE), vyxFileLock::BUSY);
    first.reset();
    second.reset();
    EXPECT_EQ(writer->lock(vyxFileLock::EXCLUSIVE), vyxFileLock::SUCCESS);
    // And a file under an exclusive lock cannot be opened for decoding.
    EXPECT_EQ(formats.createReaderFor(path), nullptr);
}

TEST(AudioReaderTest, BrokenFilesFailCleanly)
{
    vyxFileFormats formats;
    for (const char* name : { "truncated.mp3", "truncated.flac", "truncated.ogg", "truncated.m4a", "truncated.wav",
             "corrupt.flac", "corrupt.ogg", "corrupt.mp3", "corrupt.m4a", "empty.wav", "empty.m4a", "truncated.aac" }) {
        auto reader = formats.createReaderFor(testmedia::path(name));
        if (!reader) {
            continue;
        }
        const std::vector<float> all = testmedia::readAll(*reader, 4096);
        EXPECT_LE(all.size(), size_t(reader->numChannels()) * 200000) << name;
        // Whatever the container stated, once a read has met the end of the data the length is
        // what was delivered. (A FLAC reader keeps STREAMINFO's count: it reads on past a damaged
        // block when asked for the frames after it.)
        if (dynamic_cast<ffmpegFileReader*>(reader.get())) {
            EXPECT_EQ(reader->numFrames() * reader->numChannels(), int64_t(all.size())) << name;
        }
        std::vector<float> buffer(4096 * 8);
        reader->getSamples(buffer.data(), 1000 * reader->numChannels(), 1000 * reader->numChannels());
    }
}

TEST(AudioReaderTest, FlacSampleScale)
{
    flacBuffer buffer(4);
    buffer.calculateConversionMultiplier(16);
    EXPECT_FLOAT_EQ(buffer.conversionMultiplier() * 32767.0f, 1.0f);
    EXPECT_FLOAT_EQ(buffer.conversionMultiplier() * -32767.0f, -1.0f);
    EXPECT_LT(buffer.conversionMultiplier() * -32768.0f, -1.0f);
    buffer.calculateConversionMultiplier(24);
    EXPECT_FLOAT_EQ(buffer.conversionMultiplier(), 1.0f / 8388607.0f);
}

} // namespace

namespace {

// Frame numbers beyond 2^24 lose precision in single-precision timestamp arithmetic; a long
// recording (over six minutes at 44.1 kHz) must still be addressed frame-exactly.
TEST(AudioReaderTest, FrameExactFarIntoALongFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.wav");
    const uint32_t frames = 40000000; // 13.9 minutes of 48 kHz mono
    const int64_t marked = 33600001; // past 2^25
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray header;
        QDataStream out(&header, QIODevice::WriteOnly);
        out.setByteOrder(QDataStream::LittleEndian);
        out.writeRawData("RIFF", 4);
        out << quint32(36 + frames * 2);
        out.writeRawData("WAVEfmt ", 8);
        out << quint32(16) << quint16(1) << quint16(1) << quint32(48000) << quint32(96000) << quint16(2) << quint16(16);
        out.writeRawData("data", 4);
        out << quint32(frames * 2);
        file.write(header);
        // The file is sparse: only the marked stretch holds a ramp of its own frame numbers.
        file.seek(44 + marked * 2);
        QByteArray ramp;
        QDataStream r(&ramp, QIODevice::WriteOnly);
        r.setByteOrder(QDataStream::LittleEndian);
        for (int64_t i = marked; i < marked + 8192; ++i) {
            r << qint16(int((i * 7) % 32768) - 16384);
        }
        file.write(ramp);
        file.resize(44 + int64_t(frames) * 2);
    }
    vyxFileFormats formats;
    auto reader = formats.createReaderFor(path);
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->numFrames(), int64_t(frames));
    std::vector<float> buffer(700);
    for (const int64_t at : { marked + 5000, marked + 1, marked + 3333 }) {
        ASSERT_EQ(reader->getSamples(buffer.data(), at, 700), 700u);
        for (int i = 0; i < 700; ++i) {
            ASSERT_EQ(buffer[i], float(int(((at + i) * 7) % 32768) - 16384) / 32768.0f) << "frame " << at + i;
        }
    }
}

TEST(AudioReaderTest, SwitchingBetweenInterleavedAndStereoReads)
{
    vyxFileFormats formats;
    auto reader = formats.createReaderFor(testmedia::path("ramp_44k_stereo.wav"));
    ASSERT_TRUE(reader);
    std::vector<float> interleaved(2 * 500), left(500), right(500);
    ASSERT_EQ(reader->getSamples(interleaved.data(), 0, 1000), 1000u);
    // Continues where the interleaved read stopped, through the other output.
    ASSERT_EQ(reader->getFramesAsStereo(left.data(), right.data(), 500, 500), 500u);
    ASSERT_EQ(reader->getSamples(interleaved.data(), 2 * 1000, 1000), 1000u);
    for (int i = 0; i < 500; ++i) {
        ASSERT_FLOAT_EQ(left[i], float(int(((500 + i) * 7) % 32768) - 16384) / 32768.0f);
        ASSERT_FLOAT_EQ(right[i], float(int(((500 + i) * 7 + 1000) % 32768) - 16384) / 32768.0f);
        ASSERT_FLOAT_EQ(interleaved[2 * i], float(int(((1000 + i) * 7) % 32768) - 16384) / 32768.0f);
    }
}

} // namespace

namespace {

// Channel c of frame i of the burst source, from its lossless copy.
std::vector<float> burstSource()
{
    vyxFileFormats formats;
    auto reader = formats.createReaderFor(testmedia::path("burst_44k_stereo.flac"));
    return reader ? testmedia::readAll(*reader, 4096) : std::vector<float>();
}

// The lag (decoded frame minus source frame) at which the decoded file lines up with the source:
// the peak of their cross-correlation over the two noise bursts.
int64_t lagAgainst(const std::vector<float>& decoded, const std::vector<float>& source)
{
    const int64_t bursts[] = { 20000, 60000 };
    const int64_t decodedFrames = int64_t(decoded.size() / 2);
    double best = -1;
    int64_t bestLag = 0;
    for (int64_t lag = -3000; lag <= 3000; ++lag) {
        double sum = 0;
        for (const int64_t start : bursts) {
            for (int64_t i = start; i < start + 1500; ++i) {
                const int64_t j = i + lag;
                if (j >= 0 && j < decodedFrames) {
                    sum += double(decoded[size_t(2 * j)]) * source[size_t(2 * i)]
                        + double(decoded[size_t(2 * j + 1)]) * source[size_t(2 * i + 1)];
                }
            }
        }
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}

TEST(AudioReaderTest, FrameZeroIsTheFirstSourceFrameOfGaplessFiles)
{
    const std::vector<float> source = burstSource();
    ASSERT_EQ(source.size(), 2u * 88200);
    struct Case
    {
        const char* file;
        int64_t lag;
        int64_t frames;
    };
    const Case cases[] = {
        // The encoder header's delay and padding are not delivered: the source, frame for frame.
        { "burst_44k_stereo.mp3", 0, 88200 },
        // The edit list's priming and end padding are not delivered.
        { "burst_44k_stereo.m4a", 0, 88200 },
        { "burst_44k_stereo.ogg", 0, 88200 },
        // Without an encoder header nothing says what to skip: LAME's 576 frames of delay and the
        // decoder's 529 come first, and every codec frame is delivered (78 of 1152).
        { "burst_44k_stereo_noxing.mp3", 1105, 78 * 1152 },
        // Raw ADTS states no priming either: the encoder's 1024 frames come first (88 of 1024).
        { "burst_44k_stereo.aac", 1024, 88 * 1024 },
    };
    vyxFileFormats formats;
    for (const Case& c : cases) {
        auto reader = formats.createReaderFor(testmedia::path(c.file));
        ASSERT_TRUE(reader) << c.file;
        EXPECT_EQ(reader->numFrames(), c.frames) << c.file;
        const std::vector<float> decoded = testmedia::readAll(*reader, 1000);
        EXPECT_EQ(int64_t(decoded.size() / 2), c.frames) << c.file;
        EXPECT_EQ(lagAgainst(decoded, source), c.lag) << c.file;
    }
}

TEST(AudioReaderTest, RawAdtsLengthIsCountedAndCorrectedAtTheEnd)
{
    vyxFileFormats formats;
    // The file states no length: the reader counts its 60 frames of 1024 at open. The last one is
    // cut short and does not decode, so the read that meets the end shortens the length to what
    // it delivered.
    auto reader = formats.createReaderFor(testmedia::path("truncated.aac"));
    ASSERT_TRUE(reader);
    EXPECT_EQ(reader->numFrames(), 60 * 1024);
    const std::vector<float> all = testmedia::readAll(*reader, 4096);
    EXPECT_EQ(int64_t(all.size() / 2), 59 * 1024);
    EXPECT_EQ(reader->numFrames(), 59 * 1024);
    // A clone counts again and is corrected again.
    auto clone = reader->clone();
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->numFrames(), 60 * 1024);
}

TEST(AudioReaderTest, StreamIndexSelectsThatStream)
{
    auto factory = std::make_shared<vyxFileFactory>(false);
    const QByteArray path = testmedia::path("three_streams.m4a").toUtf8();
    struct Case
    {
        int index;
        int selected;
        unsigned rate;
        unsigned channels;
        int64_t frames;
    };
    const Case cases[] = {
        { -1, 0, 44100, 2, 22050 },
        { 0, 0, 44100, 2, 22050 },
        { 1, 1, 48000, 1, 33600 },
        { 2, 2, 32000, 1, 9600 },
    };
    for (const Case& c : cases) {
        ffmpegFileReader reader(factory->createFile(path.constData(), false), 0, c.index);
        ASSERT_TRUE(reader.isValid()) << c.index;
        EXPECT_EQ(reader.streamIndex(), c.selected) << c.index;
        EXPECT_EQ(reader.sampleRate(), c.rate) << c.index;
        EXPECT_EQ(reader.numChannels(), c.channels) << c.index;
        EXPECT_EQ(reader.numFrames(), c.frames) << c.index;
        EXPECT_EQ(int64_t(testmedia::readAll(reader, 4096).size()), c.frames * c.channels) << c.index;
    }
    // No such stream: no reader.
    ffmpegFileReader missing(factory->createFile(path.constData(), false), 0, 3);
    EXPECT_FALSE(missing.isValid());
    // setStreamIndex counts audio streams.
    ffmpegFileReader reader(factory->createFile(path.constData(), false));
    reader.setStreamIndex(2);
    EXPECT_EQ(reader.sampleRate(), 32000u);
    EXPECT_EQ(reader.numFrames(), 9600);
}

// A reader whose converter fails on demand.
class FailingConverterReader : public ffmpegFileReader
{
public:
    using ffmpegFileReader::ffmpegFileReader;
    bool fail = false;

protected:
    int convert(SwrContext* converter, uint8_t* const* out, const uint8_t* const* in, int count) override
    {
        return fail ? -1 : ffmpegFileReader::convert(converter, out, in, count);
    }
};

TEST(AudioReaderTest, AfterAConverterErrorTheNextReadStartsWhereItIsAsked)
{
    auto factory = std::make_shared<vyxFileFactory>(false);
    // 16-bit WAV goes through the converter (float formats are copied).
    FailingConverterReader reader(
        factory->createFile(testmedia::path("ramp_44k_stereo.wav").toUtf8().constData(), false));
    ASSERT_TRUE(reader.isValid());
    std::vector<float> buffer(2 * 700);
    ASSERT_EQ(reader.getSamples(buffer.data(), 0, 2 * 700), 2u * 700);
    reader.fail = true;
    EXPECT_EQ(reader.getSamples(buffer.data(), 2 * 700, 2 * 700), 0u);
    reader.fail = false;
    ASSERT_EQ(reader.getSamples(buffer.data(), 2 * 700, 2 * 700), 2u * 700);
    for (int i = 0; i < 700; ++i) {
        ASSERT_EQ(buffer[size_t(2 * i)], float(int(((700 + i) * 7) % 32768) - 16384) / 32768.0f) << "frame " << 700 + i;
    }
}

} // namespace

namespace {

// The Vorbis reader delivers libvorbisfile's floats at the 16-bit scale of the other readers
// (32767 = 1.0), without the 16-bit rounding: within half a step of libvorbisfile's own 16-bit
// output (less float rounding), sample for sample.
TEST(AudioReaderTest, VorbisFloatsKeepTheSixteenBitScale)
{
    vyxFileFormats formats;
    for (const char* name : { "tone_44k_stereo.ogg", "tone_48k_51.ogg" }) {
        auto reader = formats.createReaderFor(testmedia::path(name));
        ASSERT_TRUE(reader) << name;
        const std::vector<float> all = testmedia::readAll(*reader, 1000);
        OggVorbis_File file;
        ASSERT_EQ(ov_fopen(testmedia::path(name).toLocal8Bit().constData(), &file), 0) << name;
        std::vector<int16_t> pcm;
        char chunk[4096];
        int bitstream = 0;
        for (long got; (got = ov_read(&file, chunk, sizeof chunk, 0, 2, 1, &bitstream)) > 0;) {
            const auto* samples = reinterpret_cast<const int16_t*>(chunk);
            pcm.insert(pcm.end(), samples, samples + got / 2);
        }
        ov_clear(&file);
        ASSERT_EQ(pcm.size(), all.size()) << name;
        double peak = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            ASSERT_NEAR(all[i] * 32767.0f, float(pcm[i]), 0.51f) << name << " sample " << i;
            peak = std::max(peak, std::abs(double(all[i])));
        }
        EXPECT_GT(peak, 0.1) << name;
    }
}

} // namespace

namespace {

// One long file per codec: random reads equal continuous reads past 2^24 frames, the length is
// what a continuous read delivers, and lossless files hold the source's samples there.
struct LongFile
{
    const char* file;
    int64_t frames;
    // Lossless: the decoder's scale of a 16-bit value (0 for lossy files).
    float scale;
};

std::ostream& operator<<(std::ostream& out, const LongFile& f)
{
    return out << f.file;
}

class LongFileTest : public ::testing::TestWithParam<LongFile>
{ };

TEST_P(LongFileTest, RandomReadsEqualTheContinuousReadPastTwoToThe24)
{
    const LongFile& f = GetParam();
    vyxFileFormats formats;
    auto reader = formats.createReaderFor(testmedia::path(f.file));
    ASSERT_TRUE(reader);
    ASSERT_EQ(reader->numChannels(), 1u);
    EXPECT_EQ(reader->numFrames(), f.frames);
    constexpr int64_t kTwo24 = int64_t(1) << 24;
    constexpr uint32_t kWindow = 2048;
    const int64_t positions[]
        = { kTwo24 + 1, 16780000 - 100, kTwo24 - 1000, f.frames - 3000, 8388608 + 17, 999950, kTwo24 + 4095 };
    std::vector<std::vector<float>> windows(std::size(positions), std::vector<float>(kWindow));
    // The continuous read, keeping the windows it passes.
    std::vector<float> block(1 << 16);
    int64_t at = 0;
    for (uint32_t got; (got = reader->getSamples(block.data(), at, uint32_t(block.size()))) > 0; at += got) {
        for (size_t k = 0; k < std::size(positions); ++k) {
            const int64_t from = std::max(at, positions[k]);
            const int64_t to = std::min(at + int64_t(got), positions[k] + kWindow);
            for (int64_t i = from; i < to; ++i) {
                windows[k][size_t(i - positions[k])] = block[size_t(i - at)];
            }
        }
    }
    EXPECT_EQ(at, f.frames);
    // Jumps back and forth on a fresh reader and on the one that just reached the end.
    auto jumper = reader->clone();
    ASSERT_TRUE(jumper);
    std::vector<float> buffer(kWindow);
    for (auto* r : { jumper.get(), reader.get() }) {
        for (size_t k = 0; k < std::size(positions); ++k) {
            ASSERT_EQ(r->getSamples(buffer.data(), positions[k], kWindow), kWindow) << "at " << positions[k];
            for (uint32_t i = 0; i < kWindow; ++i) {
                ASSERT_EQ(buffer[i], windows[k][i]) << "frame " << positions[k] + i;
            }
        }
    }
    if (f.scale == 0) {
        return;
    }
    // The second burst's samples (the script's generator, continued from the first burst).
    uint64_t state = 777;
    std::vector<float> burst;
    for (int b = 0; b < 2; ++b) {
        for (int i = 0; i < 1500; ++i) {
            state = (state * 1103515245 + 12345) % (uint64_t(1) << 31);
            burst.push_back(float(int((state >> 8) % 16001) - 8000) * f.scale);
        }
    }
    ASSERT_EQ(reader->getSamples(buffer.data(), 16780000 - 1, 1502), 1502u);
    EXPECT_EQ(buffer[0], 0.0f);
    EXPECT_EQ(buffer[1501], 0.0f);
    for (int i = 0; i < 1500; ++i) {
        ASSERT_EQ(buffer[size_t(i + 1)], burst[size_t(1500 + i)]) << "frame " << 16780000 + i;
    }
}

const LongFile kLongFiles[] = {
    { "long_48k_mono.flac", 16800000, kNative },
    { "long_48k_mono_alac.m4a", 16800000, kFfmpeg },
    { "long_48k_mono.ogg", 16800000, 0 },
    { "long_48k_mono.m4a", 16800000, 0 },
    // Raw ADTS and MP3 without an encoder header deliver every codec frame, priming included.
    { "long_48k_mono.aac", 16408 * 1024, 0 },
    { "long_48k_mono.mp3", 14585 * 1152, 0 },
};

INSTANTIATE_TEST_SUITE_P(Codecs, LongFileTest, ::testing::ValuesIn(kLongFiles), [](const auto& info) {
    std::string name = info.param.file;
    for (char& ch : name) {
        if (!isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
});

} // namespace

namespace {

// A file in memory that counts the jumps made on it.
class SeekCountingFile : public MemoryFile
{
public:
    using MemoryFile::MemoryFile;
    bool seek(int64_t offset) override
    {
        if (offset != position()) {
            ++seeks;
        }
        return MemoryFile::seek(offset);
    }
    int seeks = 0;
};

// Reading on from where the last read ended never moves the file: each block is decoded once.
TEST(AudioReaderTest, ContinuousReadsNeverSeek)
{
    for (const char* name : { "ramp_44k_stereo.flac", "tone_44k_stereo.ogg", "tone_44k_stereo.mp3",
             "tone_44k_stereo.m4a", "ramp_44k_stereo.wav" }) {
        const QByteArray bytes = testmedia::bytes(name);
        auto file = vyx::make<SeekCountingFile>(
            name, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        SeekCountingFile* counter = file.get();
        const std::string type = vyxFileFormats::getFileType(name);
        std::unique_ptr<vyxAudioFormatReader> reader = type == "flac" ? AudioReaderFactory::create<flacFileReader>(file)
            : type == "ogg"                                           ? AudioReaderFactory::create<oggFileReader>(file)
                            : AudioReaderFactory::create<ffmpegFileReader>(file);
        ASSERT_TRUE(reader) << name;
        // Block sizes that end on and between the codecs' own block boundaries.
        std::vector<float> buffer(2 * 4096);
        ASSERT_EQ(reader->getSamples(buffer.data(), 0, 2 * 4096), 2u * 4096) << name;
        counter->seeks = 0;
        int64_t at = 4096;
        for (const uint32_t block : { 4096u, 1000u, 4096u, 1152u, 1024u, 3000u, 4096u }) {
            ASSERT_EQ(reader->getSamples(buffer.data(), 2 * at, 2 * block), 2 * block) << name;
            at += block;
        }
        EXPECT_EQ(counter->seeks, 0) << name;
    }
}

} // namespace
