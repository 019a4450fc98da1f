#include "Modifiers/ElastiqueFader.h"

#include "Modifiers/DirectionTranslator.h"

#include <cmath>

void ElastiqueFader::Ring::push(float v)
{
    samples[static_cast<std::size_t>(write)] = v;
    write = (write + 1) % kRingSize;
    if (count == kRingSize)
        read = (read + 1) % kRingSize; // full: the oldest sample is overwritten
    else
        ++count;
}

float ElastiqueFader::Ring::pop()
{
    if (count == 0)
        return 0.0f;
    const float v = samples[static_cast<std::size_t>(read)];
    read = (read + 1) % kRingSize;
    --count;
    return v;
}

ElastiqueFader::ElastiqueFader(ElastiqueSampleProvider* provider, int timeStretchMode)
    : m_provider(provider)
    , m_streamer(provider, 2 - timeStretchMode)
    , m_numChannels(std::min(provider->numChannels(), ElastiqueAudioBuffer::kMaxChannels))
{ }

ElastiqueFader::Render ElastiqueFader::renderState() const
{
    if (m_currentRender == &ElastiqueFader::renderStretched)
        return Render::Stretched;
    if (m_currentRender == &ElastiqueFader::renderFadingToStretched)
        return Render::FadingToStretched;
    if (m_currentRender == &ElastiqueFader::renderFadingToUnstretched)
        return Render::FadingToUnstretched;
    if (m_currentRender == &ElastiqueFader::renderContinuousFadingToUnstretched)
        return Render::ContinuousFadingToUnstretched;
    if (m_currentRender == &ElastiqueFader::renderFadingBetweenPositions)
        return Render::FadingBetweenPositions;
    if (m_currentRender == &ElastiqueFader::renderFadingBetweenPositionsUnstretched)
        return Render::FadingBetweenPositionsUnstretched;
    return Render::Unstretched;
}

void ElastiqueFader::readOneSample(double position, unsigned channels, float* out)
{
    (this->*m_currentRender)(channels, out, position);
    for (unsigned c = 0; c < channels && c < m_numChannels; ++c)
        m_lastOutput[c] = out[c];
    m_positionIncrement = position - m_lastPosition;
    m_lastPosition = position;
}

void ElastiqueFader::goTo(RenderFunction render, unsigned channels, float* out, double x)
{
    m_currentRender = render;
    (this->*render)(channels, out, x);
}

void ElastiqueFader::forceUnstretched(bool force)
{
    clearFadeBuffers();
    m_progress = 0.0;
    if (force) {
        if (!m_unstretchedForced)
            m_savedRender = m_currentRender;
        m_unstretchedForced = true;
        m_stretched = false;
        m_currentRender = &ElastiqueFader::renderUnstretched;
    } else {
        m_unstretchedForced = false;
        m_stretched = true;
        m_currentRender = m_savedRender;
    }
}

void ElastiqueFader::setDirection(vyxDj::PlayDirection direction, double position, bool a, bool b)
{
    if (!a && !b) {
        m_stretched ? prepareFadeBufferStretched() : prepareFadeBufferUnstretched();
        requestFade();
    }
    m_provider->setDirection(direction, position);
}

void ElastiqueFader::initiateJumpToPositionStretched(double position)
{
    if (m_rings[0].count == 0)
        prepareFadeBufferStretched();
    m_fadeFrom = position;
    m_progress = 0.0;
    m_fadeRequested = false;
}

void ElastiqueFader::initiateJumpToPositionUnstretched(double position)
{
    if (m_rings[0].count == 0)
        prepareFadeBufferUnstretched();
    m_fadeFrom = position;
    m_progress = 0.0;
    m_fadeRequested = false;
}

void ElastiqueFader::setSystemSampleRate(double rate)
{
    if (!(rate > 0.0))
        return; // a rate of 0 is ignored
    m_systemSampleRate = rate;
    m_streamer.setSystemSampleRate(rate);
    updateSampleRateRatio();
}

