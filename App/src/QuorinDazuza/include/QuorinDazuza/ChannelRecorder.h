#pragma once

#include "QuorinDazuza/Dsp.h"
#include "QuorinDazuza/WavWriter.h"

#include <vyx/Thread.h>

#include <QFileInfo>
#include <QObject>
#include <QRecursiveMutex>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

// Records a stereo stream to 24-bit WAV files. The audio thread only copies each period into a
// lock-free ring of four seconds; the writer thread (batch class) drains it about every 100 ms,
// writes through the WAV writer, keeps the file's data size current and continues in
// "<stem>.part<n><ext>" when a file reaches the format's size limit or the sample rate changes.
//
// Ring blocks: a 12-byte header (mark 0xFFDDFFAA, payload bytes, channel count, 0) and the
// channels' frames as 32-bit floats, channel 0 first. A block with channel count 0 carries a
// sample-rate change (4 payload bytes: the new rate) at the point in the stream where it happened.
class ChannelRecorder : public QObject, public vyx::Dsp, public vyx::Thread
{
    Q_OBJECT

public:
    enum State : uint8_t
    {
        Idle = 0, // no file
        Prepared = 1, // file open, writer thread stopped
        Recording = 2, // writer thread running
    };

    static constexpr uint32_t kBlockMark = 0xFFDDFFAAu;
    static constexpr uint32_t kHeaderSize = 12;

    ChannelRecorder();
    ~ChannelRecorder() override;

    // Control side, any thread; serialised by the recursive lock.
    bool prepareRecording(const QFileInfo& file);
    bool startRecording(const QFileInfo& file);
    void resumeRecording();
    void pauseRecording();
    void stopRecording();
    // No lock. Seconds of every period accepted since the recording was prepared, each at the rate
    // it was recorded with; 0 while the rate is unusable.
    float secondsRecorded() const;
    void checkForSampleRateChange(float) { }
    uint8_t state() const { return m_state.load(); }
    bool overrun() const { return m_overrun.load(); }
    uint64_t framesRecorded() const { return m_framesRecorded.load(); }

    // Audio thread.
    void audio(unsigned int channels, float** in, unsigned int, float** out, unsigned int frames, long& position,
        long offset) override;
    // Audio thread (the mixer resets its chains there when the rate changes).
    bool reset(qhStreamInfo* info) override;
    void idle() override { }
    void resync(long, double) override { }

    // Tests only: the size at which a file is continued in the next part.
    void setFileSizeLimit(uint32_t limit) { m_fileSizeLimit = limit; }

signals:
    void recordSplit(QString nextFileName);
    // 0: the ring overran (the drive did not keep up); 1: a file could not be opened or written.
    void error(int error);

protected:
    // Writer thread.
    void run() override;
    // Writer thread (and the control side while the writer is stopped). Virtual so that a test can
    // stand in for a drive that does not keep up.
    virtual bool writeRingBufferToFile();

    bool openOutputFile(const std::filesystem::path& path, uint32_t sampleRate);
    void closeOutputFile();

private:
    struct Ring
    {
        explicit Ring(uint32_t capacity)
            : bytes(capacity)
            , capacity(capacity)
        { }
        std::vector<char> bytes;
        uint32_t capacity;
        std::atomic<uint32_t> fill { 0 };
        uint32_t writeOffset = 0; // audio thread only
        std::atomic<uint32_t> readOffset { 0 }; // writer thread only
    };

    // Audio thread.
    void ringWrite(const void* data, uint32_t size);
    bool writeRateChange(uint32_t rate);
    // Writer thread.
    void ringPeek(uint32_t offset, void* data, uint32_t size) const;
    bool continueInNextFile(uint32_t sampleRate);
    std::filesystem::path nextPartPath() const;
    // Control side: returns once no audio call that may have seen the recording state is running.
    void waitForAudioToLeave() const;

    std::atomic<uint8_t> m_state { Idle };
    std::filesystem::path m_recordingPath;
    std::filesystem::path m_currentPath;
    std::ofstream m_output;
    std::unique_ptr<WavWriter> m_writer;
    std::vector<char> m_blockCopy;
    std::unique_ptr<Ring> m_ring;
    QRecursiveMutex m_lock;
    std::atomic<bool> m_overrun { false };
    std::atomic<bool> m_inAudio { false };
    std::atomic<float> m_streamRate { 0.0f };
    uint32_t m_ringRate = 0; // rate of the data last put into the ring; audio thread while recording
    uint32_t m_fileRate = 0; // rate of the open file; writer side
    uint32_t m_fileSizeLimit = WavWriter::kFileSizeLimit;

    // The recorded time: the seconds of the segments before the latest rate change plus the
    // frames since it at its rate. The audio thread writes these under a sequence count; readers
    // retry while it changes.
    std::atomic<uint64_t> m_framesRecorded { 0 };
    std::atomic<uint32_t> m_segmentSequence { 0 };
    std::atomic<uint64_t> m_segmentStartFrames { 0 };
    std::atomic<double> m_secondsBeforeSegment { 0.0 };
    std::atomic<float> m_segmentRate { 0.0f };

    static_assert(std::atomic<uint8_t>::is_always_lock_free);
    static_assert(std::atomic<bool>::is_always_lock_free);
    static_assert(std::atomic<uint32_t>::is_always_lock_free);
    static_assert(std::atomic<uint64_t>::is_always_lock_free);
    static_assert(std::atomic<double>::is_always_lock_free);
    static_assert(std::atomic<float>::is_always_lock_free);
};
