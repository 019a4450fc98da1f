#pragma once

#include "vyxTrackAnalysis/BeatAnchor.h"

#include "vyx/refcounted.h"

#include <QByteArray>

#include <cstdint>
#include <utility>
#include <vector>

// One track's beat grid: its anchors with the sample rate, length and start of the track's audio.
// Shared through vyx::refptr and never changed once published to other threads (editors copy,
// change the copy and publish it). Queries are allocation-free and never throw, so the audio
// thread converts positions with it every period.
class BeatGrid : public vyx::refcounted
{
public:
    // Sources 0 and 1 are the system's own grids, which a new analysis may replace; 2 and above
    // were imported and are kept.
    enum class Source : int8_t
    {
        Analysed = 0,
        AnalysedExternally = 1,
        Imported = 2,
        ImportedFromRekordbox = 3
    };

    struct Editability
    {
        bool canEdit = false;
        bool isInLastSegment = false;
        bool isNearManualAnchor = false;
        bool canEditTempo = false;
    };

    static const std::pair<double, double> kTempoRange;
    static constexpr double kStandardTempo = 120.0;
    static constexpr double kInitialSampleRate = 44100.0;
    static constexpr double kDefaultDownBeatLocation = 0.0;
    static constexpr double kEmptyTrackLengthInSamples = 0.1;
    static constexpr double kBeatsPerBar = 4.0;

    BeatGrid(double sampleRate, double trackLengthInSamples, double downbeatPosition, double bpm, bool valid,
        double trackStartInSamples);
    BeatGrid(
        double sampleRate, double trackLengthInSamples, std::vector<BeatAnchor> anchors, double trackStartInSamples);
    explicit BeatGrid(const QByteArray& bytes);
    BeatGrid(const BeatGrid&) = default;
    ~BeatGrid() override = default;

    static vyx::refptr<BeatGrid> createDummyBeatGrid(double trackStartInSamples);

    QByteArray serialize() const;
    void fillByBeatDataChunk(const QByteArray& bytes);

    bool isValid() const;
    bool isAnchored() const { return m_anchors.getNumberOfAnchors() != 2; }
    Editability getEditability(float relativePosition, bool locked) const;
    Source getSource() const { return m_source; }
    void setSource(Source source) { m_source = source; }
    double sampleRate() const { return m_sampleRate; }
    double trackLengthInSamples() const { return m_trackLengthInSamples; }
    double trackStartInSamples() const { return m_trackStartInSamples; }
    bool dataContainedStartOffset() const { return m_dataContainedStartOffset; }
    BeatAnchorCollection& getBeatAnchorCollection() { return m_anchors; }
    const BeatAnchorCollection& getBeatAnchorCollection() const { return m_anchors; }
    void resetToInitialState() { m_anchors.resetToInitialState(); }
    void setCurrentStateAsInitialState() { m_anchors.setCurrentStateAsInitialState(); }
    static void ensureTempoIsInRange(double& tempo);

    double positionInBeatsToPositionInSamples(double beatPosition) const;
    double positionInSamplesToPositionInBeats(double samplePosition) const;
    double positionInBeatsToPositionInSeconds(double beatPosition) const;
    double getFirstDownbeatPosition() const;
    double getFirstDownBeatOffsetInBeats() const;
    double getBeatLengthAfterPositionInBeats(double beatPosition) const;
    double getTempoInBpmAfterPositionInBeats(double beatPosition) const;
    double getTempoInBpmSlightlyAfterPosition(double beatPosition) const;
    double getTempoInBpmAtFirstAnchor() const;
    double getMeanTempoInBpm() const;
    int32_t getNumberOfFullBeatsInTrack() const;
    int64_t getBeatIndexAtPosition(double samplePosition) const;
    double trackLengthInSeconds() const;
    std::vector<BeatInfo> getBeatInfos(double referencePosition, double maxBpm) const;

    // True when the anchors can be converted with: at least two, finite, ordered on both axes,
    // each segment's beat count matching the next anchor's index. Grids read from drives or
    // imported that fail it become the placeholder (see fallBackToPlaceholderIfDamaged).
    static bool anchorsAreUsable(const BeatAnchorCollection::Anchors& anchors);

private:
    // A damaged grid from outside would give the audio thread infinite or NaN positions, or
    // loops over billions of beats: it is replaced by the placeholder of its track start and
    // marked invalid, so the track data discards it.
    void fallBackToPlaceholderIfDamaged();

    BeatAnchorCollection m_anchors;
    double m_sampleRate = 0.0;
    double m_trackLengthInSamples = 0.0;
    bool m_valid = false;
    Source m_source = Source::Analysed;
    double m_trackStartInSamples = 0.0;
    bool m_dataContainedStartOffset = false;
};

// Static functions that place and edit a grid's current anchors.
class BeatGridMutator
{
public:
    using Anchors = BeatAnchorCollection::Anchors;

    // Keeps the anchors with a beat count, and the last anchor, dropping repeated sample
    // positions; moves the kept ones to the front in order. Sorts nothing.
    static void parseAnchors(Anchors& anchors);

    // Placement (not for the audio thread: the snapping here throws on non-finite input).
    static void setTempo(
        BeatAnchorCollection& collection, double bpm, double trackLength, double sampleRate, double trackStart);
    static void setDownbeat(
        BeatAnchorCollection& collection, double downbeatPosition, double trackLength, double trackStart);
    static double wrapPositionIntoFirstBarBeforeTrack(double barLength, double position, double trackStart);
    static void setFirstAnchorBeforeTrack(BeatAnchorCollection& collection, double trackStart);
    static int64_t setLastAnchorAfterTrack(BeatAnchorCollection& collection, double trackLength, double trackStart);
};
