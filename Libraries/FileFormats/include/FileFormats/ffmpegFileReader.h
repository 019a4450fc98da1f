#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "FileFormats/vyxAudioFormatReader.h"
#include "FileFormats/vyxFileLock.h"

struct AVFormatContext;
struct AVIOContext;
struct AVStream;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

// MP3, MP4/M4A/AAC (AAC and ALAC), AIFF and WAV through FFmpeg, reading only through the in-house
// file object. Frame-exact: a read at any frame gives the samples a continuous read gives there,
// and `numFrames` is exactly the number of frames a continuous read delivers.
//
// Numbering: frame 0 is the first sample the decoder delivers once the container's own skip
// (the encoder delay an MP3 encoder header or an MP4 edit list declares) has been applied, so for
// a gapless MP3 or an M4A it is the first sample of the source. The end is where the container
// says the source ends (MP3 encoder padding and an MP4 edit list's end are not delivered).
//
// Length: WAV, AIFF and MP4 state it exactly. MP3 (whose end padding only the last packet
// declares) and containers whose length FFmpeg can only estimate from the bitrate (raw ADTS) are
// counted at open by demuxing every packet without decoding: the sum of the packet durations less
// the samples the packets mark for skipping (a stream whose packets state no duration keeps the
// container's estimate). A continuous read that meets the end of the data earlier (a truncated
// or damaged file) shortens the length to what was delivered.
class ffmpegFileReader : public vyxAudioFormatReader
{
public:
    // length 0 measures the stream; streamIndex -1 selects the first audio stream that opens,
    // another value the container's stream of that index.
    explicit ffmpegFileReader(vyx::refptr<vyxFile> file, int64_t length = 0, int streamIndex = -1);
    ~ffmpegFileReader() override;

    bool initialize() override;
    std::unique_ptr<vyxAudioFormatReader> clone() const override;
    void close() override;
    unsigned numChannels() const override;
    unsigned sampleRate() const override;
    int getSampleOffsetToSerato() const override;
    int getSampleOffsetToRekordbox() const override;
    int getSampleOffsetToTraktor() const override;
    void setStreamIndex(unsigned index) override;
    int64_t numFrames() const override { return m_frameCount; }
    uint32_t getSamples(float* buffer, int64_t samplePosition, uint32_t sampleCount) override;
    uint32_t getFramesAsStereo(float* left, float* right, int64_t framePosition, uint32_t frameCount) override;
    int64_t startPosition() const override { return m_startPosition; }

    // The encoder delay the container declared (MP3 encoder header), in frames.
    int64_t startSkipSamples() const { return m_startSkipSamples; }
    int64_t streamOffset() const { return m_streamOffset; }
    // The container index of the selected stream.
    int streamIndex() const { return m_streamIndex; }

protected:
    // The sample-format conversion of `count` frames; returns the frames converted, negative on
    // failure. A seam for tests that need a failing converter.
    virtual int convert(SwrContext* converter, uint8_t* const* out, const uint8_t* const* in, int count);

private:
    enum class Output
    {
        Interleaved,
        Stereo
    };

    bool open();
    bool openStream(int index);
    bool createCodecContext();
    bool createResampleContext();
    bool calculateStreamLength();
    bool countDeliveredFrames(int64_t& frames);
    bool seekToStart();
    bool measureStreamOffset();
    bool seek(int64_t frame);
    int prerollFrames() const;
    int64_t frameNumberToTimeBase(int64_t frame) const;
    int64_t timeBaseToFrameNumber(int64_t timestamp) const;
    bool continuousReading(int64_t frame) const { return frame == m_currentPosition; }
    void resetCurrentPosition() { m_currentPosition = m_startPosition - 1; }
    void freeStream();
    void freeResampleContext();
    void cleanup();

    bool decodeNextFrame();
    void dropFrame();
    int64_t frameTimestamp() const;
    uint32_t readFrames(
        Output output, float* interleaved, float* left, float* right, int64_t frame, uint32_t frameCount);
    bool deliver(Output output, uint32_t frames, float* interleaved, float* left, float* right, uint32_t offset);

    static int _ffmpegRead(void* opaque, uint8_t* buffer, int size);
    static int64_t _ffmpegSeek(void* opaque, int64_t offset, int whence);

    vyx::refptr<vyxFile> m_file;
    std::unique_ptr<vyxFileLocker> m_fileLocker;
    // The caller's length (container frames), 0 when the stream is to be measured.
    int64_t m_length = 0;
    int64_t m_frameCount = 0;
    int64_t m_currentPosition = -1;
    int m_streamIndex = -1;
    int m_channels = 0;
    uint8_t* m_ioBuffer = nullptr;
    AVFormatContext* m_formatContext = nullptr;
    AVIOContext* m_ioContext = nullptr;
    AVStream* m_stream = nullptr;
    AVCodecContext* m_codecContext = nullptr;
    SwrContext* m_converter = nullptr;
    SwrContext* m_stereoConverter = nullptr;
    int64_t m_streamOffset = 0;
    int64_t m_startPosition = 0;
    int64_t m_startSkipSamples = 0;
    // Decoder timestamp, in frames, of frame 0.
    int64_t m_firstTimestamp = 0;
    int m_bytesPerSample = 0;
    bool m_planar = false;

    AVPacket* m_packet = nullptr;
    bool m_draining = false;
    bool m_endOfData = false;
    bool m_decodedSinceSeek = false;
    int64_t m_nextTimestampFrames = 0;
    // The decoded frame being delivered: its samples from m_frameUsed on follow the last read.
    AVFrame* m_frame = nullptr;
    bool m_frameHeld = false;
    int m_frameUsed = 0;
};