void ElastiqueFader::updateSampleRateRatio()
{
    m_rateRatio = m_provider->sampleRate() / m_systemSampleRate;
}

void ElastiqueFader::updateStretchAndPitch()
{
    if (m_speedLocked == m_handedLock && m_speed == m_handedSpeed)
        return;
    m_handedLock = m_speedLocked;
    m_handedSpeed = m_speedLocked ? 1.0 : m_speed;
    m_streamer.setSpeed(m_handedSpeed);
}

void ElastiqueFader::clearFadeBuffers()
{
    for (Ring& ring : m_rings)
        ring.clear();
    m_progress = 1.0;
}

void ElastiqueFader::fadeSampleBetweenTempBuffers(unsigned channels, float* out)
{
    blend(channels, out);
}

void ElastiqueFader::blend(unsigned channels, float* out)
{
    for (unsigned c = 0; c < channels && c < m_numChannels; ++c)
        out[c] = static_cast<float>((1.0 - m_progress) * m_a[c] + m_progress * m_b[c]);
}

void ElastiqueFader::readUnstretched(double x, float* out)
{
    m_provider->readInterpolatedSample(x, m_numChannels, out);
}

void ElastiqueFader::readStretched(double x, float* out)
{
    ElastiqueReader& reader = m_streamer.reader();
    if (!reader.usable()) {
        readUnstretched(x, out);
        return;
    }
    const double y = m_systemSampleRate / m_provider->sampleRate() * x;
    reader.setSpeed(m_streamer.speed());
    if (std::abs(reader.nextPositionWhenReadingContinuous() - y) >= ElastiqueStreamer::kJumpThreshold)
        reader.jumpToUnstretchedPosition(y);
    reader.readContinuousSample(m_numChannels, out, y);
    if (!reader.usable()) // failed on this very frame
        readUnstretched(x, out);
}

void ElastiqueFader::prepareFadeBufferStretched()
{
    clearFadeBuffers();
    std::array<float, ElastiqueAudioBuffer::kMaxChannels> frame {};
    for (int i = 0; i < kRingSize; ++i) {
        const double p = m_lastPosition + m_rateRatio * ((i + m_rateRatio) * m_handedSpeed);
        readStretched(p, frame.data());
        for (unsigned c = 0; c < m_numChannels; ++c)
            m_rings[c].push(frame[c]);
    }
    m_fadeIncrement = 1.0 / m_rings[0].count;
}

void ElastiqueFader::prepareFadeBufferUnstretched()
{
    clearFadeBuffers();
    std::array<float, ElastiqueAudioBuffer::kMaxChannels> frame {};
    for (int i = 0; i < kRingSize; ++i) {
        const double p = m_lastPosition + m_rateRatio * ((i + m_rateRatio) * m_handedSpeed);
        readUnstretched(p, frame.data());
        for (unsigned c = 0; c < m_numChannels; ++c)
            m_rings[c].push(frame[c]);
    }
    m_fadeIncrement = 1.0 / m_rings[0].count;
}

void ElastiqueFader::renderUnstretched(unsigned channels, float* out, double x)
{
    m_fadeToUnstretchedRequested = false;
    m_continuousFadeRequested = false;
    updateStretchAndPitch();
    if (m_fadeRequested) {
        if (m_rings[0].count == 0)
            prepareFadeBufferUnstretched();
        m_fadeFrom = x;
        m_fadeRequested = false;
        m_progress = 0.0;
        goTo(&ElastiqueFader::renderFadingBetweenPositionsUnstretched, channels, out, x);
    } else if (m_fadeToStretchedRequested) {
        goTo(&ElastiqueFader::renderFadingToStretched, channels, out, x);
        m_fadeRequested = false;
        m_fadeToStretchedRequested = false;
    } else {
        readUnstretched(x, out);
    }
}

