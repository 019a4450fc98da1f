#include "Modifiers/BeatGridStandIn.h"

#include <cmath>
#include <limits>

namespace gridstandin {
namespace {

template<typename Key> std::size_t anchorBefore(const std::vector<BeatAnchor>& anchors, double position, Key key)
{
    const std::size_t n = anchors.size();
    if (n < 2 || !(position > key(anchors.front())))
        return 0;
    if (position > key(anchors[n - 1]))
        return n - 2;
    std::size_t lo = 0;
    std::size_t hi = n - 1; // key(anchors[lo]) < position <= key(anchors[hi])
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (key(anchors[mid]) <= position)
            lo = mid;
        else
            hi = mid;
    }
    if (key(anchors[hi]) <= position)
        lo = hi;
    return lo < n - 1 ? lo : n - 2;
}

double snapped(double x, double tolerance)
{
    if (std::isnan(x))
        return 0.0;
    if (!std::isfinite(x))
        return x > 0 ? std::numeric_limits<double>::max() : -std::numeric_limits<double>::max();
    const double r = std::round(x);
    return std::fabs(x - r) <= (std::fabs(x) + 1.0) * tolerance ? r : x;
}

double beatKey(const BeatAnchor& a)
{
    return static_cast<double>(a.beatIndex);
}
double frameKey(const BeatAnchor& a)
{
    return a.samplePosition;
}

} // namespace

std::size_t BeatAnchorCollection::getAnchorIteratorBeforeBeatPosition(double beat) const
{
    return anchorBefore(m_anchors, beat, beatKey);
}

std::size_t BeatAnchorCollection::getAnchorIteratorBeforeSamplePosition(double frame) const
{
    return anchorBefore(m_anchors, frame, frameKey);
}

double BeatDomainResolver::positionInBeatsToPositionInSamples(const BeatAnchorCollection& collection, double beat)
{
    const auto& anchors = collection.getAnchors();
    if (anchors.size() < 2 || std::isnan(beat))
        return 0.0;
    const std::size_t i = collection.getAnchorIteratorBeforeBeatPosition(beat);
    const BeatAnchor& a = anchors[i];
    const BeatAnchor& b = anchors[i + 1];
    const double frame = a.samplePosition
        + (beat - static_cast<double>(a.beatIndex)) * (b.samplePosition - a.samplePosition)
            / static_cast<double>(a.beatsToNextAnchor);
    return snapped(frame, std::numeric_limits<double>::epsilon());
}

double BeatDomainResolver::positionInSamplesToPositionInBeats(const BeatAnchorCollection& collection, double frame)
{
    const auto& anchors = collection.getAnchors();
    if (anchors.size() < 2 || std::isnan(frame))
        return 0.0;
    const std::size_t i = collection.getAnchorIteratorBeforeSamplePosition(frame);
    const BeatAnchor& a = anchors[i];
    const BeatAnchor& b = anchors[i + 1];
    const double beat = static_cast<double>(a.beatIndex)
        + (frame - a.samplePosition) * static_cast<double>(a.beatsToNextAnchor) / (b.samplePosition - a.samplePosition);
    return snapped(beat, std::numeric_limits<double>::epsilon());
}

uint32_t BeatDomainResolver::getFirstAnchorDistanceToFirstBeatInBeats(
    const BeatAnchorCollection& collection, double trackStart)
{
    const auto& anchors = collection.getAnchors();
    if (anchors.size() < 2 || anchors[0].beatsToNextAnchor == 0)
        return 0;
    const double beatLength = (anchors[1].samplePosition - anchors[0].samplePosition) / anchors[0].beatsToNextAnchor;
    double bars = (anchors[0].samplePosition - trackStart) / beatLength / 4.0;
    if (!std::isfinite(bars) || bars <= 0.0)
        return 0;
    bars = snapped(bars, std::ldexp(1.0, -51));
    const double beats = std::ceil(bars * 4.0);
    return beats >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(beats);
}

BeatGrid::BeatGrid(double sampleRate, double lengthInSamples, double downbeat, double bpm, bool, double)
    : m_sampleRate(sampleRate)
    , m_length(lengthInSamples)
    , m_trackStart(0.0)
    , m_valid(true)
{
    const double framesPerBeat = 60.0 / bpm * sampleRate;
    const double beats = std::ceil((lengthInSamples - downbeat) / framesPerBeat);
    const uint32_t n = beats >= 1.0 && beats < 1e9 ? static_cast<uint32_t>(beats) : 1u;
    m_anchors = BeatAnchorCollection({ { downbeat, 0, n, 0 }, { downbeat + n * framesPerBeat, n, 0, 0 } });
}

BeatGrid::BeatGrid(
    double sampleRate, double lengthInSamples, double trackStart, std::vector<BeatAnchor> anchors, bool valid)
    : m_sampleRate(sampleRate)
    , m_length(lengthInSamples)
    , m_trackStart(trackStart)
    , m_anchors(std::move(anchors))
    , m_valid(valid)
{ }

} // namespace gridstandin
