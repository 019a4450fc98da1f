#pragma once

#include <cstdint>

// The decoder a streaming buffer fills its blocks from. Called from the buffer's two decoding
// threads at once; never from an audio thread.
class AudioSource
{
public:
    virtual ~AudioSource() = default;

    // Planar frames [start, start + count) into destination[0..numChannels); returns the frames
    // written (fewer at the end of the file or on a decoder error).
    virtual unsigned read(float** destination, unsigned numChannels, int64_t start, unsigned count) = 0;
    virtual int64_t numFrames() = 0;
    // Only while no thread decodes from the source.
    virtual void close() = 0;
    // The frame at which the file's audio begins; positions of the readers count from frame 0.
    virtual int64_t startFrame() const = 0;
};
