#include "vyxTrackAnalysis/BeatGrid.h"

#include "BeatMath.h"

#include <QDataStream>
#include <QIODevice>

#include <cmath>
#include <exception>

namespace {

// Largest magnitude at which a sample or beat position still has fractional precision; beyond
// it (about 6.5 years of audio at 44.1 kHz) a grid can only come from damaged data.
constexpr double kLargestPosition = 9007199254740992.0; // 2^53

} // namespace

const std::pair<double, double> BeatGrid::kTempoRange { 30.0, 250.0 };

BeatGrid::BeatGrid(double sampleRate, double trackLengthInSamples, double downbeatPosition, double bpm, bool valid,
    double trackStartInSamples)
    : m_sampleRate(sampleRate)
    , m_trackLengthInSamples(trackLengthInSamples)
    , m_valid(valid)
    , m_source(Source::Analysed)
    , m_trackStartInSamples(trackStartInSamples)
    , m_dataContainedStartOffset(true)
{
    try {
        BeatGridMutator::setTempo(m_anchors, bpm, trackLengthInSamples, sampleRate, trackStartInSamples);
        BeatGridMutator::setDownbeat(m_anchors, downbeatPosition, trackLengthInSamples, trackStartInSamples);
    } catch (const std::exception&) {
        // Only non-finite or absurd rates, lengths or starts get here; the damage check below
        // turns the grid into the placeholder.
        m_anchors.getAnchors().clear();
    }
    fallBackToPlaceholderIfDamaged();
    m_anchors.setCurrentStateAsInitialState();
}

BeatGrid::BeatGrid(
    double sampleRate, double trackLengthInSamples, std::vector<BeatAnchor> anchors, double trackStartInSamples)
    : m_anchors(std::move(anchors))
    , m_sampleRate(sampleRate)
    , m_trackLengthInSamples(trackLengthInSamples)
    , m_valid(true)
    , m_source(Source::Imported)
    , m_trackStartInSamples(trackStartInSamples)
    , m_dataContainedStartOffset(true)
{
    fallBackToPlaceholderIfDamaged();
    m_anchors.setCurrentStateAsInitialState();
}

BeatGrid::BeatGrid(const QByteArray& bytes)
{
    fillByBeatDataChunk(bytes);
}

vyx::refptr<BeatGrid> BeatGrid::createDummyBeatGrid(double trackStartInSamples)
{
    return vyx::make<BeatGrid>(kInitialSampleRate, kEmptyTrackLengthInSamples,
        trackStartInSamples + kDefaultDownBeatLocation, kStandardTempo, false, trackStartInSamples);
}

QByteArray BeatGrid::serialize() const
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << m_sampleRate << m_trackLengthInSamples << m_valid;
    const QByteArray block = m_anchors.serialize();
    stream.writeRawData(block.constData(), block.size());
    stream << static_cast<qint8>(m_source) << m_trackStartInSamples;
    return bytes;
}

void BeatGrid::fillByBeatDataChunk(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    stream >> m_sampleRate >> m_trackLengthInSamples >> m_valid;
    m_anchors.fillByDataChunk(stream);
    if (stream.atEnd() || stream.status() != QDataStream::Ok) {
        m_source = Source::Analysed;
    } else {
        qint8 source = 0;
        stream >> source;
        m_source = static_cast<Source>(source);
        if (stream.atEnd()) {
            m_trackStartInSamples = 0.0;
        } else {
            stream >> m_trackStartInSamples;
            m_dataContainedStartOffset = true;
        }
    }
    fallBackToPlaceholderIfDamaged();
}

bool BeatGrid::anchorsAreUsable(const BeatAnchorCollection::Anchors& anchors)
{
    if (anchors.size() < 2) {
        return false;
    }
    for (size_t i = 0; i < anchors.size(); ++i) {
        const BeatAnchor& a = anchors[i];
        if (!std::isfinite(a.samplePosition) || std::fabs(a.samplePosition) > kLargestPosition
            || std::abs(static_cast<double>(a.beatIndex)) > kLargestPosition) {
            return false;
        }
        if (i + 1 == anchors.size()) {
            break;
        }
        const BeatAnchor& b = anchors[i + 1];
        // Range first: the difference below must not overflow for a beat index near the limits.
        if (std::abs(static_cast<double>(b.beatIndex)) > kLargestPosition) {
            return false;
        }
        if (a.beatsToNextAnchor == 0 || !(b.samplePosition > a.samplePosition)
            || b.beatIndex - a.beatIndex != static_cast<int64_t>(a.beatsToNextAnchor)) {
            return false;
        }
    }
    return true;
}

void BeatGrid::fallBackToPlaceholderIfDamaged()
{
    const bool numbersUsable
        = std::isfinite(m_sampleRate) && std::isfinite(m_trackLengthInSamples) && std::isfinite(m_trackStartInSamples);
    if (numbersUsable && anchorsAreUsable(m_anchors.getAnchors())) {
        if (!anchorsAreUsable(m_anchors.getInitialAnchors())) {
            m_anchors.setCurrentStateAsInitialState();
        }
        return;
    }
    // The placeholder's two anchors: beat -4 two seconds before the start at 120 beats per
    // minute, and beat 1 half a second after it.
    const double start = std::isfinite(m_trackStartInSamples) && std::fabs(m_trackStartInSamples) < kLargestPosition
        ? m_trackStartInSamples
        : 0.0;
    m_anchors.getAnchors() = { BeatAnchor(start - 88200.0, 5, -4), BeatAnchor(start + 22050.0, 0, 1) };
    m_anchors.setCurrentStateAsInitialState();
    if (!std::isfinite(m_sampleRate) || m_sampleRate <= 0.0) {
        m_sampleRate = kInitialSampleRate;
    }
    if (!std::isfinite(m_trackLengthInSamples)) {
        m_trackLengthInSamples = kEmptyTrackLengthInSamples;
    }
    m_trackStartInSamples = start;
    m_valid = false;
}