void ElastiqueFader::renderStretched(unsigned channels, float* out, double x)
{
    if (m_continuousFadeRequested) {
        m_continuousFadeRequested = false;
        m_continuousPosition = m_lastPosition;
        m_currentRender = &ElastiqueFader::renderContinuousFadingToUnstretched; // from the next frame on
    }
    if (x == m_lastPosition) {
        for (unsigned c = 0; c < channels && c < m_numChannels; ++c)
            out[c] = m_lastOutput[c];
        return;
    }
    updateStretchAndPitch();
    if (m_fadeRequested) {
        if (m_rings[0].count == 0)
            prepareFadeBufferStretched();
        m_fadeFrom = x;
        m_fadeRequested = false;
        m_progress = 0.0;
        goTo(&ElastiqueFader::renderFadingBetweenPositions, channels, out, x);
    } else if (m_fadeToUnstretchedRequested) {
        goTo(&ElastiqueFader::renderFadingToUnstretched, channels, out, x);
        m_fadeToUnstretchedRequested = false;
    } else {
        m_fadeToStretchedRequested = false;
        readStretched(x, out);
    }
}

void ElastiqueFader::renderFadingToStretched(unsigned channels, float* out, double x)
{
    if (m_progress >= 1.0) {
        m_stretched = true;
        m_progress = 0.0;
        goTo(&ElastiqueFader::renderStretched, channels, out, x);
        return;
    }
    m_progress += m_fadeIncrement;
    readUnstretched(x, m_a.data());
    readStretched(x, m_b.data());
    blend(channels, out);
}

void ElastiqueFader::renderFadingToUnstretched(unsigned channels, float* out, double x)
{
    m_progress += m_fadeIncrement;
    if (m_progress >= 1.0) {
        m_stretched = false;
        m_progress = 0.0;
        goTo(&ElastiqueFader::renderUnstretched, channels, out, x);
        m_continuousFadeRequested = false;
        return;
    }
    readStretched(x, m_a.data());
    readUnstretched(x, m_b.data());
    blend(channels, out);
}

void ElastiqueFader::renderContinuousFadingToUnstretched(unsigned channels, float* out, double x)
{
    m_continuousFadeRequested = false;
    m_progress += m_fadeIncrement;
    if (m_progress >= 1.0) {
        m_progress = 0.0;
        m_stretched = false;
        goTo(&ElastiqueFader::renderUnstretched, channels, out, x);
        return;
    }
    m_continuousPosition += m_handedSpeed * m_rateRatio;
    readStretched(m_continuousPosition, m_a.data());
    readUnstretched(x, m_b.data());
    blend(channels, out);
}

void ElastiqueFader::renderFadingBetweenPositions(unsigned channels, float* out, double x)
{
    if (m_progress >= 1.0 || m_rings[0].count == 0) {
        m_stretched = true;
        m_progress = 0.0;
        goTo(&ElastiqueFader::renderStretched, channels, out, x);
        return;
    }
    const int c = m_rings[0].count;
    m_progress += m_fadeIncrement;
    readStretched(m_fadeFrom + (kRingSize - c) * m_handedSpeed * m_rateRatio, m_b.data());
    for (unsigned ch = 0; ch < m_numChannels; ++ch)
        m_a[ch] = m_rings[ch].pop();
    blend(channels, out);
}

void ElastiqueFader::renderFadingBetweenPositionsUnstretched(unsigned channels, float* out, double x)
{
    if (m_progress >= 1.0 || m_rings[0].count == 0) {
        m_stretched = false;
        m_progress = 0.0;
        goTo(&ElastiqueFader::renderUnstretched, channels, out, x);
        return;
    }
    m_progress += m_fadeIncrement;
    readUnstretched(x, m_b.data());
    for (unsigned ch = 0; ch < m_numChannels; ++ch)
        m_a[ch] = m_rings[ch].pop();
    blend(channels, out);
}
