#include "QuorinDazuza/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

void putLe32(char* out, uint32_t value)
{
    out[0] = static_cast<char>(value & 0xFF);
    out[1] = static_cast<char>((value >> 8) & 0xFF);
    out[2] = static_cast<char>((value >> 16) & 0xFF);
    out[3] = static_cast<char>((value >> 24) & 0xFF);
}

// The small 2-byte fields are written as their low byte and a zero byte.
void putSmall16(char* out, int value)
{
    out[0] = static_cast<char>(value & 0xFF);
    out[1] = 0;
}

// Frames interleaved per block: 1024 samples of scratch at most.
constexpr int kInterleaveSamples = 1024;

} // namespace

WavWriter::WavWriter(std::basic_ofstream<char>* stream, int sampleRate, int bitsPerSample, int channels)
    : m_stream(stream)
{
    char header[36];
    std::copy_n("RIFF", 4, header);
    std::copy_n("____", 4, header + 4);
    std::copy_n("WAVE", 4, header + 8);
    std::copy_n("fmt ", 4, header + 12);
    putLe32(header + 16, 16);
    putSmall16(header + 20, bitsPerSample == 32 ? 3 : 1);
    putSmall16(header + 22, channels);
    putLe32(header + 24, static_cast<uint32_t>(sampleRate));
    putLe32(header + 28, static_cast<uint32_t>(static_cast<int64_t>(sampleRate) * bitsPerSample * channels / 8));
    putSmall16(header + 32, channels * bitsPerSample / 8);
    putSmall16(header + 34, bitsPerSample);
    if (m_stream) {
        m_stream->write(header, sizeof header);
    }
}

WavWriter::~WavWriter()
{
    if (!isOpen()) {
        return;
    }
    const std::streamoff end = m_stream->tellp();
    if (end < 8) {
        return;
    }
    char size[4];
    putLe32(size, static_cast<uint32_t>(end - 8));
    m_stream->seekp(4);
    m_stream->write(size, 4);
    m_stream->seekp(end);
}

bool WavWriter::startDataSegment()
{
    if (m_dataStarted) {
        return false;
    }
    m_dataSize = 0;
    m_dataStarted = true;
    m_dataHeaderPosition = isOpen() ? static_cast<int32_t>(m_stream->tellp()) : -1;
    if (m_stream) {
        char header[8];
        std::copy_n("data", 4, header);
        putLe32(header + 4, 0xFFFFFFFFu);
        m_stream->write(header, sizeof header);
    }
    return true;
}

bool WavWriter::updateDataSegment()
{
    if (!m_dataStarted || !isOpen()) {
        return false;
    }
    const std::streamoff here = m_stream->tellp();
    if (here < 0) {
        return false;
    }
    m_stream->seekp(m_dataHeaderPosition);
    if (m_stream->tellp() != static_cast<std::streamoff>(m_dataHeaderPosition)) {
        return false;
    }
    char header[8];
    std::copy_n("data", 4, header);
    putLe32(header + 4, m_dataSize);
    m_stream->write(header, sizeof header);
    if (!m_stream->good()) {
        return false;
    }
    m_stream->seekp(here);
    return m_stream->tellp() == here;
}

bool WavWriter::writeChunkHeader(uint32_t size)
{
    if (!m_stream) {
        return false;
    }
    char header[8];
    std::copy_n("data", 4, header);
    putLe32(header + 4, size);
    m_stream->write(header, sizeof header);
    return m_stream->good();
}

bool WavWriter::convertAndWrite(const float* samples, int count)
{
    std::vector<unsigned char> bytes(static_cast<size_t>(count) * 3);
    VectorUtils::floatToInt24Dither(bytes.data(), samples, count);
    if (!isOpen()) {
        return false;
    }
    m_stream->write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!m_stream->good()) {
        return false;
    }
    if ((count & 1) != 0 && !m_dataStarted) {
        m_stream->put(0);
        if (!m_stream->good()) {
            return false;
        }
        m_dataSize += 1;
    }
    m_dataSize += static_cast<uint32_t>(count) * 3;
    return true;
}

