#include "QuorinDazuza/ChannelRecorder.h"

#include "QuorinDazuza/qhStreamInfo.h"

#include <QDebug>

#include <cmath>
#include <cstring>
#include <thread>

namespace {

// Usable as a divisor and as a file's rate: positive, normal and finite.
bool usableRate(float rate)
{
    return std::isnormal(rate) && rate > 0.0f;
}

struct BlockHeader
{
    uint32_t mark;
    uint32_t payloadSize;
    uint16_t channels;
    uint16_t reserved;
};
static_assert(sizeof(BlockHeader) == ChannelRecorder::kHeaderSize);

} // namespace

ChannelRecorder::ChannelRecorder()
    : vyx::Thread(5, -1)
{ }

ChannelRecorder::~ChannelRecorder()
{
    stopThread();
    m_writer.reset();
    if (m_output.is_open()) {
        m_output.close();
    }
}

bool ChannelRecorder::reset(qhStreamInfo* info)
{
    const bool result = vyx::Dsp::reset(info);
    if (info) {
        m_streamRate.store(info->getSampleRate());
    }
    return result;
}

void ChannelRecorder::waitForAudioToLeave() const
{
    // Bounded by one period: an audio call that saw the recording state finishes its copy.
    while (m_inAudio.load()) {
        std::this_thread::yield();
    }
}

bool ChannelRecorder::prepareRecording(const QFileInfo& file)
{
    QMutexLocker locker(&m_lock);
    if (m_state.load() != Idle) {
        return false;
    }
    const float rate = m_streamRate.load();
    if (!usableRate(rate)) {
        return false;
    }
    m_recordingPath = std::filesystem::path(QFile::encodeName(file.absoluteFilePath()).toStdString());
    const uint32_t fileRate = static_cast<uint32_t>(rate);
    if (!openOutputFile(m_recordingPath, fileRate)) {
        return false;
    }
    waitForAudioToLeave();
    m_ring = std::make_unique<Ring>(fileRate * 32);
    m_blockCopy.assign(m_ring->capacity, 0);
    m_ringRate = fileRate;
    m_overrun.store(false);
    m_segmentSequence.fetch_add(1);
    m_framesRecorded.store(0);
    m_segmentStartFrames.store(0);
    m_secondsBeforeSegment.store(0.0);
    m_segmentRate.store(static_cast<float>(fileRate));
    m_segmentSequence.fetch_add(1);
    m_state.store(Prepared);
    return true;
}

bool ChannelRecorder::startRecording(const QFileInfo& file)
{
    QMutexLocker locker(&m_lock);
    const bool prepared = prepareRecording(file);
    if (prepared && m_state.load() == Prepared) {
        resumeRecording();
    }
    return prepared;
}

void ChannelRecorder::resumeRecording()
{
    QMutexLocker locker(&m_lock);
    if (m_state.load() != Prepared) {
        return;
    }
    m_state.store(Recording);
    startThread();
}

void ChannelRecorder::pauseRecording()
{
    QMutexLocker locker(&m_lock);
    if (m_state.load() != Recording) {
        return;
    }
    // The audio side stops accepting first, so the writer's final drain takes every accepted
    // period and the files hold exactly what secondsRecorded counts.
    m_state.store(Prepared);
    waitForAudioToLeave();
    stopThread();
}

void ChannelRecorder::stopRecording()
{
    QMutexLocker locker(&m_lock);
    if (m_state.load() == Idle) {
        return;
    }
    pauseRecording();
    closeOutputFile();
    m_state.store(Idle);
}

float ChannelRecorder::secondsRecorded() const
{
    for (;;) {
        const uint32_t before = m_segmentSequence.load();
        if ((before & 1u) != 0) {
            std::this_thread::yield();
            continue;
        }
        const float rate = m_segmentRate.load();
        const double secondsBefore = m_secondsBeforeSegment.load();
        const uint64_t start = m_segmentStartFrames.load();
        const uint64_t frames = m_framesRecorded.load();
        if (m_segmentSequence.load() != before) {
            continue;
        }
        if (!usableRate(rate)) {
            return 0.0f;
        }
        return static_cast<float>(secondsBefore + static_cast<double>(frames - start) / rate);
    }
}

