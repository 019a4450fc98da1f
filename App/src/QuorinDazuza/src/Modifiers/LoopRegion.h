#pragma once

#include "Modifiers/BeatGridAccess.h"

namespace vyxDj {

// 0 is forward; every other value counts as reverse unless an operation says otherwise.
enum PlayDirection : int
{
    Forward = 0,
    Reverse = 1
};

// Equal within 1e-12 of the smaller magnitude (two zeros are equal, zero never equals non-zero).
bool fuzzyEqual12(double a, double b);
// Equal within 1e-5 of the larger magnitude, or closer than one double epsilon.
bool fuzzyEqual5(double a, double b);

// A loop in beats with its render state: the state decides, position by position, whether the
// play head has reached the far bound and must wrap. Audio thread inside the modifiers; other
// threads only see copies carried by events.
class LoopRegion
{
public:
    LoopRegion() = default;
    LoopRegion(double a, double b);
    virtual ~LoopRegion() = default;
    LoopRegion(const LoopRegion&) = default;
    LoopRegion& operator=(const LoopRegion&) = default;

    // Runs the current render state on the position; true when it wrapped (and rewrote) it.
    virtual bool process(double& position, PlayDirection direction);
    virtual bool loopComplete() const { return m_startSet && m_endSet; }

    double start() const { return m_start; }
    double end() const { return m_end; }
    bool startSet() const { return m_startSet; }
    bool endSet() const { return m_endSet; }
    bool active() const { return m_active; }

    double length() const { return loopComplete() ? m_end - m_start : 0.0; }
    bool isValid() const { return loopComplete() && m_start < m_end; }
    bool isBeatPositionInLoop(double position, PlayDirection direction) const;

    void setStart(double beat);
    void setEnd(double beat);
    void setStartAndEnd(double a, double b);
    void forceStartBeforeEnd();
    void clear();
    void unsetStart();
    void unsetEnd();
    void setActive(bool active);
    void setActive(bool active, double position, PlayDirection direction);
    void evaluateRenderFunction(double position, PlayDirection direction);

    bool operator==(const LoopRegion& other) const;
    bool operator!=(const LoopRegion& other) const { return !(*this == other); }
    bool lengthIsMultipleOf(double size) const;

    // For tests and the modifiers' state checks: which render state is selected.
    enum class RenderState
    {
        NonActive,
        BeforeLoop,
        InLoop,
        AfterLoop
    };
    RenderState renderState() const;

private:
    using RenderFunction = bool (LoopRegion::*)(double&, PlayDirection);
    bool renderNonActive(double& position, PlayDirection direction);
    bool renderBeforeLoop(double& position, PlayDirection direction);
    bool renderInLoop(double& position, PlayDirection direction);
    bool renderAfterLoop(double& position, PlayDirection direction);

    RenderFunction m_renderFunction = &LoopRegion::renderNonActive;
    double m_start = 0.0;
    double m_end = 0.0;
    bool m_startSet = false;
    bool m_endSet = false;
    bool m_active = false;
};

// A loop roll wraps from wherever the position is; it has no render states.
class LoopRollRegion : public LoopRegion
{
public:
    using LoopRegion::LoopRegion;
    bool process(double& position, PlayDirection direction) override;
    bool loopComplete() const override { return true; }
};

// Direction-aware loop helpers: the entry bound is the one the play head meets first.
namespace LoopUtils {

double getLoopStart(const LoopRegion& region, PlayDirection direction);
double getLoopEnd(const LoopRegion& region, PlayDirection direction);
bool startSet(const LoopRegion& region, PlayDirection direction);
bool endSet(const LoopRegion& region, PlayDirection direction);
void setLoopStart(LoopRegion& region, double x, PlayDirection direction);
void setLoopEnd(LoopRegion& region, double x, PlayDirection direction);
void unsetLoopStart(LoopRegion& region, PlayDirection direction);
void unsetLoopEnd(LoopRegion& region, PlayDirection direction);
bool beatInLoop(double p, const LoopRegion& region, PlayDirection direction);
bool beatAfterOrEqualStart(double p, const LoopRegion& region, PlayDirection direction);
bool beatAfterStart(double p, const LoopRegion& region, PlayDirection direction);
bool beatBeforeStart(double p, const LoopRegion& region, PlayDirection direction);
bool beatBeforeOrEqualStart(double p, const LoopRegion& region, PlayDirection direction);
bool beatAfterEnd(double p, const LoopRegion& region, PlayDirection direction);
bool beatBeforeOrEqualEnd(double p, const LoopRegion& region, PlayDirection direction);
double advance(double a, double b, PlayDirection direction);
PlayDirection reverse(PlayDirection direction);

// Auto-loop sizes in beats: index 5 is one beat, the deck's table runs over 0..11 (1/32..64).
double autoLoopSizeByIndex(int index);
double autoLoopIndexBySizeInBeatsRaw(double size);
int autoLoopIndexBySizeInBeats(double size);
int closestAutoLoopIndexBySizeInBeats(double size);
double nextAutoLoopLength(double length);
double previousAutoLoopLength(double length);

// Keeps the loop on the same audio when the grid changes: bounds go through samples.
void updateLoopRegionInBeatsUponTempoChange(
    LoopRegion& region, const vyx::refptr<BeatGrid>& newGrid, const vyx::refptr<BeatGrid>& oldGrid);

} // namespace LoopUtils
} // namespace vyxDj
