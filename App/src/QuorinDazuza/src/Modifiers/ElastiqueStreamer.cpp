#include "Modifiers/ElastiqueStreamer.h"

#include "Modifiers/LoopRegion.h"

#include "Platform/RealtimeThread.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

ElastiqueAudioBuffer::ElastiqueAudioBuffer(unsigned channels)
    : m_numChannels(std::min(channels, kMaxChannels))
{ }

void ElastiqueAudioBuffer::resetBuffer(int frames)
{
    for (unsigned c = 0; c < m_numChannels; ++c) {
        m_channels[c].assign(static_cast<std::size_t>(std::max(frames, 0)), 0.0f);
        m_adresses[c] = m_channels[c].data();
    }
    m_startPosition = 0.0;
    m_filled = false;
}

float ElastiqueAudioBuffer::sampleAtPosition(unsigned channel, double position) const
{
    const int valid = validSamplesFilled();
    if (valid <= 0 || channel >= m_numChannels)
        return 0.0f;
    const double index = m_offset + std::trunc(position) - std::trunc(m_startPosition);
    const double clamped = std::clamp(index, 0.0, static_cast<double>(valid - 1));
    return m_channels[channel][static_cast<std::size_t>(clamped)];
}

bool ElastiqueAudioBuffer::covers(double position) const
{
    const double p = std::trunc(position);
    return validSamplesFilled() > 0 && p >= std::trunc(m_startPosition)
        && p < std::trunc(m_startPosition) + validSamplesFilled();
}

void ElastiqueAudioBuffer::resetAdresssesToStart()
{
    for (unsigned c = 0; c < m_numChannels; ++c)
        m_adresses[c] = m_channels[c].data();
}

bool ElastiqueAudioBuffer::shiftAdresses(int n)
{
    const float* last = m_channels[0].data() + (m_channels[0].empty() ? 0 : m_channels[0].size() - 1);
    if (m_adresses[0] + n >= last)
        return false;
    for (unsigned c = 0; c < m_numChannels; ++c)
        m_adresses[c] += n;
    return true;
}

bool ElastiqueAudioBuffer::clip(int start, int count)
{
    bool clipped = false;
    for (unsigned c = 0; c < m_numChannels; ++c)
        for (int i = std::max(start, 0); i < start + count && i < length(); ++i) {
            float& v = m_channels[c][static_cast<std::size_t>(i)];
            if (v > 1.0f || v < -1.0f) {
                v = std::clamp(v, -1.0f, 1.0f);
                clipped = true;
            }
        }
    return clipped;
}

bool ElastiqueAudioBuffer::findNoise() const
{
    for (unsigned c = 0; c < m_numChannels; ++c) {
        int reversals = 0;
        int lastDirection = 0;
        for (std::size_t i = 1; i < m_channels[c].size(); ++i) {
            const float a = m_channels[c][i - 1];
            const float b = m_channels[c][i];
            if (std::fabs(a) <= 0.001f || std::fabs(b) <= 0.001f) {
                reversals = 0;
                lastDirection = 0;
                continue;
            }
            const int direction = b > a ? 1 : (b < a ? -1 : 0);
            if (direction != 0 && lastDirection != 0 && direction != lastDirection) {
                if (++reversals > 3)
                    return true;
            } else if (direction == lastDirection) {
                reversals = 0;
            }
            if (direction != 0)
                lastDirection = direction;
        }
    }
    return false;
}

ElastiqueReader::ElastiqueReader(ElastiqueSampleProvider* provider, int version)
    : m_numChannels(provider ? provider->numChannels() : 2)
    , m_input(m_numChannels)
    , m_outA(m_numChannels)
    , m_outB(m_numChannels)
    , m_provider(provider)
    , m_version(version)
{ }

ElastiqueReader::~ElastiqueReader() = default;

void ElastiqueReader::fail(int code)
{
    if (m_failed)
        return;
    m_failed = true;
    m_failureToLog.store(code == 0 ? -1 : code);
}

