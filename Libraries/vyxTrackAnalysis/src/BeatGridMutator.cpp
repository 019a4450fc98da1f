#include "vyxTrackAnalysis/BeatGrid.h"

#include "BeatMath.h"

#include <cmath>
#include <limits>

namespace {

using beatmath::kEpsilon51;
using beatmath::toCount;

} // namespace

void BeatGridMutator::parseAnchors(Anchors& anchors)
{
    if (anchors.empty()) {
        return;
    }
    const BeatAnchor last = anchors.back();
    size_t kept = 0;
    for (size_t i = 0; i < anchors.size(); ++i) {
        const BeatAnchor anchor = anchors[i];
        if (anchor.beatsToNextAnchor == 0 && anchor != last) {
            continue;
        }
        bool repeated = false;
        for (size_t j = 0; j < kept; ++j) {
            // 0.0 and -0.0 compare equal, as they should.
            if (anchors[j].samplePosition == anchor.samplePosition) {
                repeated = true;
                break;
            }
        }
        if (!repeated) {
            anchors[kept++] = anchor;
        }
    }
    anchors.resize(kept);
}

double BeatGridMutator::wrapPositionIntoFirstBarBeforeTrack(double barLength, double position, double trackStart)
{
    double m = std::fmod(position - trackStart, barLength);
    if (m >= 0.0) {
        m -= barLength;
    }
    return trackStart + m;
}

void BeatGridMutator::setFirstAnchorBeforeTrack(BeatAnchorCollection& collection, double trackStart)
{
    Anchors& anchors = collection.getAnchors();
    BeatAnchor& first = anchors[0];
    const double firstPos = first.samplePosition;
    const uint32_t firstCount = first.beatsToNextAnchor;
    const double barLength = (anchors[1].samplePosition - firstPos) / static_cast<double>(firstCount) * 4.0;
    double d = (firstPos - trackStart) / barLength;
    // Throws on NaN, infinity and overflow, as snapping does everywhere off the audio thread.
    const double r = BeatDomainResolver::snapToInteger(std::round(d), 0.0);
    double correction = 0.0;
    if (std::fabs(d - r) <= (std::fabs(d) + 1.0) * kEpsilon51) {
        d = r;
        correction = std::fma(r, barLength, -firstPos) + trackStart;
    }
    const int64_t g = static_cast<int64_t>(std::floor(d)) + 1;
    first.samplePosition = firstPos + std::fma(-static_cast<double>(g), barLength, correction);
    first.beatsToNextAnchor = firstCount + static_cast<uint32_t>(4 * g);
    for (size_t i = 1; i < anchors.size(); ++i) {
        anchors[i].beatIndex += 4 * g;
        anchors[i].samplePosition += correction;
    }
}

int64_t BeatGridMutator::setLastAnchorAfterTrack(
    BeatAnchorCollection& collection, double trackLength, double trackStart)
{
    Anchors& anchors = collection.getAnchors();
    BeatAnchor& prev = anchors[anchors.size() - 2];
    BeatAnchor& last = anchors.back();
    const double framesPerBeat
        = (last.samplePosition - prev.samplePosition) / static_cast<double>(prev.beatsToNextAnchor);
    const double steps = std::floor((last.samplePosition - trackLength - trackStart) / framesPerBeat);
    if (!std::isfinite(steps) || std::fabs(steps) > 4294967295.0) {
        // No whole number of beats moves the anchor: the segment has no length or the track has
        // none; the grid is left for the damage check of its owner.
        return 0;
    }
    const int64_t k = static_cast<int64_t>(steps);
    last.samplePosition = std::fma(-steps, framesPerBeat, last.samplePosition);
    const int64_t count = static_cast<int64_t>(prev.beatsToNextAnchor) - k;
    prev.beatsToNextAnchor = count < 0 ? 0u : count > INT64_C(4294967295) ? UINT32_MAX : static_cast<uint32_t>(count);
    last.beatIndex -= k;
    return k;
}

void BeatGridMutator::setTempo(
    BeatAnchorCollection& collection, double bpm, double trackLength, double sampleRate, double trackStart)
{
    BeatGrid::ensureTempoIsInRange(bpm);
    const double downbeat = BeatDomainResolver::positionInBeatsToPositionInSamples(collection, 0.0);
    const double framesPerBeat = 60.0 / bpm * sampleRate;
    Anchors& anchors = collection.getAnchors();
    BeatAnchor& first = anchors.front();
    BeatAnchor& last = anchors.back();
    const double oldFirst = first.samplePosition;
    first.samplePosition = std::fma(-4.0, framesPerBeat, downbeat);
    const uint32_t count = toCount((trackLength - oldFirst + trackStart) / framesPerBeat) + 1u;
    first.beatsToNextAnchor = count;
    last.beatIndex = first.beatIndex + count;
    last.samplePosition = std::fma(static_cast<double>(count), framesPerBeat, first.samplePosition);
    setFirstAnchorBeforeTrack(collection, trackStart);
    setLastAnchorAfterTrack(collection, trackLength, trackStart);
}

void BeatGridMutator::setDownbeat(
    BeatAnchorCollection& collection, double downbeatPosition, double trackLength, double trackStart)
{
    if (downbeatPosition >= trackLength) {
        return;
    }
    Anchors& anchors = collection.getAnchors();
    BeatAnchor& first = anchors.front();
    BeatAnchor& last = anchors.back();
    const double barLength
        = (anchors[1].samplePosition - first.samplePosition) / static_cast<double>(first.beatsToNextAnchor) * 4.0;
    const double newFirst = wrapPositionIntoFirstBarBeforeTrack(barLength, downbeatPosition, trackStart);
    if (newFirst + barLength >= trackLength) {
        return;
    }
    last.samplePosition += newFirst - first.samplePosition;
    first.samplePosition = newFirst;
    setLastAnchorAfterTrack(collection, trackLength, trackStart);
}