bool ChannelRecorder::openOutputFile(const std::filesystem::path& path, uint32_t sampleRate)
{
    if (m_output.is_open()) {
        return false;
    }
    m_output.clear();
    m_output.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    if (!m_output.is_open()) {
        qWarning() << "Couldn't open outputfile !";
        return false;
    }
    m_writer = std::make_unique<WavWriter>(&m_output, static_cast<int>(sampleRate), 24, 2);
    m_writer->setFileSizeLimit(m_fileSizeLimit);
    m_writer->startDataSegment();
    m_output.flush();
    m_currentPath = path;
    m_fileRate = sampleRate;
    return true;
}

void ChannelRecorder::closeOutputFile()
{
    if (!m_output.is_open()) {
        return;
    }
    // The data size too, not only the RIFF size: a file closed before the writer ever drained
    // (stopped while prepared, or after an overrun) would otherwise keep the open-chunk marker.
    if (m_writer) {
        m_writer->updateDataSegment();
    }
    m_writer.reset();
    m_output.close();
}

// Audio thread -----------------------------------------------------------------------------------

void ChannelRecorder::ringWrite(const void* data, uint32_t size)
{
    Ring& ring = *m_ring;
    const uint32_t first = std::min(size, ring.capacity - ring.writeOffset);
    std::memcpy(ring.bytes.data() + ring.writeOffset, data, first);
    std::memcpy(ring.bytes.data(), static_cast<const char*>(data) + first, size - first);
    ring.writeOffset = (ring.writeOffset + size) % ring.capacity;
}

bool ChannelRecorder::writeRateChange(uint32_t rate)
{
    Ring& ring = *m_ring;
    if (ring.capacity - ring.fill.load() < kHeaderSize + 4) {
        return false;
    }
    const BlockHeader header { kBlockMark, 4, 0, 0 };
    ringWrite(&header, kHeaderSize);
    ringWrite(&rate, 4);
    ring.fill.fetch_add(kHeaderSize + 4);

    const uint64_t frames = m_framesRecorded.load();
    const double seconds = m_secondsBeforeSegment.load()
        + static_cast<double>(frames - m_segmentStartFrames.load()) / m_segmentRate.load();
    m_segmentSequence.fetch_add(1);
    m_secondsBeforeSegment.store(seconds);
    m_segmentStartFrames.store(frames);
    m_segmentRate.store(static_cast<float>(rate));
    m_segmentSequence.fetch_add(1);
    m_ringRate = rate;
    return true;
}

void ChannelRecorder::audio(
    unsigned int channels, float** in, unsigned int, float**, unsigned int frames, long&, long offset)
{
    m_inAudio.store(true);
    if (m_state.load() != Recording || frames == 0 || channels == 0 || m_overrun.load() || !m_ring) {
        m_inAudio.store(false);
        return;
    }
    Ring& ring = *m_ring;
    const float streamRate = m_streamRate.load();
    if (usableRate(streamRate) && static_cast<uint32_t>(streamRate) != m_ringRate
        && !writeRateChange(static_cast<uint32_t>(streamRate))) {
        m_overrun.store(true);
        m_inAudio.store(false);
        return;
    }
    const uint64_t channelBytes = static_cast<uint64_t>(frames) * 4;
    if (ring.capacity - ring.fill.load() < channels * channelBytes + kHeaderSize || channels > 0xFFFF) {
        m_overrun.store(true);
        m_inAudio.store(false);
        return;
    }
    const BlockHeader header { kBlockMark, static_cast<uint32_t>(channels * channelBytes),
        static_cast<uint16_t>(channels), 0 };
    ringWrite(&header, kHeaderSize);
    ring.fill.fetch_add(kHeaderSize);
    for (unsigned int c = 0; c < channels; ++c) {
        if (ring.fill.load() + channelBytes > ring.capacity) {
            continue;
        }
        ringWrite(in[c] + offset, static_cast<uint32_t>(channelBytes));
        ring.fill.fetch_add(static_cast<uint32_t>(channelBytes));
    }
    m_framesRecorded.fetch_add(frames);
    m_inAudio.store(false);
}

// Writer thread -----------------------------------------------------------------------------------