bool WavWriter::writeAndConvertToInterleaved24bitData(const float* samples, int count, int channels)
{
    if (!isOpen() || count < 0 || channels <= 0) {
        return false;
    }
    const std::streamoff position = m_stream->tellp();
    if (position < 0) {
        return false;
    }
    if (static_cast<uint64_t>(position) + 3 * static_cast<uint64_t>(count) >= m_sizeLimit) {
        return false;
    }
    if (count % channels != 0) {
        return false;
    }
    if (channels <= 1) {
        if (!m_dataStarted && !writeChunkHeader(static_cast<uint32_t>(count) * 3)) {
            return false;
        }
        return convertAndWrite(samples, count);
    }
    const int frames = count / channels;
    const int blockFrames = std::max(1, kInterleaveSamples / channels);
    std::vector<float> interleaved(static_cast<size_t>(blockFrames) * channels);
    for (int first = 0; first < frames; first += blockFrames) {
        const int n = std::min(blockFrames, frames - first);
        for (int f = 0; f < n; ++f) {
            for (int c = 0; c < channels; ++c) {
                interleaved[static_cast<size_t>(f) * channels + c]
                    = samples[static_cast<size_t>(c) * frames + first + f];
            }
        }
        if (!m_dataStarted && !writeChunkHeader(static_cast<uint32_t>(channels * n * 3))) {
            return false;
        }
        if (!convertAndWrite(interleaved.data(), n * channels)) {
            return false;
        }
    }
    return true;
}

bool WavWriter::write24bitData(const float* samples, int count)
{
    if (count < 0) {
        return false;
    }
    if (!m_dataStarted && !writeChunkHeader(static_cast<uint32_t>(count) * 3)) {
        return false;
    }
    return convertAndWrite(samples, count);
}

bool WavWriter::write24bitData(const char* samples, int count)
{
    if (count < 0) {
        return false;
    }
    if (!m_dataStarted && !writeChunkHeader(static_cast<uint32_t>(count) * 3)) {
        return false;
    }
    if (!isOpen()) {
        return false;
    }
    const std::streamsize length = static_cast<std::streamsize>(count) * 3;
    m_stream->write(samples, length);
    if (!m_dataStarted && (length & 1) != 0) {
        m_stream->put(0);
    }
    if (m_stream->good()) {
        m_dataSize += static_cast<uint32_t>(length);
    }
    return m_stream->good();
}

namespace VectorUtils {

float unipolarRandom()
{
    return static_cast<float>(std::rand()) * 4.656612873077393e-10f; // 2^-31
}

void floatToInt24Dither(unsigned char* out, const float* in, int count)
{
    float previous = 0.0f;
    for (int i = 0; i < count; ++i) {
        const float r = unipolarRandom();
        const float v = in[i] * 8388608.0f + r - previous;
        previous = r;
        int32_t t;
        if (v >= 0.0f || std::isnan(v)) {
            // Compared before the conversion: a float beyond the int range has no defined cast.
            t = std::isnan(v) ? 0 : (v >= 8388608.0f ? 8388607 : static_cast<int32_t>(v));
        } else {
            t = v <= -8388609.0f ? -8388608 : std::max<int32_t>(static_cast<int32_t>(v) - 1, -8388608);
        }
        const uint32_t bits = static_cast<uint32_t>(t);
        out[3 * i] = static_cast<unsigned char>(bits & 0xFF);
        out[3 * i + 1] = static_cast<unsigned char>((bits >> 8) & 0xFF);
        out[3 * i + 2] = static_cast<unsigned char>((bits >> 16) & 0xFF);
    }
}

} // namespace VectorUtils

namespace ByteSwap {

void swap(void* data, long length)
{
    if (length < 2) {
        return;
    }
    auto* bytes = static_cast<unsigned char*>(data);
    std::reverse(bytes, bytes + length);
}

} // namespace ByteSwap
