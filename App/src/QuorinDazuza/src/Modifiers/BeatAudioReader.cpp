#include "Modifiers/BeatAudioReader.h"

#include "Modifiers/DirectionTranslator.h"
#include "Modifiers/ElastiqueFader.h"

#include <cmath>
#include <limits>
#include <stdexcept>

const std::shared_ptr<BeatAudioReaderBase>& DummyBeatAudioReader::instance()
{
    static const std::shared_ptr<BeatAudioReaderBase> dummy = std::make_shared<DummyBeatAudioReader>();
    return dummy;
}

namespace {
// Made during static initialisation so the first use on the audio thread allocates nothing.
const bool g_dummyReady = static_cast<bool>(DummyBeatAudioReader::instance());
} // namespace

BeatAudioReader::BeatAudioReader(
    BeatAudioReaderSampleProvider* provider, bool useTimeStretching, int timeStretchMode, vyx::refptr<BeatGrid> grid)
    : m_audioFileSampleRate(provider ? provider->sampleRate() : 44100.0)
    , m_lastSamplePosition(grid ? grid->trackStartInSamples() : 0.0)
    , m_provider(provider)
    , m_beatGrid(std::move(grid))
    , m_audioFunction(&BeatAudioReader::audioUnstretched)
{
    (void)g_dummyReady;
    if (!useTimeStretching || !provider)
        return;
    m_elastiqueProvider = provider->elastiqueSampleProvider();
    if (!m_elastiqueProvider)
        throw std::runtime_error("Failed to cast sampleProvider to ElastiqueSampleProvider!");
    m_fader = std::make_shared<ElastiqueFader>(m_elastiqueProvider, timeStretchMode);
    m_audioFunction = &BeatAudioReader::audioWithElastique;
}

BeatAudioReader::~BeatAudioReader() = default;

double BeatAudioReader::beatToFrame(double beat) const
{
    if (!m_beatGrid)
        return 0.0;
    return BeatDomainResolver::positionInBeatsToPositionInSamples(m_beatGrid->getBeatAnchorCollection(), beat);
}

double BeatAudioReader::frameToBeat(double frame) const
{
    if (!m_beatGrid)
        return 0.0;
    return BeatDomainResolver::positionInSamplesToPositionInBeats(m_beatGrid->getBeatAnchorCollection(), frame);
}

int64_t BeatAudioReader::toProviderFrame(double frame)
{
    constexpr double kLimit = 9.0e18;
    if (!(frame == frame))
        return 0;
    if (frame >= kLimit)
        return static_cast<int64_t>(kLimit);
    if (frame <= -kLimit)
        return -static_cast<int64_t>(kLimit);
    return static_cast<int64_t>(frame);
}

void BeatAudioReader::audio(double& beat, unsigned channels, float* out)
{
    const double frame = beatToFrame(beat);
    (this->*m_muteFadeStep)();
    m_lastSamplePosition = frame;
    (this->*m_audioFunction)(frame, channels, out);
    for (unsigned c = 0; c < channels; ++c)
        out[c] *= m_gain;
}

void BeatAudioReader::audioUnstretched(double frame, unsigned channels, float* out)
{
    if (!m_provider) {
        for (unsigned c = 0; c < channels; ++c)
            out[c] = 0.0f;
        return;
    }
    m_provider->readOneSample(frame, channels, out);
}

void BeatAudioReader::audioWithElastique(double frame, unsigned channels, float* out)
{
    const double position = m_elastiqueProvider->directionTranslator().toVirtualPosition(frame);
    m_fader->readOneSample(position, channels, out);
}

void BeatAudioReader::jumpTo(double& beat)
{
    const double frame = m_beatGrid && m_beatGrid->isValid() ? beatToFrame(beat) : 0.0;
    (this->*m_muteFadeStep)();
    m_lastSamplePosition = frame;
}

void BeatAudioReader::setLastSamplePosition(double frame)
{
    (this->*m_muteFadeStep)();
    m_lastSamplePosition = frame;
}

void BeatAudioReader::setSystemSampleRate(double& rate)
{
    if (!(rate > 0.0))
        return; // a rate of 0 is ignored
    if (m_fader)
        m_fader->setSystemSampleRate(rate);
    m_systemSampleRate = rate;
    m_gainStep = 1.0f / (static_cast<float>(rate) * kDcFilterTimeInSeconds);
}

