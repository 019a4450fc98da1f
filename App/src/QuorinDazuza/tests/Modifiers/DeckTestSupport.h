#pragma once

// An in-memory sample source whose blocks can be "not decoded yet", and a driver that does per
// period, at load, unload and idle what the deck does with its stack and reader.

#include "Modifiers/BeatAudioReader.h"
#include "Modifiers/DirectionTranslator.h"
#include "Modifiers/PositionModifierStack.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace decktest {

constexpr int64_t kBlockFrames = 44100;

class MemoryProvider : public BeatAudioReaderSampleProvider, public ElastiqueSampleProvider
{
public:
    // Stereo frames, interleaved.
    MemoryProvider(std::vector<float> frames, double rate)
        : m_frames(std::move(frames))
        , m_rate(rate)
    {
        m_blocks = std::vector<std::atomic<bool>>(static_cast<std::size_t>(frameCount() / kBlockFrames + 1));
        setAllDecoded(true);
    }

    int64_t frameCount() const { return static_cast<int64_t>(m_frames.size() / 2); }
    void setAllDecoded(bool decoded)
    {
        for (auto& b : m_blocks)
            b.store(decoded);
    }
    void setDecoded(int64_t frame, bool decoded)
    {
        m_blocks[static_cast<std::size_t>(frame / kBlockFrames)].store(decoded);
    }
    int requests() const { return m_requests.load(); }
    int specialBuffers() const { return m_specialBuffers.load(); }
    int lastSpecialPurpose() const { return m_lastPurpose.load(); }
    int64_t lastSpecialFrame() const { return m_lastSpecialFrame.load(); }

    // BeatAudioReaderSampleProvider
    void readOneSample(double& position, unsigned channels, float* out) override
    {
        readInterpolatedSample(position, channels, out);
    }
    double lengthInSamples() const override { return static_cast<double>(frameCount()); }
    double sampleRate() const override { return m_rate; }
    void createSpecialBufferAt(int64_t frame, int purpose) override
    {
        m_lastSpecialFrame.store(frame);
        m_lastPurpose.store(purpose);
        ++m_specialBuffers;
        if (inRange(frame) && !decoded(frame))
            ++m_requests;
    }
    bool isMarkerReadyAndRequestIfNeeded(int64_t frame, int purpose) override
    {
        if (!inRange(frame))
            return true;
        if (!decoded(frame)) {
            createSpecialBufferAt(frame, purpose);
            return false;
        }
        return true;
    }
    bool isPositionStreamed(int64_t frame) override
    {
        if (!inRange(frame))
            return false;
        if (!decoded(frame)) {
            ++m_requests;
            return false;
        }
        return true;
    }
    void setDirection(vyxDj::PlayDirection direction, double position) override
    {
        m_translator.setDirection(direction, position);
    }
    ElastiqueSampleProvider* elastiqueSampleProvider() override { return this; }

    // ElastiqueSampleProvider
    unsigned numChannels() const override { return 2; }
    void readSamples(float** out, unsigned channels, int64_t start, int frames) override
    {
        for (int i = 0; i < frames; ++i) {
            float frame[2];
            readSample(start + i, 2, frame);
            for (unsigned c = 0; c < channels && c < 2; ++c)
                out[c][i] = frame[c];
        }
    }
    void readSample(int64_t position, unsigned channels, float* out) override
    {
        const double file = m_translator.fromVirtualPosition(static_cast<double>(position));
        frameAt(static_cast<int64_t>(std::floor(file)), out);
        for (unsigned c = 2; c < channels; ++c)
            out[c] = 0.0f;
    }
    void readInterpolatedSample(double position, unsigned channels, float* out) override
    {
        const double file = m_translator.fromVirtualPosition(position);
        if (!(std::fabs(file) < 1e15)) {
            for (unsigned c = 0; c < channels; ++c)
                out[c] = 0.0f;
            return;
        }
        const double whole = std::floor(file);
        const int64_t i = static_cast<int64_t>(whole);
        const double t = file - whole;
        if (t == 0.0) {
            frameAt(i, out);
        } else {
            float p[4][2];
            for (int k = 0; k < 4; ++k)
                frameAt(i - 1 + k, p[k]);
            // Lagrange cubic through the frames at i-1, i, i+1, i+2.
            const double w0 = -t * (t - 1) * (t - 2) / 6.0;
            const double w1 = (t + 1) * (t - 1) * (t - 2) / 2.0;
            const double w2 = -(t + 1) * t * (t - 2) / 2.0;
            const double w3 = (t + 1) * t * (t - 1) / 6.0;
            for (int c = 0; c < 2; ++c)
                out[c] = static_cast<float>(w0 * p[0][c] + w1 * p[1][c] + w2 * p[2][c] + w3 * p[3][c]);
        }
        for (unsigned c = 2; c < channels; ++c)
            out[c] = 0.0f;
    }
    DirectionTranslator& directionTranslator() override { return m_translator; }

private:
    bool inRange(int64_t frame) const { return frame >= 0 && frame < frameCount(); }
    bool decoded(int64_t frame) const { return m_blocks[static_cast<std::size_t>(frame / kBlockFrames)].load(); }
    void frameAt(int64_t frame, float* out)
    {
        if (!inRange(frame) || !decoded(frame)) {
            if (inRange(frame))
                ++m_requests;
            out[0] = out[1] = 0.0f;
            return;
        }
        out[0] = m_frames[static_cast<std::size_t>(frame * 2)];
        out[1] = m_frames[static_cast<std::size_t>(frame * 2 + 1)];
    }