bool ElastiqueReader::setSystemSampleRate(double rate)
{
    if (!(rate > 0.0) || !std::isfinite(rate))
        return usable(); // a rate of 0 is ignored
    if (vyxDj::fuzzyEqual5(rate, m_systemSampleRate) && m_kit)
        return usable();
    if (platform::realtime::isCurrentThreadMarked()) {
        // Creation allocates: never on the audio thread. The deck reads unstretched instead.
        fail(-2);
        return false;
    }
    m_systemSampleRate = rate;
    m_prepare = m_provider && vyxDj::fuzzyEqual5(m_provider->sampleRate(), rate)
        ? &ElastiqueReader::prepareInputBuffer
        : &ElastiqueReader::prepareInputBufferInterpolated;
    destroyElastiqueInstanceIfNeeded();
    int error = 0;
    m_kit = TimeStretcherKit::createInstance(
        m_numChannels, static_cast<float>(rate), 1, kMinCombinedStretchPitchFactor, error);
    if (!m_kit || error != 0) {
        qCritical() << "Elastique creation failed with error:" << error;
        m_kit.reset();
        m_failed = true;
        return false;
    }
    m_failed = false;
    const int m = m_kit->getMaxFramesNeeded();
    const int scaled = rate < 32000 ? m / 2 : rate < 64000 ? m : rate < 128000 ? 2 * m : rate < 256000 ? 4 * m : 8 * m;
    m_maxFrames = m;
    m_outputSize = static_cast<int>((static_cast<float>(scaled) / 2.0f) / kMinCombinedStretchPitchFactor) + 100;
    m_input.resetBuffer(m);
    m_outA.resetBuffer(m_outputSize);
    m_outB.resetBuffer(m_outputSize);
    jumpToUnstretchedPosition(0);
    return usable();
}

void ElastiqueReader::destroyElastiqueInstanceIfNeeded()
{
    m_kit.reset();
}

double ElastiqueStreamer::stretchForSpeed(double speed)
{
    const double stretch = 1.0 / speed;
    if (stretch > ElastiqueReader::kMaxStretch)
        return ElastiqueReader::kMaxStretch;
    return std::max(stretch, ElastiqueReader::kMinStretch);
}

void ElastiqueReader::setSpeed(double speed)
{
    if (std::isnan(speed))
        return;
    const double target = ElastiqueStreamer::stretchForSpeed(speed);
    if (vyxDj::fuzzyEqual5(target, m_targetStretch))
        return;
    m_targetStretch = target;
    updateStretch();
    elastiqueProcessing();
}

void ElastiqueReader::updateStretch()
{
    if (m_currentStretch == m_targetStretch)
        return;
    const double p = m_targetStretch / m_currentStretch * m_position;
    const double shift = p - m_position;
    for (ElastiqueAudioBuffer* b : { &m_outA, &m_outB })
        b->setStartPosition(b->startPosition() + shift);
    m_readyPosition += shift;
    m_position = p;
    updateBufferPositionRemainder();
    m_currentStretch = m_targetStretch;
}

void ElastiqueReader::updateBufferPositionRemainder()
{
    const double fraction = m_position - std::trunc(m_position);
    for (ElastiqueAudioBuffer* b : { &m_outA, &m_outB })
        b->setStartPosition(std::trunc(b->startPosition()) + fraction);
}

void ElastiqueReader::switchOutBuffers()
{
    std::swap(m_current, m_next);
}

void ElastiqueReader::applyStretchAndPitchToElastiqueIfNeeded(bool force)
{
    if (m_framesSinceApplied < kReapplyInterval && !force)
        return;
    const float s = static_cast<float>(m_currentStretch / m_speedCorrection);
    m_stretchToApply = s;
    if (s == m_lastAppliedStretch && m_requestedPitch == m_appliedPitch && !force)
        return;
    m_appliedPitch = m_requestedPitch;
    m_framesSinceApplied = 0;
    float pitch = m_appliedPitch;
    if (s * pitch < kMinCombinedStretchPitchFactor)
        pitch = (kMinCombinedStretchPitchFactor / (s * pitch)) * kPitchCorrectionSafetyMargin * pitch;
    m_pitchHandedToKit = pitch;
    if (m_kit && m_kit->setStretchPitchQFactor(s, pitch, true) != 0)
        fail(-3);
    m_lastAppliedStretch = s;
}

