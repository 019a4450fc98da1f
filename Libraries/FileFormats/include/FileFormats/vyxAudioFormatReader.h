#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FileFormats/vyxFile.h"

class vyxFormatReader
{
public:
    virtual ~vyxFormatReader() = default;
};

// What every consumer of decoded audio reads through: 32-bit float samples at the file's own
// rate and channel count, by frame number. Not safe for concurrent use: a parallel consumer takes
// a clone. Counts of samples are interleaved (multiples of the channel count).
class vyxAudioFormatReader : public vyxFormatReader
{
public:
    ~vyxAudioFormatReader() override = default;

    virtual bool initialize() = 0;
    // A new reader of the same class on an independent clone of the file, unpositioned.
    virtual std::unique_ptr<vyxAudioFormatReader> clone() const = 0;
    virtual void close() = 0;
    virtual unsigned numChannels() const = 0;
    virtual unsigned sampleRate() const = 0;
    virtual unsigned averageBytesPerSecond() const { return 0; }
    virtual unsigned blockAlign() const { return 0; }
    virtual unsigned blockSizeInSamples() const { return 0; }
    virtual unsigned bitsPerSample() const { return 0; }
    // Frames between this reader's numbering and the named program's numbering of the same file.
    virtual int getSampleOffsetToSerato() const { return 0; }
    virtual int getSampleOffsetToRekordbox() const { return 0; }
    virtual int getSampleOffsetToTraktor() const { return 0; }
    virtual unsigned numberOfStreams() const { return static_cast<unsigned>(m_numberOfStreams); }
    virtual void setStreamIndex(unsigned) { }
    virtual int64_t numFrames() const = 0;
    virtual int64_t numSamples() const { return numFrames() * numChannels(); }
    // Interleaved samples from an interleaved sample position; returns the samples written
    // (a multiple of the channel count; fewer at the end; 0 on failure).
    virtual uint32_t getSamples(float* buffer, int64_t samplePosition, uint32_t sampleCount) = 0;
    // Planar output into `outputChannels` buffers (0: the file's count); extra channels are zeros.
    virtual uint32_t getFrames(float** channels, int64_t framePosition, uint32_t frameCount, unsigned outputChannels);
    virtual uint32_t getFramesAsStereo(float* left, float* right, int64_t framePosition, uint32_t frameCount);
    virtual uint32_t getFramesAsMono(float* buffer, int64_t framePosition, uint32_t frameCount);
    virtual int64_t startPosition() const { return 0; }

    bool isValid() const { return m_valid; }

protected:
    bool m_valid = false;
    std::vector<float> m_scratch;
    int m_numberOfStreams = 1;
};

// The registry's reader factory: a reader that did not open its file is never handed out.
namespace AudioReaderFactory {
template<class Reader> std::unique_ptr<vyxAudioFormatReader> create(vyx::refptr<vyxFile> file)
{
    std::unique_ptr<Reader> reader(new Reader(std::move(file)));
    if (!reader->isValid()) {
        return nullptr;
    }
    return reader;
}
} // namespace AudioReaderFactory