    std::vector<float> m_frames;
    double m_rate;
    std::vector<std::atomic<bool>> m_blocks;
    std::atomic<int> m_requests { 0 };
    std::atomic<int> m_specialBuffers { 0 };
    std::atomic<int> m_lastPurpose { -1 };
    std::atomic<int64_t> m_lastSpecialFrame { -1 };
    DirectionTranslator m_translator;
};

inline std::vector<float> sine(double frequency, double rate, double seconds, float amplitude = 0.5f)
{
    const auto n = static_cast<std::size_t>(rate * seconds);
    std::vector<float> frames(n * 2);
    for (std::size_t i = 0; i < n; ++i)
        frames[2 * i] = frames[2 * i + 1]
            = amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate));
    return frames;
}

// A grid of constant tempo starting at frame 0.
inline vyx::refptr<BeatGrid> constantGrid(double bpm, double rate, double lengthInFrames)
{
    const double framesPerBeat = 60.0 / bpm * rate;
    const auto beats = static_cast<uint32_t>(std::ceil(lengthInFrames / framesPerBeat)) + 1;
    return vyx::refptr<BeatGrid>(new BeatGrid(
        rate, lengthInFrames, { BeatAnchor(0.0, beats, 0), BeatAnchor(beats * framesPerBeat, 0, beats) }, 0.0));
}

// Does what the deck does with its stack and reader: load and unload through queued events whose
// audio handlers swap the reader, one period of frames, and the idle step.
class DeckDriver
{
public:
    class LoadEvent : public Event
    {
    public:
        std::shared_ptr<BeatAudioReaderBase> reader;
        vyx::refptr<BeatGrid> grid;
        StackEvents::Start released; // what the stack handed back, freed here on the idle side
    };
    class UnloadEvent : public Event
    {
    public:
        std::shared_ptr<BeatAudioReaderBase> reader;
        vyx::refptr<BeatGrid> grid;
    };

    explicit DeckDriver(double rate = 44100.0, bool advancedSlip = false, double rollQuantize = 2.0)
        : stack(new PositionModifierStack(0, 2, advancedSlip, rollQuantize))
    {
        stack->setSampleRate(rate);
        stack->setBeatAudioReader(m_reader);
        stack->eventManager().registerListener(this, &DeckDriver::onLoad, false);
        stack->eventManager().registerListener(this, &DeckDriver::onUnload, false);
    }
    ~DeckDriver()
    {
        stack->eventManager().unregisterListener(this, &DeckDriver::onLoad, false);
        stack->eventManager().unregisterListener(this, &DeckDriver::onUnload, false);
    }

    // Off the audio thread: makes the reader, then hands it over with the next period.
    std::shared_ptr<BeatAudioReader> load(MemoryProvider& provider, vyx::refptr<BeatGrid> grid, bool stretch = false)
    {
        auto reader = std::make_shared<BeatAudioReader>(&provider, stretch, 0, grid);
        double rate = stack->sampleRate();
        reader->setSystemSampleRate(rate);
        auto* event = new LoadEvent;
        event->reader = reader;
        event->grid = grid;
        stack->eventManager().scheduleEventForAudio(event);
        return reader;
    }
    void unload() { stack->eventManager().scheduleEventForAudio(new UnloadEvent); }
    void post(Event* event) { stack->eventManager().scheduleEventForAudio(event); }

    // Audio thread: one period; `out` receives interleaved stereo frames when given.
    void period(std::size_t frames, float* out = nullptr)
    {
        stack->eventManager().processAudioEvents();
        stack->preAudioUpdate();
        stack->calculateBeatBoundaries();
        for (std::size_t i = 0; i < frames; ++i) {
            double beat = stack->processStackReturnBeat();
            float frame[2] = { 0.0f, 0.0f };
            m_reader->audio(beat, 2, frame);
            if (out) {
                out[2 * i] = frame[0];
                out[2 * i + 1] = frame[1];
            }
        }
    }
    void idle()
    {
        stack->eventManager().idle();
        stack->idle();
    }
    const std::shared_ptr<BeatAudioReaderBase>& reader() const { return m_reader; }

    vyx::refptr<PositionModifierStack> stack;

private:
    void onLoad(LoadEvent* event)
    {
        std::swap(m_reader, event->reader);
        StackEvents::Start& start = event->released;
        start.beatGrid = event->grid;
        start.reader = m_reader;
        stack->eventManager().executeEventInAudio(&start);
    }
    void onUnload(UnloadEvent* event)
    {
        StackEvents::Stop stop;
        stack->eventManager().executeEventInAudio(&stop);
        event->reader = m_reader;
        m_reader = DummyBeatAudioReader::instance();
        event->grid = stack->exchangeBeatGrid({});
        stack->setBeatAudioReader(m_reader);
    }

    std::shared_ptr<BeatAudioReaderBase> m_reader = DummyBeatAudioReader::instance();
};

// Ten seconds of a 0.5 constant at 44.1 kHz on a 120 BPM grid (20 beats), unmuted once loaded.
struct ConstantTrackDeck
{
    MemoryProvider provider { std::vector<float>(44100 * 10 * 2, 0.5f), 44100.0 };
    DeckDriver deck;
    std::shared_ptr<BeatAudioReader> reader;

    void loadTrack()
    {
        reader = deck.load(provider, constantGrid(120, 44100, 441000));
        reader->setMuted(false);
        deck.period(0);
        deck.idle();
    }
    PositionModifierStack& stack() { return *deck.stack; }
};

} // namespace decktest
