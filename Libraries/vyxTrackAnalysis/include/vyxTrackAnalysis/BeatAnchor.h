#pragma once

#include <QByteArray>
#include <QDataStream>

#include <cstdint>
#include <vector>

// A track's beat grid maps sample positions (frames at the grid's rate, fractional, possibly
// negative) to beat positions (beat 0 on the first downbeat) piecewise linearly through anchors.
// The conversions here run on the audio thread every period: they allocate nothing, take no lock
// and never throw (see BeatDomainResolver).

struct BeatAnchor
{
    BeatAnchor() = default;
    BeatAnchor(double samplePosition, uint32_t beatsToNextAnchor, int64_t beatIndex)
        : samplePosition(samplePosition)
        , beatIndex(beatIndex)
        , beatsToNextAnchor(beatsToNextAnchor)
    { }

    bool operator==(const BeatAnchor& other) const
    {
        return samplePosition == other.samplePosition && beatIndex == other.beatIndex
            && beatsToNextAnchor == other.beatsToNextAnchor;
    }
    bool operator!=(const BeatAnchor& other) const { return !(*this == other); }

    double samplePosition = 0.0;
    int64_t beatIndex = 0;
    uint32_t beatsToNextAnchor = 0; // 0 on the last anchor
};

// One beat of a generated beat list, as the waveforms draw it.
class BeatInfo
{
public:
    BeatInfo(
        double position, uint32_t absoluteBeatIndex, uint32_t beatIndexInBar, bool isManualAnchor, int64_t barIndex)
        : m_position(position)
        , m_absoluteBeatIndex(absoluteBeatIndex)
        , m_beatIndexInBar(beatIndexInBar)
        , m_barIndex(barIndex)
        , m_isManualAnchor(isManualAnchor)
    { }

    double position() const { return m_position; }
    uint32_t absoluteBeatIndex() const { return m_absoluteBeatIndex; }
    uint32_t beatIndexInBar() const { return m_beatIndexInBar; }
    int64_t barIndex() const { return m_barIndex; }
    bool isManualAnchor() const { return m_isManualAnchor; }
    bool isDownbeat() const { return m_beatIndexInBar == 0; }
    void setBarIndex(int64_t barIndex) { m_barIndex = barIndex; }

    bool operator==(const BeatInfo& other) const
    {
        return m_position == other.m_position && m_beatIndexInBar == other.m_beatIndexInBar;
    }

private:
    double m_position;
    uint32_t m_absoluteBeatIndex;
    uint32_t m_beatIndexInBar;
    int64_t m_barIndex;
    bool m_isManualAnchor;
};

class BeatAnchorCollection
{
public:
    using Anchors = std::vector<BeatAnchor>;
    using iterator = Anchors::iterator;
    using const_iterator = Anchors::const_iterator;
    // Reads the sort key of an anchor; plain function pointers so a search never allocates.
    using KeyFunction = double (*)(const BeatAnchor&);

    BeatAnchorCollection();
    explicit BeatAnchorCollection(Anchors anchors);
    explicit BeatAnchorCollection(QDataStream& stream);
    virtual ~BeatAnchorCollection() = default;

    void resetToInitialState() { m_current = m_initial; }
    void setCurrentStateAsInitialState() { m_initial = m_current; }

    size_t getNumberOfAnchors() const { return m_current.size(); }
    Anchors& getAnchors() { return m_current; }
    const Anchors& getAnchors() const { return m_current; }
    const Anchors& getInitialAnchors() const { return m_initial; }

    iterator getFirstAnchorIterator() { return m_current.begin(); }
    const_iterator getFirstAnchorIterator() const { return m_current.begin(); }
    iterator getLastAnchorIterator() { return m_current.end() - 1; }
    const_iterator getLastAnchorIterator() const { return m_current.end() - 1; }
    iterator getEndAnchorIterator() { return m_current.end(); }
    const_iterator getEndAnchorIterator() const { return m_current.end(); }
    bool isFirstAnchorIterator(const_iterator it) const { return it == m_current.begin(); }
    bool isLastAnchorIterator(const_iterator it) const { return it + 1 == m_current.end(); }
    bool isInvalidAnchorIterator(const_iterator it) const { return it == m_current.end(); }

