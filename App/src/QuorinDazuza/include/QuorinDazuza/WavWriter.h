#pragma once

#include <cstdint>
#include <fstream>

// Writes a RIFF/WAVE file onto a stream its owner opened and keeps open: the 36-byte header at
// construction, one data chunk whose size is corrected later (or, without a started chunk, one
// chunk per write), and float samples converted to 24-bit integers with triangular dither.
//
// Layout (little-endian):
//   0  "RIFF"          4  RIFF size ("____" until the writer is destroyed, then length - 8)
//   8  "WAVE"         12  "fmt "            16  16 (format chunk size)
//  20  format tag: 3 for 32-bit float, else 1 (PCM)   22  channels
//  24  sample rate    28  bytes per second = rate * bits * channels / 8
//  32  block align = channels * bits / 8              34  bits per sample
//  36  "data"         40  data size (0xFFFFFFFF while the chunk is open)   44  samples
// The channel count, block align and bits are written as one byte and a zero byte, so they must
// stay below 256.
//
// Every operation runs on the owner's thread (the recorder's writer thread) and reports failure
// as false, leaving the stream where the failure happened.
class WavWriter
{
public:
    // A file must stay below this size: the RIFF and data sizes are 32-bit, and the data chunk
    // keeps a little room below 4 GiB.
    static constexpr uint32_t kFileSizeLimit = 0xFFFFEFFFu;

    WavWriter(std::basic_ofstream<char>* stream, int sampleRate, int bitsPerSample, int channels);
    // Writes the RIFF size when the stream is open; does not close the stream.
    ~WavWriter();

    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool startDataSegment();
    // Rewrites the data chunk's size field and returns to where the stream was.
    bool updateDataSegment();
    // Planar samples: each channel's count / channels frames follow the previous channel's.
    // Refused (nothing written) when the file would reach the size limit.
    bool writeAndConvertToInterleaved24bitData(const float* samples, int count, int channels);
    // Already interleaved float samples.
    bool write24bitData(const float* samples, int count);
    // Samples already packed as 3-byte integers.
    bool write24bitData(const char* samples, int count);

    bool dataSegmentStarted() const { return m_dataStarted; }
    int32_t dataSegmentPosition() const { return m_dataHeaderPosition; }
    uint32_t dataSize() const { return m_dataSize; }

    // Tests only: a smaller size limit, so that reaching it needs no 4 GiB file.
    void setFileSizeLimit(uint32_t limit) { m_sizeLimit = limit; }

private:
    bool isOpen() const { return m_stream && m_stream->is_open(); }
    bool writeChunkHeader(uint32_t size);
    bool convertAndWrite(const float* samples, int count);

    std::basic_ofstream<char>* m_stream;
    bool m_dataStarted = false;
    int32_t m_dataHeaderPosition = 0;
    uint32_t m_dataSize = 0;
    uint32_t m_sizeLimit = kFileSizeLimit;
};

namespace VectorUtils {

// Each sample times 2^23 plus the difference of two successive uniform draws (triangular dither
// of +-1 LSB; the first sample of a call uses 0 as the previous draw), clamped to the 24-bit
// range and stored as 3 bytes, least significant first. Nothing for count <= 0.
void floatToInt24Dither(unsigned char* out, const float* in, int count);
// The C library's rand() * 2^-31: a value in [0, 1). The writer never seeds it.
float unipolarRandom();

} // namespace VectorUtils

namespace ByteSwap {

// Reverses `length` bytes in place; nothing below 2.
void swap(void* data, long length);

} // namespace ByteSwap
