#pragma once

#include "Deck/AudioSource.h"

#include "FileFormats/vyxAudioFormatReader.h"

#include <map>
#include <memory>
#include <mutex>
#include <pthread.h>

// A file's reader shared by several decoding threads: a reader is not safe for concurrent use, so
// every calling thread decodes through a clone of its own, made on its first read and kept until
// the source goes. The reader handed in is never decoded from.
class CompressedAudioSource final : public AudioSource
{
public:
    explicit CompressedAudioSource(std::unique_ptr<vyxAudioFormatReader> reader);
    ~CompressedAudioSource() override;

    // Any thread; the clone map is locked only for the lookup, never while decoding.
    unsigned read(float** destination, unsigned numChannels, int64_t start, unsigned count) override;
    int64_t numFrames() override;
    void close() override;
    int64_t startFrame() const override;

private:
    std::unique_ptr<vyxAudioFormatReader> m_reader;
    // An empty entry records a thread whose clone could not be made: it is not asked again.
    std::map<pthread_t, std::unique_ptr<vyxAudioFormatReader>> m_clones;
    std::mutex m_clonesMutex;
};
