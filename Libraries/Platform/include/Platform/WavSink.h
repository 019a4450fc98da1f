#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform::audio {

// Writes planar float periods as an interleaved 32-bit IEEE float WAV file (format 3), the
// simulated host's record of what the program played. Not for a real-time thread.
class WavSink
{
public:
    WavSink(const std::string& path, unsigned channels, unsigned rate);
    ~WavSink();
    WavSink(const WavSink&) = delete;
    WavSink& operator=(const WavSink&) = delete;

    bool isOpen() const { return m_file != nullptr; }
    // Channels without a buffer are written as silence.
    bool write(float* const* channels, unsigned frames);
    // Patches the RIFF and data sizes and closes; false when any write failed.
    bool close();
    uint64_t framesWritten() const { return m_frames; }

private:
    std::FILE* m_file = nullptr;
    unsigned m_channels;
    unsigned m_rate;
    uint64_t m_frames = 0;
    bool m_failed = false;
    std::vector<float> m_interleaved;
};

// Reads back a file WavSink wrote (tests and golden comparisons). Empty on any mismatch.
std::vector<std::vector<float>> readFloatWav(const std::string& path, unsigned* rate = nullptr);

} // namespace platform::audio
