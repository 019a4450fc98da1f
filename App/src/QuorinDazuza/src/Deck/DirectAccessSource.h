#pragma once

#include "Deck/AudioStreamingBuffer.h"
#include "Modifiers/DirectionTranslator.h"
#include "Modifiers/SampleProviders.h"

#include "FileFormats/vyxAudioFormatReader.h"

#include <atomic>
#include <memory>

// The decoded audio a deck or player reads its track from: random access by frame, interpolated
// reads, and mirrored positions for backward playback. Decoding happens on the streaming buffer's
// threads, never on the reader's: a frame not decoded yet reads as silence.
//
// Threads: the reads, the marker operations and setDirection on the player's audio thread;
// setReader on the loading thread (it may wait for a running decoding pass, while the audio
// thread reads silence).
class DirectAccessSource final : public ElastiqueSampleProvider, public BeatAudioReaderSampleProvider
{
public:
    static constexpr int kBlockFrames = 44100;

    DirectAccessSource(std::unique_ptr<vyxAudioFormatReader> reader, uint8_t streamingBlockCount, uint8_t specialBufferCount);
    ~DirectAccessSource() override;

    // Loading thread. Installs a file (or none); direction back to forward.
    void setReader(std::unique_ptr<vyxAudioFormatReader> reader);

    // ElastiqueSampleProvider
    void readSamples(float** channels, unsigned numChannels, int64_t start, int count) override;
    void readSample(int64_t position, unsigned numChannels, float* out) override;
    void readInterpolatedSample(double position, unsigned numChannels, float* out) override;
    double sampleRate() const override { return m_sampleRate.load(std::memory_order_relaxed); }
    unsigned numChannels() const override { return 2; }
    DirectionTranslator& directionTranslator() override { return m_translator; }
    void setDirection(vyxDj::PlayDirection direction, double position) override;

    int32_t sampleCount() const { return static_cast<int32_t>(m_length.load(std::memory_order_relaxed)); }
    bool hasAudio() const { return m_length.load(std::memory_order_relaxed) != 0; }
    void requestBufferAt(double position);

    // BeatAudioReaderSampleProvider; positions here are not mirrored.
    void createSpecialBufferAt(int64_t position, int purpose) override;
    bool isMarkerReadyAndRequestIfNeeded(int64_t position, int purpose) override;
    bool isPositionStreamed(int64_t position) override;
    void readOneSample(double& position, unsigned numChannels, float* out) override;
    double lengthInSamples() const override { return static_cast<double>(sampleCount()); }
    ElastiqueSampleProvider* elastiqueSampleProvider() override { return this; }

    bool isReverse() const { return m_reverse; }
    AudioStreamingBuffer<kBlockFrames>& streamingBuffer() { return *m_streamingBuffer; }

private:
    // The relative frame of an untranslated position, or -1 when it lies before the start or
    // outside what a 32-bit frame index reaches (NaN included).
    int64_t relativeFrame(double position) const;
    void silence(unsigned numChannels, float* out) const;

    DirectionTranslator m_translator;
    std::unique_ptr<AudioStreamingBuffer<kBlockFrames>> m_streamingBuffer;
    std::atomic<double> m_sampleRate { 44100.0 };
    std::atomic<int64_t> m_length { 0 };
    bool m_reverse = false;
    float m_frameScratch[2] = {};
};
