#pragma once

#include <vorbis/vorbisfile.h>

#include <memory>

#include "FileFormats/vyxAudioFormatReader.h"
#include "FileFormats/vyxFileLock.h"

// Seekable single-link Ogg Vorbis through libvorbisfile over the in-house file object.
class oggFileReader : public vyxAudioFormatReader
{
public:
    explicit oggFileReader(vyx::refptr<vyxFile> file);
    ~oggFileReader() override;

    bool initialize() override;
    std::unique_ptr<vyxAudioFormatReader> clone() const override;
    void close() override;
    unsigned numChannels() const override;
    unsigned sampleRate() const override;
    unsigned averageBytesPerSecond() const override;
    unsigned bitsPerSample() const override { return 32; }
    int64_t numFrames() const override;
    uint32_t getSamples(float* buffer, int64_t samplePosition, uint32_t sampleCount) override;

    bool open();

private:
    static size_t _oggReadFunc(void* buffer, size_t size, size_t count, void* source);
    static int _oggSeekFunc(void* source, ogg_int64_t offset, int whence);
    static long _oggTellFunc(void* source);

    vyx::refptr<vyxFile> m_file;
    std::unique_ptr<vyxFileLocker> m_fileLocker;
    OggVorbis_File m_vorbis {};
    bool m_opened = false;
};
