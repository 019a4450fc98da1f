#include "Modifiers/TimeStretcherKit.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>

using RubberBand::RubberBandStretcher;

std::unique_ptr<TimeStretcherKit> TimeStretcherKit::createInstance(
    unsigned channels, float sampleRate, int version, float, int& error)
{
    error = 0;
    if (channels == 0 || channels > 8 || !(sampleRate >= 8000.0f && sampleRate <= 384000.0f)) {
        error = -1;
        return {};
    }
    // Smooth transients: the faster engine's phase resets at detected transients detune held
    // tones by a quarter of a semitone at +8 %. The version names the engine: the finer one when asked for 2, else the
    // faster one, which fits four decks in a period.
    const int engine = version == 2 ? RubberBandStretcher::OptionEngineFiner : RubberBandStretcher::OptionEngineFaster;
    const int options = RubberBandStretcher::OptionProcessRealTime | RubberBandStretcher::OptionThreadingNever
        | RubberBandStretcher::OptionPitchHighConsistency | RubberBandStretcher::OptionTransientsSmooth | engine;
    return std::unique_ptr<TimeStretcherKit>(new TimeStretcherKit(channels, sampleRate, options));
}

TimeStretcherKit::TimeStretcherKit(unsigned channels, float sampleRate, int options)
    : m_stretcher(new RubberBandStretcher(static_cast<std::size_t>(sampleRate), channels, options))
    , m_channels(channels)
    , m_scratch(channels, std::vector<float>(kMaxFramesNeeded))
    , m_scratchPointers(channels)
    , m_zeroPointers(channels)
    , m_zeros(kMaxFramesNeeded, 0.0f)
{
    m_stretcher->setMaxProcessSize(kMaxFramesNeeded);
    for (unsigned c = 0; c < channels; ++c) {
        m_scratchPointers[c] = m_scratch[c].data();
        m_zeroPointers[c] = m_zeros.data();
    }
    warmUp();
}

void TimeStretcherKit::runSilence(int blocks)
{
    for (int i = 0; i < blocks; ++i) {
        const std::size_t n = std::clamp<std::size_t>(m_stretcher->getSamplesRequired(), 1, kMaxFramesNeeded);
        m_stretcher->process(m_zeroPointers.data(), n, false);
        int available;
        while ((available = m_stretcher->available()) > 0)
            m_stretcher->retrieve(m_scratchPointers.data(), std::min<std::size_t>(available, kMaxFramesNeeded));
    }
}

void TimeStretcherKit::warmUp()
{
    struct Factors
    {
        double stretch;
        double pitch;
    };
    // The largest buffers: the longest stretch at each end of the tune range, the shortest.
    const Factors extremes[] = {
        { kMaxCombinedFactor, 1.0 },
        { kMaxCombinedFactor / kMaxPitch, kMaxPitch },
        { kMaxCombinedFactor / kMinPitch, kMinPitch },
        { kMinStretch, kMinPitch },
        { kMinStretch, kMaxPitch },
    };
    for (const Factors& f : extremes) {
        setStretchPitchQFactor(static_cast<float>(f.stretch), static_cast<float>(f.pitch), true);
        runSilence(4);
    }
    // Every semitone of tune, twice: the resampler alternates between two tables.
    m_stretcher->setTimeRatio(1.0);
    for (int pass = 0; pass < 2; ++pass)
        for (int semitone = -12; semitone <= 12; ++semitone) {
            m_stretcher->setPitchScale(std::pow(2.0, semitone / 12.0));
            runSilence(2);
        }
    m_stretcher->setPitchScale(1.0);
    runSilence(4);
    measureExtraDelay();
    m_stretcher->reset();
    m_ratio = 1.0;
    m_inputDelivered = 0.0;
}

