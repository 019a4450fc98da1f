#pragma once

// The deck's quantisation grid: a size in thirty-second notes (eight to the beat) and whether the
// track's beat grid is analysed. Nothing is quantised while the size is 0 or the grid is not
// analysed. Audio thread; the deck writes the size as a plain value.
class BeatQuantizer
{
public:
    virtual ~BeatQuantizer() = default;

    void setThirtysecondToQuantizeTo(int n) { m_thirtyseconds = n; }
    // The size in thirty-seconds, truncated (the name is historic: it is not in sixteenths).
    int sixteenthToQuantizeTo() const { return static_cast<int>(m_thirtyseconds); }
    double quantizeSizeInBeats() const { return m_thirtyseconds * 0.125; }
    void setAnalyzed(bool analyzed) { m_analyzed = analyzed; }
    bool analyzed() const { return m_analyzed; }

    double quantizeToNearest(double x) const { return quantizeToNearest(x, m_thirtyseconds); }
    // With a size of its own, in thirty-seconds; the analysed flag still applies. Halves go away
    // from zero. A beat that cannot be rounded (not finite) comes back unchanged: beats reach this
    // from grids and cue files, and the audio thread must not throw.
    double quantizeToNearest(double x, double thirtyseconds) const;
    // The grid beat at or after x.
    double quantizeToNext(double x) const;
    // The grid beat strictly before x.
    double quantizeToPrevious(double x) const;

private:
    bool quantizing() const { return m_thirtyseconds != 0.0 && m_analyzed; }

    double m_thirtyseconds = 0.0;
    bool m_analyzed = false;
};

// Phase of `a` in cells of size q, with the sign of the dividend; a negative value first gets its own
// floor added.
double normalizeToQuantization(double a, double q);
