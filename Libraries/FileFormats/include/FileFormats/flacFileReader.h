#pragma once

#include <FLAC/stream_decoder.h>

#include <memory>
#include <vector>

#include "FileFormats/vyxAudioFormatReader.h"
#include "FileFormats/vyxFileLock.h"

// The last decoded FLAC block as interleaved floats.
class flacBuffer
{
public:
    explicit flacBuffer(size_t capacity)
        : m_samples(capacity, 0.0f)
    { }

    bool filled() const { return m_count > 0; }
    void clear()
    {
        m_count = 0;
        m_first = 0;
    }
    bool containsSample(int64_t index) const { return index >= m_first && index < m_first + int64_t(m_count); }
    int64_t endSample() const { return m_first + int64_t(m_count); }
    int64_t firstSample() const { return m_first; }
    // Copies from stream index `from` at most `count` samples to `out + offset`; returns how many.
    size_t read(float* out, size_t offset, int64_t from, size_t count) const;
    void write(const FLAC__Frame* frame, const FLAC__int32* const buffer[]);
    void resizeBuffer(size_t size);
    void calculateConversionMultiplier(unsigned bitsPerSample);
    float conversionMultiplier() const { return m_multiplier; }

private:
    std::vector<float> m_samples;
    size_t m_count = 0;
    int64_t m_first = 0;
    float m_multiplier = 1.0f;
};

// FLAC and Ogg FLAC (".oga") through libFLAC's stream decoder over the in-house file object.
class flacFileReader : public vyxAudioFormatReader
{
public:
    explicit flacFileReader(vyx::refptr<vyxFile> file);
    ~flacFileReader() override;

    bool initialize() override;
    std::unique_ptr<vyxAudioFormatReader> clone() const override;
    void close() override;
    unsigned numChannels() const override { return m_channels; }
    unsigned sampleRate() const override { return m_sampleRate; }
    unsigned blockSizeInSamples() const override { return m_minBlockSize * m_channels; }
    unsigned bitsPerSample() const override { return 32; }
    int64_t numFrames() const override { return int64_t(m_totalSamples); }
    uint32_t getSamples(float* buffer, int64_t samplePosition, uint32_t sampleCount) override;

    bool open();
    bool seek(int64_t frame);
    bool tryHealingSeek(int64_t frame);

private:
    static FLAC__StreamDecoderReadStatus _flacRead(
        const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client);
    static FLAC__StreamDecoderSeekStatus _flacSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client);
    static FLAC__StreamDecoderTellStatus _flacTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client);
    static FLAC__StreamDecoderLengthStatus _flacLength(const FLAC__StreamDecoder*, FLAC__uint64* length, void* client);
    static FLAC__bool _flacEof(const FLAC__StreamDecoder*, void* client);
    static FLAC__StreamDecoderWriteStatus _flacOnData(
        const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const buffer[], void* client);
    static void _flacOnMetaData(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client);
    static void _flacOnError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client);

    void onDataReceived(const FLAC__Frame* frame, const FLAC__int32* const buffer[]);
    bool seekProcedure(int64_t frame);

    vyx::refptr<vyxFile> m_file;
    std::unique_ptr<class vyxFileLocker> m_fileLocker;
    FLAC__StreamDecoder* m_decoder = nullptr;
    unsigned m_minBlockSize = 0;
    unsigned m_maxBlockSize = 0;
    unsigned m_minFrameSize = 0;
    unsigned m_maxFrameSize = 0;
    unsigned m_sampleRate = 0;
    unsigned m_channels = 0;
    unsigned m_bitsPerSample = 0;
    FLAC__uint64 m_totalSamples = 0;
    FLAC__byte m_md5[16] = {};
    bool m_streamInfoReceived = false;
    flacBuffer m_buffer;
};