void ElastiqueReader::speedCorrection()
{
    const double t = m_kit->getCurrentTimePos();
    if (t < kReapplyInterval)
        return;
    const int inputFrames = m_input.validSamplesFilled();
    if (inputFrames <= 0) {
        m_speedCorrection = 1.0;
        return;
    }
    const double fileRate = m_provider ? m_provider->sampleRate() : 44100.0;
    const int drift = static_cast<int>(m_current->endPosition() - std::trunc(t + m_preRollStart) * m_currentStretch);
    const int threshold = static_cast<int>(fileRate / 44100.0 * kSpeedCorrectionThesholdAt44kHz);
    if (std::abs(drift) > threshold)
        m_speedCorrection = std::clamp((inputFrames + 0.1 * drift) / inputFrames, 0.5, 5.0);
    else
        m_speedCorrection = 1.0;
}

void ElastiqueReader::jumpToUnstretchedPosition(double x)
{
    if (!m_kit)
        return;
    if (!(std::fabs(x) < 1e15)) // a damaged position must not overflow the frame casts
        x = 0.0;
    m_kit->reset();
    m_appliedPitch = 1.0f;
    m_currentStretch = 1.0;
    m_speedCorrection = 1.0;
    m_framesSinceApplied = 0;
    m_preRollStart = x - kElastiquePreProcessError;
    updateStretch();
    applyStretchAndPitchToElastiqueIfNeeded(true);
    m_apply = &ElastiqueReader::applyStretchAndPitchDummy;
    const int n = m_kit->getPreFramesNeeded();
    if (n > m_maxFrames) {
        fail(-4);
        return;
    }
    (this->*m_prepare)(n, static_cast<int64_t>(x - kElastiquePreProcessError));
    const int c = m_kit->preProcessData(m_input.adresses(), n, m_current->adresses(), m_current->length());
    const double s = (x - kElastiquePreProcessError) * m_currentStretch;
    m_current->setStartPosition(s);
    m_current->setSamplesFilled(c);
    m_next->setStartPosition(s + c);
    m_next->setSamplesFilled(0);
    m_processCalls = m_callsDone = 0;
    m_framesPerCall = m_readyPosition = m_expectedLength = 0.0;
    m_position = s + 1;
    m_state = 0;
}

void ElastiqueReader::prepareNextInputbuffer(int frames)
{
    (this->*m_prepare)(frames, static_cast<int64_t>(m_input.endPosition()));
}

void ElastiqueReader::prepareInputBuffer(int frames, int64_t start)
{
    if (frames > m_maxFrames) {
        fail(-5);
        return;
    }
    m_input.resetAdresssesToStart();
    if (m_provider && frames > 0)
        m_provider->readSamples(m_input.adresses(), m_numChannels, start, frames);
    m_input.setStartPosition(static_cast<double>(start));
    m_input.setSamplesFilled(frames);
}

void ElastiqueReader::prepareInputBufferInterpolated(int frames, int64_t start)
{
    if (frames > m_maxFrames) {
        fail(-5);
        return;
    }
    const double r = (m_provider ? m_provider->sampleRate() : m_systemSampleRate) / m_systemSampleRate;
    m_input.resetAdresssesToStart();
    float** channels = m_input.adresses();
    for (int i = 0; i < frames; ++i) {
        if (m_provider)
            m_provider->readInterpolatedSample(
                static_cast<double>(start + i) * r, m_numChannels, m_interpolationFrame.data());
        for (unsigned c = 0; c < m_numChannels && c < 2; ++c)
            channels[c][i] = m_interpolationFrame[c];
    }
    m_input.setStartPosition(static_cast<double>(start));
    m_input.setSamplesFilled(frames);
}

