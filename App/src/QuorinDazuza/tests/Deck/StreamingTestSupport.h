#pragma once

// Readers for the streaming tests: a stereo ramp whose every frame holds distinct values, with
// a log of clones, a switch that refuses clones and a gate that holds decoding threads inside a
// read.

#include "FileFormats/vyxAudioFormatReader.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace streamtest {

inline float rampValue(int64_t frame, int channel)
{
    return static_cast<float>(((frame * 7 + channel * 1000) % 32768) - 16384) / 32768.0f;
}

struct ReaderLog
{
    std::atomic<int> clones { 0 };
    std::atomic<int> reads { 0 };
    std::atomic<bool> refuseClones { false };
    std::mutex mutex;
    std::vector<std::string> events;
    // While closed, reads wait inside the reader.
    bool gateOpen = true;
    int waiting = 0;
    std::condition_variable gate;

    void note(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(event);
    }
    void closeGate()
    {
        std::lock_guard<std::mutex> lock(mutex);
        gateOpen = false;
    }
    void openGate()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            gateOpen = true;
        }
        gate.notify_all();
    }
    bool waitUntilSomeoneWaits(int milliseconds = 10000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return gate.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return waiting > 0; });
    }
};

class RampReader : public vyxAudioFormatReader
{
public:
    RampReader(int64_t frames, std::shared_ptr<ReaderLog> log, std::string name = "reader", int64_t start = 0,
        unsigned rate = 44100)
        : m_frames(frames)
        , m_start(start)
        , m_rate(rate)
        , m_log(std::move(log))
        , m_name(std::move(name))
    {
        m_valid = true;
    }
    ~RampReader() override { m_log->note("destroyed " + m_name); }

    bool initialize() override { return true; }
    std::unique_ptr<vyxAudioFormatReader> clone() const override
    {
        if (m_log->refuseClones.load()) {
            return nullptr;
        }
        const int n = ++m_log->clones;
        return std::unique_ptr<vyxAudioFormatReader>(
            new RampReader(m_frames, m_log, "clone" + std::to_string(n), m_start, m_rate));
    }
    void close() override { m_log->note("closed " + m_name); }
    unsigned numChannels() const override { return 2; }
    unsigned sampleRate() const override { return m_rate; }
    int64_t numFrames() const override { return m_frames; }
    int64_t startPosition() const override { return m_start; }
    uint32_t getSamples(float* buffer, int64_t samplePosition, uint32_t sampleCount) override
    {
        {
            std::unique_lock<std::mutex> lock(m_log->mutex);
            if (!m_log->gateOpen) {
                ++m_log->waiting;
                m_log->gate.notify_all();
                m_log->gate.wait(lock, [this] { return m_log->gateOpen; });
                --m_log->waiting;
            }
        }
        ++m_log->reads;
        // The file holds m_start frames of lead-in before frame 0 of the audio, then m_frames.
        const int64_t end = m_start + m_frames;
        uint32_t written = 0;
        for (int64_t frame = samplePosition / 2; written + 2 <= sampleCount && frame < end; ++frame) {
            buffer[written++] = rampValue(frame, 0);
            buffer[written++] = rampValue(frame, 1);
        }
        return written;
    }

private:
    int64_t m_frames;
    int64_t m_start;
    unsigned m_rate;
    std::shared_ptr<ReaderLog> m_log;
    std::string m_name;
};

template<class Predicate> bool waitFor(Predicate predicate, int milliseconds = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

#ifdef VANTOR_TEST_MEDIA_DIR
// A file that Libraries/FileFormats/tests/data/make_media.sh made.
inline QString mediaPath(const char* name)
{
    return QStringLiteral(VANTOR_TEST_MEDIA_DIR "/") + QString::fromLatin1(name);
}
#endif

} // namespace streamtest
