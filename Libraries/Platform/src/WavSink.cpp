#include "Platform/WavSink.h"

#include <cstring>

namespace platform::audio {
namespace {

void put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

void put16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

uint32_t get32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t get16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// RIFF header of a float WAV: offset, size, field.
//  0 4 "RIFF"   4 4 file size - 8   8 4 "WAVE"
// 12 4 "fmt "  16 4 16             20 2 3 (IEEE float)   22 2 channels
// 24 4 rate    28 4 bytes/second   32 2 block align      34 2 32 bits
// 36 4 "data"  40 4 data size
constexpr size_t kHeaderSize = 44;

void header(unsigned char* h, unsigned channels, unsigned rate, uint64_t dataBytes)
{
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, static_cast<uint32_t>(36 + dataBytes));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 3);
    put16(h + 22, static_cast<uint16_t>(channels));
    put32(h + 24, rate);
    put32(h + 28, rate * channels * 4);
    put16(h + 32, static_cast<uint16_t>(channels * 4));
    put16(h + 34, 32);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, static_cast<uint32_t>(dataBytes));
}

} // namespace

WavSink::WavSink(const std::string& path, unsigned channels, unsigned rate)
    : m_file(std::fopen(path.c_str(), "wb"))
    , m_channels(channels)
    , m_rate(rate)
{
    if (m_file) {
        unsigned char h[kHeaderSize];
        header(h, m_channels, m_rate, 0);
        m_failed = std::fwrite(h, 1, kHeaderSize, m_file) != kHeaderSize;
    }
}

WavSink::~WavSink()
{
    close();
}

bool WavSink::write(float* const* channels, unsigned frames)
{
    if (!m_file) {
        return false;
    }
    m_interleaved.assign(size_t(frames) * m_channels, 0.0f);
    for (unsigned c = 0; c < m_channels; ++c) {
        if (channels && channels[c]) {
            for (unsigned j = 0; j < frames; ++j) {
                m_interleaved[size_t(j) * m_channels + c] = channels[c][j];
            }
        }
    }
    const size_t count = m_interleaved.size();
    // Little-endian host: the samples' bytes are the file's.
    if (std::fwrite(m_interleaved.data(), sizeof(float), count, m_file) != count) {
        m_failed = true;
    }
    m_frames += frames;
    return !m_failed;
}

bool WavSink::close()
{
    if (!m_file) {
        return !m_failed;
    }
    unsigned char h[kHeaderSize];
    header(h, m_channels, m_rate, m_frames * m_channels * 4);
    if (std::fseek(m_file, 0, SEEK_SET) != 0 || std::fwrite(h, 1, kHeaderSize, m_file) != kHeaderSize) {
        m_failed = true;
    }
    if (std::fclose(m_file) != 0) {
        m_failed = true;
    }
    m_file = nullptr;
    return !m_failed;
}

std::vector<std::vector<float>> readFloatWav(const std::string& path, unsigned* rate)
{
    std::vector<std::vector<float>> result;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return result;
    }
    unsigned char h[kHeaderSize];
    if (std::fread(h, 1, kHeaderSize, file) != kHeaderSize || std::memcmp(h, "RIFF", 4) != 0
        || std::memcmp(h + 8, "WAVEfmt ", 8) != 0 || get16(h + 20) != 3 || get16(h + 34) != 32
        || std::memcmp(h + 36, "data", 4) != 0 || get16(h + 22) == 0) {
        std::fclose(file);
        return result;
    }
    const unsigned channels = get16(h + 22);
    const uint32_t frames = get32(h + 40) / (4 * channels);
    std::vector<float> interleaved(size_t(frames) * channels);
    const size_t read = std::fread(interleaved.data(), sizeof(float), interleaved.size(), file);
    std::fclose(file);
    if (read != interleaved.size()) {
        return result;
    }
    result.assign(channels, std::vector<float>(frames));
    for (uint32_t j = 0; j < frames; ++j) {
        for (unsigned c = 0; c < channels; ++c) {
            result[c][j] = interleaved[size_t(j) * channels + c];
        }
    }
    if (rate) {
        *rate = get32(h + 24);
    }
    return result;
}

} // namespace platform::audio
