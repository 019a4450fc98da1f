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
// file object. Frame-exact: a read at any frame gives the samples a continuous read gives there.
//
// Numbering: frame 0 is the first sample the decoder delivers once the container's own skip
// (the encoder delay an MP3 encoder header or an MP4 edit list declares) has been applied.
class ffmpegFileReader : public vyxAudioFormatReader
{
public:
    // length 0 measures the stream; streamIndex -1 selects the first audio stream that opens.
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
    int64_t numFrames() const override { return m_length - m_streamOffset; }
    uint32_t getSamples(float* buffer, int64_t samplePosition, uint32_t sampleCount) override;
    uint32_t getFramesAsStereo(float* left, float* right, int64_t framePosition, uint32_t frameCount) override;
    int64_t startPosition() const override { return m_startPosition; }

    // The encoder delay the container declared (MP3 encoder header), in frames.
    int64_t startSkipSamples() const { return m_startSkipSamples; }
    int64_t streamOffset() const { return m_streamOffset; }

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
    void calculateStreamLength();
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
    int64_t frameTimestamp() const;
    uint32_t readFrames(
        Output output, float* interleaved, float* left, float* right, int64_t frame, uint32_t frameCount);
    void deliver(Output output, const float* source, uint32_t frames, float* interleaved, float* left, float* right,
        uint32_t offset) const;

    static int _ffmpegRead(void* opaque, uint8_t* buffer, int size);
    static int64_t _ffmpegSeek(void* opaque, int64_t offset, int whence);

    vyx::refptr<vyxFile> m_file;
    std::unique_ptr<vyxFileLocker> m_fileLocker;
    int64_t m_length = 0;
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
    int m_bytesPerSample = 0;
    bool m_planar = false;

    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    bool m_draining = false;
    int64_t m_nextTimestampFrames = 0;
    // Decoded frames that did not fit the last read, ready for the next continuous one.
    std::vector<float> m_pending;
    size_t m_pendingOffset = 0;
    size_t m_pendingFrames = 0;
    Output m_pendingOutput = Output::Interleaved;
    std::vector<float> m_converted;
};