void ElastiqueReader::elastiqueProcessing()
{
    if (!usable())
        return;
    switch (m_state) {
    case 0: {
        speedCorrection();
        (this->*m_apply)(false);
        m_apply = &ElastiqueReader::applyStretchAndPitchToElastiqueIfNeeded;
        const int n = m_kit->getFramesNeeded();
        if (n > 0)
            prepareNextInputbuffer(n);
        if (m_failed)
            return;
        if (m_kit->processData(m_input.adresses(), n > 0 ? n : 0) != 0) {
            fail(-6);
            return;
        }
        const int e = m_current->validSamplesFilled() > 0
            ? m_current->validSamplesFilled()
            : static_cast<int>(m_input.validSamplesFilled() * m_lastAppliedStretch);
        m_expectedLength = kElastiqueProcessingAcceleration * e;
        m_processCalls = m_kit->getNumOfProcessCalls();
        m_callsDone = 0;
        m_framesPerCall = m_expectedLength / (m_processCalls + 2);
        m_state = 1;
        break;
    }
    case 1: {
        double due
            = m_framesPerCall > 0.0 ? (m_position + 1 - m_current->startPosition()) / m_framesPerCall + 0.5 : 0.0;
        const int dueCalls = due > 0.0 ? static_cast<int>(due) : 0;
        while (m_callsDone < m_processCalls && m_callsDone < dueCalls) {
            if (m_kit->processData() != 0) {
                fail(-7);
                return;
            }
            ++m_callsDone;
        }
        if (m_callsDone >= m_processCalls) {
            m_readyPosition = m_position + 1 + m_framesPerCall;
            m_state = 2;
        }
        break;
    }
    case 2:
        if (m_position + 1 >= m_readyPosition) {
            const int count = m_kit->getProcessedData(m_next->adresses(), m_next->length());
            m_next->setSamplesFilled(count);
            m_next->setStartPosition(m_current->endPosition());
            m_state = 3;
        }
        break;
    default:
        if (std::trunc(m_next->startPosition()) <= std::trunc(m_position + 1)) {
            switchOutBuffers();
            m_state = 0;
        }
        break;
    }
}

float ElastiqueReader::sampleAt(unsigned channel, double position) const
{
    if (m_current->covers(position))
        return m_current->sampleAtPosition(channel, position);
    if (m_next->covers(position))
        return m_next->sampleAtPosition(channel, position);
    return 0.0f;
}

void ElastiqueReader::readContinuousSample(unsigned channels, float* out, double x)
{
    elastiqueProcessing();
    const double y = x * m_currentStretch;
    const double step = y - m_position;
    if (vyxDj::fuzzyEqual5(step, 1.0)) {
        for (unsigned c = 0; c < channels; ++c)
            out[c] = m_current->sampleAtPosition(c, y);
    } else {
        const double f = y - std::trunc(y);
        for (ElastiqueAudioBuffer* b : { m_current, m_next })
            b->setStartPosition(std::trunc(b->startPosition()) + f);
        for (unsigned c = 0; c < channels; ++c) {
            const double a = sampleAt(c, y);
            const double b = sampleAt(c, y + 1);
            out[c] = static_cast<float>(a * (1.0 - f) + b * f);
        }
    }
    m_position = y;
    ++m_framesSinceApplied;
}

void ElastiqueStreamer::readOneSample(double x, unsigned channels, float* out)
{
    const double target = stretchForSpeed(m_speed);
    if (!vyxDj::fuzzyEqual5(target, m_reader.targetStretch()))
        m_reader.setSpeed(m_speed);
    if (needToJump(x, kJumpThreshold))
        m_reader.jumpToUnstretchedPosition(x);
    m_reader.readContinuousSample(channels, out, x);
}
