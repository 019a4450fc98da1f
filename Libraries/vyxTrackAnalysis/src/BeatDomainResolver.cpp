#include "vyxTrackAnalysis/BeatAnchor.h"

#include "BeatMath.h"
#include "vyx/NanCast.h"

#include <boost/numeric/conversion/converter_policies.hpp>

#include <algorithm>
#include <cmath>

namespace {

using beatmath::kEpsilon51;
using beatmath::kEpsilon52;
using beatmath::kTwoPow63;

bool hasSegment(const BeatAnchorCollection& collection)
{
    return collection.getNumberOfAnchors() >= 2;
}

// The beat position of a sample position before snapping; needs two anchors.
double unsnappedBeatPosition(const BeatAnchorCollection& collection, double samplePosition)
{
    const auto it = collection.getAnchorIteratorBeforeSamplePosition(samplePosition);
    return (samplePosition - it->samplePosition)
            / (((it + 1)->samplePosition - it->samplePosition) / static_cast<double>(it->beatsToNextAnchor))
        + static_cast<double>(it->beatIndex);
}

} // namespace

double BeatDomainResolver::snapToInteger(double value, double tolerance)
{
    double r = std::round(value);
    if (!std::isfinite(r)) {
        throw vyx::nan_cast();
    }
    if (r <= -kTwoPow63) {
        throw boost::numeric::negative_overflow();
    }
    if (r >= kTwoPow63) {
        throw boost::numeric::positive_overflow();
    }
    r = static_cast<double>(static_cast<int64_t>(r));
    return std::fabs(value - r) <= tolerance ? r : value;
}

double BeatDomainResolver::snapToIntegerOrKeep(double value, double tolerance) noexcept
{
    const double r = std::round(value);
    // Outside the signed 64-bit range no double is fractional anyway: nothing to snap.
    if (!std::isfinite(r) || r <= -kTwoPow63 || r >= kTwoPow63) {
        return value;
    }
    const double whole = static_cast<double>(static_cast<int64_t>(r));
    return std::fabs(value - whole) <= tolerance ? whole : value;
}

double BeatDomainResolver::calcFramesPerBeat(const BeatAnchor& a, const BeatAnchor& b)
{
    return (b.samplePosition - a.samplePosition) / static_cast<double>(b.beatIndex - a.beatIndex);
}

double BeatDomainResolver::getNumberSamplesAfterAnchor(const_iterator it)
{
    return (it + 1)->samplePosition - it->samplePosition;
}

double BeatDomainResolver::getBeatLengthAfterAnchor(const_iterator it)
{
    return ((it + 1)->samplePosition - it->samplePosition) / static_cast<double>(it->beatsToNextAnchor);
}

double BeatDomainResolver::getBarLengthAfterAnchor(const_iterator it)
{
    return ((it + 1)->samplePosition - it->samplePosition) / static_cast<double>(it->beatsToNextAnchor) * 4.0;
}

double BeatDomainResolver::getTempoAfterAnchor(const_iterator it, double sr)
{
    return static_cast<double>(it->beatsToNextAnchor) / ((it + 1)->samplePosition - it->samplePosition) * sr * 60.0;
}

double BeatDomainResolver::getMeanTempoInBetweenAnchors(const BeatAnchor& a, const BeatAnchor& b, double sr)
{
    return (static_cast<double>(b.beatIndex) - static_cast<double>(a.beatIndex)) / (b.samplePosition - a.samplePosition)
        * sr * 60.0;
}

uint32_t BeatDomainResolver::getFirstAnchorDistanceToFirstBeatInBeats(const_iterator first, double trackStart)
{
    const double barLength
        = ((first + 1)->samplePosition - first->samplePosition) / static_cast<double>(first->beatsToNextAnchor) * 4.0;
    double x = (trackStart - first->samplePosition) / barLength;
    x = snapToIntegerOrKeep(x, (std::fabs(x) + 1.0) * kEpsilon51);
    return beatmath::toCount(std::ceil(4.0 * x));
}

bool BeatDomainResolver::isGridEquidistant(const BeatAnchorCollection& collection)
{
    return collection.getNumberOfAnchors() == 2;
}

int32_t BeatDomainResolver::getTotalNumberOfFullBeats(const BeatAnchorCollection& collection, double trackStart)
{
    if (!hasSegment(collection)) {
        return 0;
    }
    const uint32_t lastIndex = static_cast<uint32_t>(collection.getLastAnchorIterator()->beatIndex);
    const uint32_t distance = getFirstAnchorDistanceToFirstBeatInBeats(collection.getFirstAnchorIterator(), trackStart);
    return static_cast<int32_t>(lastIndex + 3u - distance);
}

