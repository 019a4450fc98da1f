#pragma once

// STAND-IN, to be replaced by the track-analysis library's beat grid (BeatGrid, BeatAnchorCollection,
// BeatDomainResolver). It holds only what the position modifiers and readers use of it; the aliases
// in BeatGridAccess.h are the one place to switch over. Conversions never throw: the audio thread
// calls them with positions that come from drives.

#include <vyx/refcounted.h>

#include <cstdint>
#include <vector>

namespace gridstandin {

struct BeatAnchor
{
    double samplePosition = 0.0;
    int64_t beatIndex = 0;
    uint32_t beatsToNextAnchor = 0;
    uint32_t reserved = 0;
};

class BeatAnchorCollection
{
public:
    BeatAnchorCollection() = default;
    explicit BeatAnchorCollection(std::vector<BeatAnchor> anchors)
        : m_anchors(std::move(anchors))
    { }

    const std::vector<BeatAnchor>& getAnchors() const { return m_anchors; }
    std::size_t getNumberOfAnchors() const { return m_anchors.size(); }
    // Index of the anchor that starts the segment holding the position; it always has a successor
    // when there are two anchors or more (binary search).
    std::size_t getAnchorIteratorBeforeBeatPosition(double beat) const;
    std::size_t getAnchorIteratorBeforeSamplePosition(double frame) const;

private:
    std::vector<BeatAnchor> m_anchors;
};

struct BeatDomainResolver
{
    static double positionInBeatsToPositionInSamples(const BeatAnchorCollection& anchors, double beat);
    static double positionInSamplesToPositionInBeats(const BeatAnchorCollection& anchors, double frame);
    static uint32_t getFirstAnchorDistanceToFirstBeatInBeats(const BeatAnchorCollection& anchors, double trackStart);
};

class BeatGrid : public vyx::refcounted
{
public:
    // A constant-tempo grid: anchors at the downbeat and at the beat that covers the length.
    BeatGrid(double sampleRate, double lengthInSamples, double downbeat, double bpm, bool flag, double offset);
    BeatGrid(double sampleRate, double lengthInSamples, double trackStart, std::vector<BeatAnchor> anchors, bool valid);

    const BeatAnchorCollection& getBeatAnchorCollection() const { return m_anchors; }
    double sampleRate() const { return m_sampleRate; }
    double trackLengthInSamples() const { return m_length; }
    double trackStartInSamples() const { return m_trackStart; }
    bool isValid() const { return m_valid && m_anchors.getNumberOfAnchors() > 1; }

private:
    double m_sampleRate;
    double m_length;
    double m_trackStart;
    BeatAnchorCollection m_anchors;
    bool m_valid;
};

} // namespace gridstandin
