#include "QuorinDazuza/ChannelRecorder.h"

#include "QuorinDazuza/qhStreamInfo.h"

#include "Platform/RealtimeThread.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/RealtimeCheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr unsigned kPeriod = 256;

struct WavFile
{
    std::vector<unsigned char> bytes;
    uint32_t le32(size_t at) const
    {
        if (at + 4 > bytes.size()) {
            return 0;
        }
        return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
    }
    int32_t sample(size_t frame, int channel) const
    {
        const size_t at = 44 + frame * 6 + channel * 3;
        int32_t v = bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16);
        return (v & 0x800000) ? v - 0x1000000 : v;
    }
    uint32_t rate() const { return le32(24); }
    uint32_t frames() const { return std::min<uint32_t>(le32(40), bytes.size() < 44 ? 0 : bytes.size() - 44) / 6; }
    // A complete file: sizes written, lengths consistent.
    void expectValid(const char* name) const
    {
        ASSERT_GE(bytes.size(), 44u) << name;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF") << name;
        EXPECT_EQ(le32(4), bytes.size() - 8) << name;
        EXPECT_EQ(le32(40), bytes.size() - 44) << name;
        EXPECT_EQ(le32(28), rate() * 6) << name;
        EXPECT_EQ(bytes[34], 24) << name;
    }
};

WavFile readWav(const QString& path)
{
    std::ifstream in(path.toStdString(), std::ios::binary);
    return WavFile { std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()) };
}

// Waits for a flag set on another thread, with a deadline.
class Flag
{
public:
    void set(int value)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_value = value;
        m_changed.notify_all();
    }
    int waitFor(std::chrono::seconds deadline = std::chrono::seconds(20))
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, deadline, [this] { return m_value >= 0; });
        return m_value;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_value = -1;
};

class ChannelRecorderTest : public ::testing::Test
{
protected:
    ChannelRecorderTest()
    {
        info.setSampleRate(44100.0f);
        recorder->reset(&info);
        QObject::connect(recorder.get(), &ChannelRecorder::error, [this](int code) { errors.set(code); });
        QObject::connect(recorder.get(), &ChannelRecorder::recordSplit, [this](const QString& name) {
            std::lock_guard<std::mutex> lock(splitsMutex);
            splits.append(name);
        });
    }

    QString file(const char* name) const { return dir.filePath(name); }

    // `count` periods of a ramp that continues across calls, fed from a thread marked real-time.
    void feed(int count)
    {
        std::vector<float> left(kPeriod), right(kPeriod);
        std::thread audio([&] {
            platform::realtime::ScopedMark mark;
            for (int p = 0; p < count; ++p) {
                for (unsigned i = 0; i < kPeriod; ++i) {
                    left[i] = static_cast<float>((next % 1000)) / 1000.0f;
                    right[i] = -left[i];
                    ++next;
                }
                float* in[] = { left.data(), right.data() };
                long position = 0;
                recorder->audio(2, in, 0, nullptr, kPeriod, position, 0);
            }
        });
        audio.join();
    }

    // Every frame of the files, in order, follows the ramp that was fed while recording.
    void expectRamp(const std::vector<WavFile>& files, uint64_t firstValue)
    {
        uint64_t value = firstValue;
        for (const WavFile& wav : files) {
            for (uint32_t f = 0; f < wav.frames(); ++f, ++value) {
                const int expected = static_cast<int>(static_cast<float>(value % 1000) / 1000.0f * 8388608.0f);
                ASSERT_NEAR(wav.sample(f, 0), expected, 2) << "frame " << f;
                ASSERT_NEAR(wav.sample(f, 1), -expected, 2) << "frame " << f;
            }
        }
    }

    QTemporaryDir dir;
    qhStreamInfo info;
    vyx::refptr<ChannelRecorder> recorder = vyx::make<ChannelRecorder>();
    Flag errors;
    std::mutex splitsMutex;
    QStringList splits;
    uint64_t next = 0;
};