void ChannelRecorder::ringPeek(uint32_t offset, void* data, uint32_t size) const
{
    const Ring& ring = *m_ring;
    const uint32_t at = offset % ring.capacity;
    const uint32_t first = std::min(size, ring.capacity - at);
    std::memcpy(data, ring.bytes.data() + at, first);
    std::memcpy(static_cast<char*>(data) + first, ring.bytes.data(), size - first);
}

std::filesystem::path ChannelRecorder::nextPartPath() const
{
    if (m_state.load() == Idle) {
        return {};
    }
    const std::filesystem::path directory = m_recordingPath.parent_path();
    const std::string stem = m_recordingPath.stem().string();
    const std::string extension = m_recordingPath.extension().string();
    for (int n = 2;; ++n) {
        const std::filesystem::path candidate = directory / (stem + ".part" + std::to_string(n) + extension);
        std::error_code ignored;
        if (!std::filesystem::exists(candidate, ignored)) {
            return candidate;
        }
    }
}

bool ChannelRecorder::continueInNextFile(uint32_t sampleRate)
{
    m_writer->updateDataSegment();
    if (m_output.is_open()) {
        closeOutputFile();
    }
    const std::filesystem::path next = nextPartPath();
    if (next.empty() || !openOutputFile(next, sampleRate)) {
        return false;
    }
    emit recordSplit(QString::fromStdString(next.filename().string()));
    return true;
}

bool ChannelRecorder::writeRingBufferToFile()
{
    if (!m_ring || !m_writer) {
        return true;
    }
    Ring& ring = *m_ring;
    while (ring.fill.load() != 0) {
        if (ring.fill.load() <= kHeaderSize) {
            std::this_thread::yield();
            continue;
        }
        const uint32_t readOffset = ring.readOffset.load();
        BlockHeader header {};
        ringPeek(readOffset, &header, kHeaderSize);
        if (header.mark != kBlockMark || header.payloadSize > ring.capacity - kHeaderSize) {
            // Cannot happen while producer and consumer keep to the layout; never read past it.
            closeOutputFile();
            return false;
        }
        const uint32_t blockSize = kHeaderSize + header.payloadSize;
        if (ring.fill.load() < blockSize) {
            std::this_thread::yield();
            continue;
        }
        ringPeek(readOffset, m_blockCopy.data(), blockSize);
        ring.readOffset.store((readOffset + blockSize) % ring.capacity);
        ring.fill.fetch_sub(blockSize);

        const char* payload = m_blockCopy.data() + kHeaderSize;
        if (header.channels == 0) {
            uint32_t rate = 0;
            std::memcpy(&rate, payload, sizeof rate);
            if (rate == m_fileRate) {
                continue;
            }
            if (m_writer->dataSize() == 0) {
                // Nothing recorded at the old rate: this file starts over at the new one.
                closeOutputFile();
                if (!openOutputFile(m_currentPath, rate)) {
                    return false;
                }
            } else if (!continueInNextFile(rate)) {
                return false;
            }
            continue;
        }
        const auto* samples = reinterpret_cast<const float*>(payload);
        const int count = static_cast<int>(header.payloadSize / 4);
        if (m_writer->writeAndConvertToInterleaved24bitData(samples, count, header.channels)) {
            continue;
        }
        // The file is full (or failed): finish it and write the block again into the next one.
        if (!continueInNextFile(m_fileRate)) {
            return false;
        }
        if (!m_writer->writeAndConvertToInterleaved24bitData(samples, count, header.channels)) {
            return false;
        }
    }
    if (m_writer->dataSegmentStarted() && m_output.is_open()) {
        if (!m_writer->updateDataSegment()) {
            closeOutputFile();
            return false;
        }
        m_output.flush();
        if (!m_output.good()) {
            closeOutputFile();
            return false;
        }
    }
    return true;
}

void ChannelRecorder::run()
{
    for (;;) {
        if (m_overrun.load()) {
            emit error(0);
            return;
        }
        if (!writeRingBufferToFile()) {
            emit error(1);
            return;
        }
        if (m_ring && m_ring->fill.load() != 0) {
            continue;
        }
        // Woken early by stopThread, so stopping does not wait out the interval.
        wait(100);
        if (threadShouldStop()) {
            writeRingBufferToFile();
            return;
        }
    }
}
