#include "Player/TrackSlot.h"

#include "Deck/DirectAccessSource.h"

#include <cmath>

namespace {
// One-second blocks: seven around the play position, one for a requested spot.
constexpr uint8_t kStreamingBlocks = 7;
constexpr uint8_t kSpecialBuffers = 1;
} // namespace

TrackSlot::TrackSlot()
    : m_source(std::make_unique<DirectAccessSource>(nullptr, kStreamingBlocks, kSpecialBuffers))
{
}

TrackSlot::~TrackSlot() = default;

void TrackSlot::loadNewTrack(std::unique_ptr<vyxAudioFormatReader> reader)
{
    m_source->setReader(std::move(reader));
    m_position.store(0.0, std::memory_order_relaxed);
    const int32_t length = m_source->sampleCount();
    m_trackLength.store(static_cast<uint64_t>(static_cast<int64_t>(length)), std::memory_order_release);
    if (length != 0)
        m_finished.store(false, std::memory_order_relaxed);
    calculatePositionIncrement();
}

double TrackSlot::trackSampleRate() const
{
    return m_source->sampleRate();
}

void TrackSlot::setSystemSampleRate(const double& rate)
{
    m_systemSampleRate.store(rate, std::memory_order_relaxed);
    calculatePositionIncrement();
}

void TrackSlot::calculatePositionIncrement()
{
    m_increment.store(trackSampleRate() / systemSampleRate(), std::memory_order_relaxed);
}

void TrackSlot::read(float** outputs, unsigned int channels, unsigned int frames)
{
    double position = m_position.load(std::memory_order_relaxed);
    const double increment = m_increment.load(std::memory_order_relaxed);
    for (unsigned int i = 0; i < frames; ++i) {
        m_source->readInterpolatedSample(position, 2, m_frame);
        if (channels >= 1)
            outputs[0][i] = m_frame[0];
        if (channels != 1)
            outputs[1][i] = m_frame[1];
        position += increment;
    }
    m_position.store(position, std::memory_order_relaxed);
}

bool TrackSlot::readyForPlayback()
{
    const uint64_t length = trackLength();
    if (length == 0)
        return false;
    const double position = m_position.load(std::memory_order_relaxed);
    if (!(position >= 0.0) || position > static_cast<double>(length))
        return false;
    const int64_t frame = static_cast<int64_t>(position);
    if (m_source->isPositionStreamed(frame))
        return true;
    m_source->requestBufferAt(static_cast<double>(frame));
    return false;
}

void TrackSlot::setTrackPosition(uint64_t frame)
{
    if (frame < trackLength())
        m_position.store(static_cast<double>(frame), std::memory_order_relaxed);
}

bool TrackSlot::isAtEnd() const
{
    const uint64_t length = trackLength();
    return length != 0 && currentTrackPosition() >= static_cast<double>(length);
}

bool TrackSlot::justFinishedPlayback()
{
    if (!isAtEnd() || m_finished.load(std::memory_order_relaxed))
        return false;
    m_finished.store(true, std::memory_order_relaxed);
    return true;
}