TEST_F(ChannelRecorderTest, RecordsAcrossPausesAndMatchesSecondsRecorded)
{
    ASSERT_TRUE(recorder->startRecording(QFileInfo(file("mix.wav"))));
    EXPECT_EQ(recorder->state(), ChannelRecorder::Recording);
    feed(3); // warm-up: first periods of a thread may fault pages in
    {
        testsupport::RealtimeCheck check;
        feed(40);
        check.expectNone("recorder audio side");
    }
    recorder->pauseRecording();
    EXPECT_EQ(recorder->state(), ChannelRecorder::Prepared);
    const uint64_t skippedFrom = next;
    feed(10); // not recorded while paused
    const uint64_t skipped = next - skippedFrom;
    recorder->pauseRecording();
    recorder->resumeRecording();
    recorder->resumeRecording();
    feed(20);
    const float seconds = recorder->secondsRecorded();
    recorder->stopRecording();
    EXPECT_EQ(recorder->state(), ChannelRecorder::Idle);

    const WavFile wav = readWav(file("mix.wav"));
    wav.expectValid("mix.wav");
    EXPECT_EQ(wav.rate(), 44100u);
    EXPECT_EQ(wav.frames(), 63u * kPeriod);
    EXPECT_EQ(recorder->framesRecorded(), wav.frames());
    EXPECT_EQ(seconds, static_cast<float>(static_cast<double>(wav.frames()) / 44100.0));
    EXPECT_EQ(errors.waitFor(std::chrono::seconds(0)), -1);

    // The paused stretch is simply absent: the ramp jumps over it.
    std::vector<WavFile> first { wav };
    WavFile head = wav;
    head.bytes.resize(44 + 43 * kPeriod * 6);
    head.bytes[40] = static_cast<unsigned char>((43 * kPeriod * 6) & 0xFF);
    head.bytes[41] = static_cast<unsigned char>(((43 * kPeriod * 6) >> 8) & 0xFF);
    head.bytes[42] = static_cast<unsigned char>(((43 * kPeriod * 6) >> 16) & 0xFF);
    head.bytes[43] = 0;
    expectRamp({ head }, 0);
    WavFile tail;
    tail.bytes.assign(wav.bytes.begin(), wav.bytes.begin() + 44);
    tail.bytes.insert(tail.bytes.end(), wav.bytes.begin() + 44 + 43 * kPeriod * 6, wav.bytes.end());
    const uint32_t tailBytes = 20 * kPeriod * 6;
    tail.bytes[40] = tailBytes & 0xFF;
    tail.bytes[41] = (tailBytes >> 8) & 0xFF;
    tail.bytes[42] = (tailBytes >> 16) & 0xFF;
    tail.bytes[43] = 0;
    expectRamp({ tail }, 43 * kPeriod + skipped);
}

TEST_F(ChannelRecorderTest, ControlOperationsOutsideTheirStateDoNothing)
{
    recorder->stopRecording();
    recorder->pauseRecording();
    recorder->resumeRecording();
    EXPECT_EQ(recorder->state(), ChannelRecorder::Idle);

    ASSERT_TRUE(recorder->prepareRecording(QFileInfo(file("a.wav"))));
    EXPECT_FALSE(recorder->prepareRecording(QFileInfo(file("b.wav"))));
    EXPECT_FALSE(recorder->startRecording(QFileInfo(file("b.wav"))));
    EXPECT_FALSE(QFile::exists(file("b.wav")));
    feed(2); // prepared: nothing is accepted
    EXPECT_EQ(recorder->framesRecorded(), 0u);
    recorder->resumeRecording();
    float* none[] = { nullptr, nullptr };
    long position = 0;
    recorder->audio(2, none, 0, nullptr, 0, position, 0);
    recorder->audio(0, none, 0, nullptr, kPeriod, position, 0);
    EXPECT_EQ(recorder->framesRecorded(), 0u);
    recorder->stopRecording();
    const WavFile wav = readWav(file("a.wav"));
    wav.expectValid("a.wav");
    EXPECT_EQ(wav.frames(), 0u);

    // Stopping a prepared recording closes its file without ever starting the writer.
    ASSERT_TRUE(recorder->prepareRecording(QFileInfo(file("c.wav"))));
    recorder->stopRecording();
    readWav(file("c.wav")).expectValid("c.wav");
}

TEST_F(ChannelRecorderTest, UnopenableFileLeavesTheRecorderIdle)
{
    testsupport::LogCapture log;
    EXPECT_FALSE(recorder->startRecording(QFileInfo(file("missing/folder/mix.wav"))));
    EXPECT_EQ(recorder->state(), ChannelRecorder::Idle);
    EXPECT_TRUE(log.contains("Couldn't open outputfile !"));
}

// A drive that stands still while the audio keeps coming: the ring overruns after four seconds,
// later periods are refused and the writer reports code 0 once it gets going again.
class SlowDriveRecorder : public ChannelRecorder
{
public:
    void release()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

protected:
    bool writeRingBufferToFile() override
    {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_released; });
        }
        return ChannelRecorder::writeRingBufferToFile();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
};

