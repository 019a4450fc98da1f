#include "Deck/DirectAccessSource.h"

#include "Deck/CompressedAudioSource.h"

#include <cmath>
#include <limits>

namespace {

// Positions that a 32-bit frame index cannot hold read as silence instead of wrapping.
bool fitsFrameIndex(double x)
{
    return x >= static_cast<double>(std::numeric_limits<int32_t>::min())
        && x < static_cast<double>(std::numeric_limits<int32_t>::max()) - 4.0;
}

} // namespace

DirectAccessSource::DirectAccessSource(
    std::unique_ptr<vyxAudioFormatReader> reader, uint8_t streamingBlockCount, uint8_t specialBufferCount)
    : m_streamingBuffer(new AudioStreamingBuffer<kBlockFrames>(nullptr, streamingBlockCount, specialBufferCount))
{
    setReader(std::move(reader));
}

DirectAccessSource::~DirectAccessSource()
{
    m_streamingBuffer.reset();
}

void DirectAccessSource::setReader(std::unique_ptr<vyxAudioFormatReader> reader)
{
    std::unique_ptr<AudioSource> source;
    int64_t length = 0;
    double rate = 44100.0;
    if (reader) {
        rate = static_cast<double>(reader->sampleRate());
        length = std::max<int64_t>(0, reader->numFrames());
        source.reset(new CompressedAudioSource(std::move(reader)));
    }
    // Silence first, so the audio thread never pairs the new length with the old blocks.
    m_length.store(0);
    m_reverse = false;
    m_frameScratch[0] = m_frameScratch[1] = 0.0f;
    // Sizes the slot table and pins the start of the track inside the buffer's exclusive
    // section; the former source is destroyed here, after the buffer has let it go.
    m_streamingBuffer->setSource(std::move(source), length);
    m_sampleRate.store(rate);
    m_length.store(length);
    m_translator.reset();
}

void DirectAccessSource::silence(unsigned numChannels, float* out) const
{
    for (unsigned c = 0; c < numChannels; ++c) {
        out[c] = 0.0f;
    }
}

void DirectAccessSource::readSample(int64_t position, unsigned numChannels, float* out)
{
    if (!hasAudio()) {
        silence(numChannels, out);
        return;
    }
    const double translated = m_translator.fromVirtualPosition(static_cast<double>(position));
    const double start = m_streamingBuffer->startFrameOffset();
    if (!fitsFrameIndex(translated)) {
        out[0] = out[1] = 0.0f;
        return;
    }
    const int32_t frame = static_cast<int32_t>(translated) - static_cast<int32_t>(start);
    m_streamingBuffer->readCachedFrame(frame, out);
}

void DirectAccessSource::readSamples(float** channels, unsigned numChannels, int64_t start, int count)
{
    numChannels = std::min(numChannels, 2u);
    for (int k = 0; k < count; ++k) {
        readSample(start + k, numChannels, m_frameScratch);
        for (unsigned j = 0; j < numChannels; ++j) {
            channels[j][k] = m_frameScratch[j];
        }
    }
}

void DirectAccessSource::readInterpolatedSample(double position, unsigned numChannels, float* out)
{
    if (!hasAudio()) {
        silence(numChannels, out);
        return;
    }
    const double x = m_translator.fromVirtualPosition(position) - m_streamingBuffer->startFrameOffset();
    if (!(x >= 0.0) || !fitsFrameIndex(x)) {
        out[0] = out[1] = 0.0f;
        return;
    }
    const int32_t i = static_cast<int32_t>(x);
    auto& buffer = *m_streamingBuffer;
    if (x == static_cast<double>(i)) {
        buffer.readCachedFrame(i, out);
        return;
    }
    float* s = buffer.interpolationFrames();
    for (int k = 0; k < 4; ++k) {
        buffer.readCachedFrame(i - 1 + k, s + 2 * k);
    }
    const float t = static_cast<float>(x - i);
    const float t1 = t + 1.0f;
    for (int c = 0; c < 2; ++c) {
        const float s0 = s[c];
        const float s1 = s[2 + c];
        const float s2 = s[4 + c];
        const float s3 = s[6 + c];
        // Two parabolas (through s0..s2 at 1 + t and s1..s3 at t) blended linearly: 4-point
        // Catmull-Rom between s1 and s2.
        const float d1 = std::fma(0.5f, s2, std::fma(0.5f, s0, -s1));
        const float d2 = std::fma(0.5f, s3, std::fma(0.5f, s1, -s2));
        const float p = std::fma(s1 - s0 - d1, t1, std::fma(d1, t1 * t1, s0));
        const float q = std::fma(s2 - s1 - d2, t, std::fma(d2, t * t, s1));
        out[c] = std::fma(p, 1.0f - t, t * q);
    }
}

void DirectAccessSource::readOneSample(double& position, unsigned numChannels, float* out)
{
    readInterpolatedSample(position, numChannels, out);
}

void DirectAccessSource::setDirection(vyxDj::PlayDirection direction, double position)
{
    m_translator.setDirection(direction, position);
    m_reverse = direction == vyxDj::Reverse;
}

int64_t DirectAccessSource::relativeFrame(double position) const
{
    const double x = position - m_streamingBuffer->startFrameOffset();
    if (!(x >= 0.0) || !fitsFrameIndex(x)) {
        return -1;
    }
    return static_cast<int64_t>(x);
}

void DirectAccessSource::createSpecialBufferAt(int64_t position, int purpose)
{
    if (!hasAudio() || !fitsFrameIndex(static_cast<double>(position))) {
        return;
    }
    m_streamingBuffer->createSpecialBufferAt(purpose, static_cast<int32_t>(position));
}

bool DirectAccessSource::isMarkerReadyAndRequestIfNeeded(int64_t position, int purpose)
{
    if (!hasAudio()) {
        return false;
    }
    const int64_t frame = relativeFrame(static_cast<double>(position));
    if (frame < 0) {
        // Before the start, or beyond any frame index: nothing to wait for.
        return true;
    }
    return m_streamingBuffer->isMarkerReadyAndRequestIfNeeded(purpose, frame, static_cast<int32_t>(position));
}

bool DirectAccessSource::isPositionStreamed(int64_t position)
{
    if (!hasAudio()) {
        return false;
    }
    const int64_t frame = relativeFrame(static_cast<double>(position));
    return frame >= 0 && m_streamingBuffer->isFrameStreamed(frame);
}

void DirectAccessSource::requestBufferAt(double position)
{
    if (!hasAudio()) {
        return;
    }
    const double translated = m_translator.fromVirtualPosition(position);
    if (!(translated >= 0.0) || !fitsFrameIndex(translated)) {
        return;
    }
    m_streamingBuffer->requestBlockAt(static_cast<int64_t>(translated));
}