double BeatDomainResolver::positionInBeatsToPositionInSamples(
    const BeatAnchorCollection& collection, double beatPosition)
{
    if (!hasSegment(collection)) {
        return 0.0;
    }
    const const_iterator it = collection.getAnchorIteratorBeforeBeatPosition(beatPosition);
    const double beatLength
        = ((it + 1)->samplePosition - it->samplePosition) / static_cast<double>(it->beatsToNextAnchor);
    const double s = std::fma(beatPosition - static_cast<double>(it->beatIndex), beatLength, it->samplePosition);
    if (std::isnan(s)) {
        return 0.0;
    }
    return snapToIntegerOrKeep(s, (std::fabs(s) + 1.0) * kEpsilon52);
}

double BeatDomainResolver::positionInSamplesToPositionInBeats(
    const BeatAnchorCollection& collection, double samplePosition)
{
    if (!hasSegment(collection)) {
        return 0.0;
    }
    const double b = unsnappedBeatPosition(collection, samplePosition);
    if (std::isnan(b)) {
        return 0.0;
    }
    return snapToIntegerOrKeep(b, (std::fabs(b) + 1.0) * kEpsilon52);
}

int64_t BeatDomainResolver::getFirstBarNumber(const BeatAnchorCollection& collection, double referencePosition)
{
    if (!hasSegment(collection)) {
        return -1;
    }
    const double raw = unsnappedBeatPosition(collection, referencePosition);
    if (std::isnan(raw)) {
        return -1;
    }
    const double b = snapToIntegerOrKeep(raw, (std::fabs(raw) + 1.0) * kEpsilon52);
    const double quarter = std::round(b * 0.25);
    if (!(std::fabs(quarter) < kTwoPow63)) {
        return -1;
    }
    const int64_t r = static_cast<int64_t>(quarter);
    return r >= 0 ? -(r + 1) : -r;
}

std::vector<BeatInfo> BeatDomainResolver::getBeatInfos(
    const BeatAnchorCollection& collection, double referencePosition, uint32_t maxCount, double trackStart)
{
    std::vector<BeatInfo> list;
    if (!hasSegment(collection)) {
        return list;
    }
    const uint32_t total = static_cast<uint32_t>(getTotalNumberOfFullBeats(collection, trackStart));
    list.reserve(std::min(maxCount, total));
    uint32_t startOffset = getFirstAnchorDistanceToFirstBeatInBeats(collection.getFirstAnchorIterator(), trackStart);
    int64_t barCounter = getFirstBarNumber(collection, referencePosition);
    bool isAnchor = false;
    for (const_iterator it = collection.getFirstAnchorIterator(); it + 1 != collection.getEndAnchorIterator(); ++it) {
        generateBeatInfosAfterAnchor(it, list, startOffset, barCounter, isAnchor, maxCount);
        startOffset = 0;
        isAnchor = true;
    }
    return list;
}

int64_t BeatDomainResolver::generateBeatInfosAfterAnchor(const_iterator it, std::vector<BeatInfo>& list,
    uint32_t startOffset, int64_t& barCounter, bool& isAnchor, uint32_t maxCount)
{
    const uint32_t n = it->beatsToNextAnchor;
    const double framesPerBeat = ((it + 1)->samplePosition - it->samplePosition) / static_cast<double>(n);
    double position = std::fma(static_cast<double>(startOffset), framesPerBeat, it->samplePosition);
    const uint32_t first = static_cast<uint32_t>(it->beatIndex);
    uint32_t beat = first + startOffset;
    const uint32_t limit = std::min(maxCount, n);
    if (startOffset > limit) {
        // Only a damaged grid starts a segment past its end; counting up to the limit from there
        // would wrap through the whole 32-bit range.
        return barCounter;
    }
    while (beat - first != limit) {
        const uint32_t inBar = beat & 3u;
        if (inBar == 0) {
            ++barCounter;
            if (barCounter == 0) {
                barCounter = 1;
            }
        }
        list.emplace_back(position, static_cast<uint32_t>(list.size()), inBar, isAnchor, barCounter);
        isAnchor = false;
        ++beat;
        position += framesPerBeat;
    }
    return barCounter;
}