bool BeatGrid::isValid() const
{
    return m_valid && m_anchors.getNumberOfAnchors() > 1;
}

BeatGrid::Editability BeatGrid::getEditability(float relativePosition, bool locked) const
{
    Editability result;
    if (!m_valid || m_anchors.getNumberOfAnchors() <= 1 || locked) {
        return result;
    }
    const double b = positionInSamplesToPositionInBeats(static_cast<double>(relativePosition) * m_trackLengthInSamples);
    const auto& anchors = m_anchors.getAnchors();
    result.canEdit = true;
    result.isInLastSegment = b + 0.01 >= static_cast<double>(anchors[anchors.size() - 2].beatIndex);
    for (size_t i = 1; i + 1 < anchors.size(); ++i) {
        if (std::fabs(b - static_cast<double>(anchors[i].beatIndex)) < 1.0) {
            result.isNearManualAnchor = true;
            break;
        }
    }
    result.canEditTempo = result.isInLastSegment && (relativePosition > 0.0f || anchors.size() == 2);
    return result;
}

void BeatGrid::ensureTempoIsInRange(double& tempo)
{
    if (tempo > kTempoRange.first && tempo < kTempoRange.second) {
        return;
    }
    tempo = tempo >= kTempoRange.second ? kTempoRange.second : kTempoRange.first;
}

double BeatGrid::positionInBeatsToPositionInSamples(double beatPosition) const
{
    return BeatDomainResolver::positionInBeatsToPositionInSamples(m_anchors, beatPosition);
}

double BeatGrid::positionInSamplesToPositionInBeats(double samplePosition) const
{
    return BeatDomainResolver::positionInSamplesToPositionInBeats(m_anchors, samplePosition);
}

double BeatGrid::positionInBeatsToPositionInSeconds(double beatPosition) const
{
    return positionInBeatsToPositionInSamples(beatPosition) / m_sampleRate;
}

double BeatGrid::getFirstDownbeatPosition() const
{
    return positionInBeatsToPositionInSamples(0.0);
}

double BeatGrid::getFirstDownBeatOffsetInBeats() const
{
    return getFirstDownbeatPosition() / getBeatLengthAfterPositionInBeats(0.0);
}

double BeatGrid::getBeatLengthAfterPositionInBeats(double beatPosition) const
{
    if (m_anchors.getNumberOfAnchors() < 2) {
        return 0.0;
    }
    return BeatDomainResolver::getBeatLengthAfterAnchor(m_anchors.getAnchorIteratorBeforeBeatPosition(beatPosition));
}

double BeatGrid::getTempoInBpmAfterPositionInBeats(double beatPosition) const
{
    if (m_anchors.getNumberOfAnchors() < 2) {
        return 0.0;
    }
    return BeatDomainResolver::getTempoAfterAnchor(
        m_anchors.getAnchorIteratorBeforeBeatPosition(beatPosition), m_sampleRate);
}

double BeatGrid::getTempoInBpmSlightlyAfterPosition(double beatPosition) const
{
    return getTempoInBpmAfterPositionInBeats(beatPosition + 0.01);
}

double BeatGrid::getTempoInBpmAtFirstAnchor() const
{
    if (m_anchors.getNumberOfAnchors() < 2) {
        return 0.0;
    }
    return BeatDomainResolver::getTempoAfterAnchor(m_anchors.getFirstAnchorIterator(), m_sampleRate);
}

double BeatGrid::getMeanTempoInBpm() const
{
    if (m_anchors.getNumberOfAnchors() < 2) {
        return 0.0;
    }
    return BeatDomainResolver::getMeanTempoInBetweenAnchors(
        *m_anchors.getFirstAnchorIterator(), *m_anchors.getLastAnchorIterator(), m_sampleRate);
}

int32_t BeatGrid::getNumberOfFullBeatsInTrack() const
{
    return BeatDomainResolver::getTotalNumberOfFullBeats(m_anchors, m_trackStartInSamples);
}

int64_t BeatGrid::getBeatIndexAtPosition(double samplePosition) const
{
    const double beats = positionInSamplesToPositionInBeats(samplePosition) - positionInSamplesToPositionInBeats(0.0);
    if (!(std::fabs(beats) < beatmath::kTwoPow63)) {
        return 0;
    }
    return static_cast<int64_t>(beats);
}

double BeatGrid::trackLengthInSeconds() const
{
    return positionInBeatsToPositionInSamples(positionInSamplesToPositionInBeats(m_trackLengthInSamples))
        / m_sampleRate;
}

std::vector<BeatInfo> BeatGrid::getBeatInfos(double referencePosition, double maxBpm) const
{
    const double minutes = m_trackLengthInSamples / (m_sampleRate * 60.0);
    if (!(minutes >= 0.0 && minutes < 4294967295.0) || !(maxBpm >= 0.0)) {
        return {};
    }
    const uint32_t m = static_cast<uint32_t>(minutes) + 1u;
    const double count = std::fma(static_cast<double>(m), maxBpm, 4.0) + 1.0;
    const uint32_t maxCount = beatmath::toCount(count);
    return BeatDomainResolver::getBeatInfos(m_anchors, referencePosition, maxCount, m_trackStartInSamples);
}