void TimeStretcherKit::measureExtraDelay()
{
    // Once its resampler has run at another ratio, the library delays its output by a few frames
    // more than the start delay it reports. A click through a restart at 1:1 shows by how much;
    // restarts drop that too, so the first output frame is the first input frame.
    m_extraDelay = 0;
    m_stretcher->reset();
    std::size_t pad = m_stretcher->getPreferredStartPad();
    while (pad > 0) {
        const std::size_t n = std::min<std::size_t>(pad, kMaxFramesNeeded);
        m_stretcher->process(m_zeroPointers.data(), n, false);
        pad -= n;
    }
    std::size_t toDrop = m_stretcher->getStartDelay();
    std::vector<std::vector<float>> click(m_channels, std::vector<float>(kMaxFramesNeeded, 0.0f));
    std::vector<const float*> clickPointers(m_channels);
    for (unsigned c = 0; c < m_channels; ++c) {
        click[c][0] = 1.0f;
        clickPointers[c] = click[c].data();
    }
    std::size_t frame = 0;
    std::size_t peakFrame = 0;
    float peak = 0.0f;
    for (int block = 0; block < 8; ++block) {
        const std::size_t n = std::clamp<std::size_t>(m_stretcher->getSamplesRequired(), 1, kMaxFramesNeeded);
        m_stretcher->process(block == 0 ? clickPointers.data() : m_zeroPointers.data(), n, false);
        int available;
        while ((available = m_stretcher->available()) > 0) {
            const std::size_t got
                = m_stretcher->retrieve(m_scratchPointers.data(), std::min<std::size_t>(available, kMaxFramesNeeded));
            for (std::size_t i = 0; i < got; ++i, ++frame) {
                if (frame < toDrop)
                    continue;
                const float v = std::fabs(m_scratch[0][i]);
                if (v > peak) {
                    peak = v;
                    peakFrame = frame - toDrop;
                }
            }
        }
    }
    // A few frames at most; anything else is not a measurement to trust.
    if (peak > 0.1f && peakFrame < 64)
        m_extraDelay = peakFrame;
}

TimeStretcherKit::~TimeStretcherKit() = default;

void TimeStretcherKit::reset()
{
    m_stretcher->reset();
    m_toDrop = 0;
    m_inputDelivered = 0.0;
}

int TimeStretcherKit::getPreFramesNeeded() const
{
    return static_cast<int>(std::min<std::size_t>(m_stretcher->getSamplesRequired() + 1024, kMaxFramesNeeded / 2));
}

void TimeStretcherKit::dropStartDelay()
{
    while (m_toDrop > 0) {
        const int available = m_stretcher->available();
        if (available <= 0)
            return;
        const std::size_t n = std::min<std::size_t>(
            { m_toDrop, static_cast<std::size_t>(available), static_cast<std::size_t>(kMaxFramesNeeded) });
        m_stretcher->retrieve(m_scratchPointers.data(), n);
        m_toDrop -= n;
    }
}

int TimeStretcherKit::retrieve(float** out, int capacity)
{
    dropStartDelay();
    if (m_toDrop > 0 || capacity <= 0)
        return 0;
    const int available = m_stretcher->available();
    if (available <= 0)
        return 0;
    const std::size_t n = m_stretcher->retrieve(out, static_cast<std::size_t>(std::min(available, capacity)));
    m_inputDelivered += static_cast<double>(n) / m_ratio;
    return static_cast<int>(n);
}

int TimeStretcherKit::preProcessData(float** in, int frames, float** out, int capacity)
{
    // Silence of the preferred length first, so the first real frame is not faded in; the start
    // delay the library reports is dropped from the output.
    std::size_t pad = m_stretcher->getPreferredStartPad();
    while (pad > 0) {
        const std::size_t n = std::min<std::size_t>(pad, kMaxFramesNeeded);
        m_stretcher->process(m_zeroPointers.data(), n, false);
        pad -= n;
    }
    m_toDrop = m_stretcher->getStartDelay() + static_cast<std::size_t>(std::lround(m_extraDelay * m_ratio));
    processData(in, frames);
    return retrieve(out, capacity);
}

int TimeStretcherKit::getFramesNeeded() const
{
    return static_cast<int>(std::min<std::size_t>(m_stretcher->getSamplesRequired(), kMaxFramesNeeded));
}

int TimeStretcherKit::processData(float** in, int frames)
{
    if (frames < 0 || frames > kMaxFramesNeeded)
        return -1;
    if (frames > 0)
        m_stretcher->process(in, static_cast<std::size_t>(frames), false);
    return 0;
}

int TimeStretcherKit::getProcessedData(float** out, int capacity)
{
    return retrieve(out, capacity);
}

int TimeStretcherKit::setStretchPitchQFactor(float stretch, float pitch, bool)
{
    if (!(stretch > 0.0f) || !(pitch > 0.0f) || !std::isfinite(stretch) || !std::isfinite(pitch))
        return -1;
    double s = std::clamp(static_cast<double>(stretch), kMinStretch, kMaxStretch);
    double p = std::clamp(static_cast<double>(pitch), kMinPitch, kMaxPitch);
    // Beyond these combined factors the library reallocates its windows inside process(), which
    // the audio thread must not do: the stretch gives way above, the pitch below.
    if (s * p > kMaxCombinedFactor)
        s = kMaxCombinedFactor / p;
    if (s * p < kMinCombinedFactor)
        p = kMinCombinedFactor / s;
    m_ratio = s;
    m_stretcher->setTimeRatio(s);
    m_stretcher->setPitchScale(p);
    return 0;
}