    // The anchor that begins the segment holding the position; never the last anchor. Needs at
    // least two anchors. Any thread, allocation-free.
    const_iterator getAnchorIteratorBeforeSamplePosition(double samplePosition) const;
    const_iterator getAnchorIteratorBeforeBeatPosition(double beatPosition) const;
    const_iterator getAnchorIteratorBeforePosition(double position, KeyFunction key) const;
    iterator getAnchorIteratorBeforeSamplePosition(double samplePosition);
    iterator getAnchorIteratorBeforeBeatPosition(double beatPosition);

    // The manual anchor less than one beat from the position, the earlier one on a tie; else end.
    iterator getClosestManualAnchorAtBeatPosition(double beatPosition);

    void insertAnchorAfterIterator(iterator it, const BeatAnchor& anchor);
    void deleteAnchorAtIterator(iterator it);

    QByteArray serialize() const;
    void fillByDataChunk(QDataStream& stream);

    static double samplePositionKey(const BeatAnchor& anchor) { return anchor.samplePosition; }
    static double beatIndexKey(const BeatAnchor& anchor) { return static_cast<double>(anchor.beatIndex); }

private:
    Anchors m_current;
    Anchors m_initial;
};

// The one place where tempo, beat lengths and positions come from anchors. All static; sr is the
// sample rate in frames per second.
class BeatDomainResolver
{
public:
    using const_iterator = BeatAnchorCollection::const_iterator;

    static double bpmToBeatsPerFrame(double bpm, double sr) { return bpm / 60.0 / sr; }
    static double bpmToFramesPerBeat(double bpm, double sr) { return 60.0 / bpm * sr; }
    static double beatsPerFrameToBpm(double beatsPerFrame, double sr) { return beatsPerFrame * sr * 60.0; }
    static double framesPerBeatToBpm(double framesPerBeat, double sr) { return 60.0 / (framesPerBeat / sr); }
    static double calcFramesPerBeat(const BeatAnchor& a, const BeatAnchor& b);
    static double getNumberSamplesAfterAnchor(const_iterator it);
    static double getBeatLengthAfterAnchor(const_iterator it);
    static double getBarLengthAfterAnchor(const_iterator it);
    static double getTempoAfterAnchor(const_iterator it, double sr);
    static double getMeanTempoInBetweenAnchors(const BeatAnchor& a, const BeatAnchor& b, double sr);
    static uint32_t getFirstAnchorDistanceToFirstBeatInBeats(const_iterator first, double trackStart);
    static bool isGridEquidistant(const BeatAnchorCollection& collection);
    static int32_t getTotalNumberOfFullBeats(const BeatAnchorCollection& collection, double trackStart);

    // Never throw: a NaN result gives 0.0, and a result that can't be a whole number in the
    // signed 64-bit range (infinite or huge) comes back unsnapped.
    static double positionInBeatsToPositionInSamples(const BeatAnchorCollection& collection, double beatPosition);
    static double positionInSamplesToPositionInBeats(const BeatAnchorCollection& collection, double samplePosition);

    static int64_t getFirstBarNumber(const BeatAnchorCollection& collection, double referencePosition);
    static std::vector<BeatInfo> getBeatInfos(
        const BeatAnchorCollection& collection, double referencePosition, uint32_t maxCount, double trackStart);
    static int64_t generateBeatInfosAfterAnchor(const_iterator it, std::vector<BeatInfo>& list, uint32_t startOffset,
        int64_t& barCounter, bool& isAnchor, uint32_t maxCount);

    // Rounds to the nearest whole number (halves away from zero) when the value lies within
    // `tolerance` of it. Throws vyx::nan_cast for NaN or infinity, Boost's negative_overflow or
    // positive_overflow beyond the signed 64-bit range. Not for the audio thread.
    static double snapToInteger(double value, double tolerance);
    // The same without exceptions: values that can't be snapped come back unchanged.
    static double snapToIntegerOrKeep(double value, double tolerance) noexcept;
};