void BeatAudioReader::setBeatGrid(vyx::refptr<BeatGrid> grid)
{
    m_beatGrid = std::move(grid);
}

double BeatAudioReader::lengthInSamples() const
{
    return m_provider ? m_provider->lengthInSamples() : 0.0;
}

double BeatAudioReader::lengthInBeats() const
{
    if (!m_beatGrid || m_beatGrid->getBeatAnchorCollection().getNumberOfAnchors() == 0)
        return 0.0;
    const auto& anchors = m_beatGrid->getBeatAnchorCollection();
    const uint32_t d = BeatDomainResolver::getFirstAnchorDistanceToFirstBeatInBeats(
        anchors.getFirstAnchorIterator(), m_beatGrid->trackStartInSamples());
    // 32-bit wrap-around arithmetic: a grid that starts after its last beat gives a huge count,
    // never undefined behaviour.
    const uint32_t last = static_cast<uint32_t>(static_cast<uint64_t>(anchors.getAnchors().back().beatIndex));
    return static_cast<double>(static_cast<uint32_t>(last + 3u - d));
}

double BeatAudioReader::lastBeatPosition() const
{
    return frameToBeat(m_lastSamplePosition);
}

bool BeatAudioReader::isAtEnd()
{
    return m_lastSamplePosition > lengthInSamples() + 1.0;
}

bool BeatAudioReader::isBeatAtStart(double& beat) const
{
    const double trackStart = m_beatGrid ? m_beatGrid->trackStartInSamples() : 0.0;
    return beatToFrame(beat) + trackStart <= 0.0;
}

bool BeatAudioReader::isBeatAtEnd(double& beat) const
{
    return std::ceil(beatToFrame(beat)) >= lengthInSamples();
}

bool BeatAudioReader::isBeatValid(double beat) const
{
    return m_firstValidBeat <= beat && beat <= m_lastValidBeat;
}

void BeatAudioReader::createSpecialBufferAt(double beat, ElastiqueUtils::PreBufferPurpose& purpose)
{
    if (m_provider)
        m_provider->createSpecialBufferAt(toProviderFrame(beatToFrame(beat)), purpose);
}

bool BeatAudioReader::isMarkerReadyAndRequestIfNeeded(double beat, ElastiqueUtils::PreBufferPurpose& purpose)
{
    if (!m_provider)
        return false;
    return m_provider->isMarkerReadyAndRequestIfNeeded(toProviderFrame(beatToFrame(beat)), purpose);
}

bool BeatAudioReader::isPositionStreamed(double beat)
{
    if (!m_provider)
        return false;
    const double trackStart = m_beatGrid ? m_beatGrid->trackStartInSamples() : 0.0;
    return m_provider->isPositionStreamed(toProviderFrame(std::max(beatToFrame(beat), trackStart)));
}

void BeatAudioReader::setMuted(bool muted)
{
    if (muted == m_muted)
        return;
    m_muted = muted;
    m_muteFadeStep = muted ? &BeatAudioReader::updateMuteFadeOut : &BeatAudioReader::updateMuteFadeIn;
}

void BeatAudioReader::updateMuteFadeIn()
{
    m_gain += m_gainStep;
    if (m_gain >= 1.0f) {
        m_gain = 1.0f;
        m_muteFadeStep = &BeatAudioReader::updateMuteFadeDummy;
    }
}

void BeatAudioReader::updateMuteFadeOut()
{
    m_gain -= m_gainStep;
    if (m_gain <= 0.0f) {
        m_gain = 0.0f;
        m_muteFadeStep = &BeatAudioReader::updateMuteFadeDummy;
    }
}

unsigned BeatAudioReader::muteFadeLengthSamples() const
{
    // In double: a full fade at 44.1 kHz is 882 frames, which the single-precision constant misses.
    return static_cast<unsigned>(static_cast<double>(m_gain) * m_systemSampleRate * 0.02);
}

void BeatAudioReader::calculateBeatBoundaries()
{
    m_firstValidBeat = frameToBeat(-kPreRollTimeInSeconds * m_audioFileSampleRate);
    m_lastValidBeat = frameToBeat(lengthInSamples());
}