TEST_F(ChannelRecorderTest, SlowDriveOverrunsTheRingAndReportsCodeZero)
{
    auto slow = vyx::make<SlowDriveRecorder>();
    recorder = slow;
    recorder->reset(&info);
    QObject::connect(recorder.get(), &ChannelRecorder::error, [this](int code) { errors.set(code); });
    ASSERT_TRUE(recorder->startRecording(QFileInfo(file("slow.wav"))));
    const int fourSeconds = 4 * 44100 / kPeriod;
    feed(fourSeconds + 10);
    EXPECT_TRUE(recorder->overrun());
    const uint64_t accepted = recorder->framesRecorded();
    EXPECT_LT(accepted, static_cast<uint64_t>(fourSeconds + 10) * kPeriod);
    feed(5);
    EXPECT_EQ(recorder->framesRecorded(), accepted) << "no period is accepted after an overrun";
    slow->release();
    EXPECT_EQ(errors.waitFor(), 0);
    recorder->stopRecording();
    readWav(file("slow.wav")).expectValid("slow.wav");

    // The next recording starts clean.
    ASSERT_TRUE(recorder->startRecording(QFileInfo(file("again.wav"))));
    EXPECT_FALSE(recorder->overrun());
    recorder->stopRecording();
}

// Three periods fit a file; the fourth continues in the next part. Each split searches from
// part 2 again and skips names that exist.
TEST_F(ChannelRecorderTest, SizeLimitContinuesInPartFiles)
{
    QFile existing(file("mix.part2.wav"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    recorder->setFileSizeLimit(44 + 4 * kPeriod * 6);
    ASSERT_TRUE(recorder->startRecording(QFileInfo(file("mix.wav"))));
    feed(8);
    const float seconds = recorder->secondsRecorded();
    recorder->stopRecording();

    std::vector<WavFile> files;
    for (const char* name : { "mix.wav", "mix.part3.wav", "mix.part4.wav" }) {
        files.push_back(readWav(file(name)));
        files.back().expectValid(name);
    }
    EXPECT_EQ(files[0].frames(), 3 * kPeriod);
    EXPECT_EQ(files[1].frames(), 3 * kPeriod);
    EXPECT_EQ(files[2].frames(), 2 * kPeriod);
    EXPECT_EQ(splits, QStringList({ "mix.part3.wav", "mix.part4.wav" }));
    QFile kept(file("mix.part2.wav"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "keep");
    expectRamp(files, 0);
    EXPECT_EQ(seconds, static_cast<float>(8.0 * kPeriod / 44100.0));
}

// The rest of the recording goes into the next part at the new rate, so it plays at the right
// speed, and the recorded time counts each stretch at its own rate.
TEST_F(ChannelRecorderTest, RateChangeContinuesInTheNextPartAtTheNewRate)
{
    ASSERT_TRUE(recorder->startRecording(QFileInfo(file("mix.wav"))));
    feed(3);
    info.setSampleRate(48000.0f);
    recorder->reset(&info);
    {
        testsupport::RealtimeCheck check;
        feed(2);
        check.expectNone("rate change on the audio side");
    }
    const float seconds = recorder->secondsRecorded();
    recorder->stopRecording();

    const WavFile first = readWav(file("mix.wav"));
    const WavFile second = readWav(file("mix.part2.wav"));
    first.expectValid("mix.wav");
    second.expectValid("mix.part2.wav");
    EXPECT_EQ(first.rate(), 44100u);
    EXPECT_EQ(first.frames(), 3 * kPeriod);
    EXPECT_EQ(second.rate(), 48000u);
    EXPECT_EQ(second.frames(), 2 * kPeriod);
    EXPECT_EQ(splits, QStringList({ "mix.part2.wav" }));
    expectRamp({ first, second }, 0);
    EXPECT_EQ(seconds, static_cast<float>(3.0 * kPeriod / 44100.0 + 2.0 * kPeriod / 48000.0));
}

TEST_F(ChannelRecorderTest, RateChangeBeforeAnyAudioRestartsTheSameFile)
{
    ASSERT_TRUE(recorder->prepareRecording(QFileInfo(file("mix.wav"))));
    info.setSampleRate(48000.0f);
    recorder->reset(&info);
    recorder->resumeRecording();
    feed(2);
    recorder->stopRecording();
    const WavFile wav = readWav(file("mix.wav"));
    wav.expectValid("mix.wav");
    EXPECT_EQ(wav.rate(), 48000u);
    EXPECT_EQ(wav.frames(), 2 * kPeriod);
    EXPECT_FALSE(QFile::exists(file("mix.part2.wav")));
    EXPECT_TRUE(splits.isEmpty());
}

} // namespace
