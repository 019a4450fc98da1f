#include "Modifiers/LoopRegion.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vyxDj {

bool fuzzyEqual12(double a, double b)
{
    return std::fabs(a - b) * 1e12 <= std::min(std::fabs(a), std::fabs(b));
}

bool fuzzyEqual5(double a, double b)
{
    const double diff = std::fabs(a - b);
    if (diff < 2.220446049250313e-16)
        return true;
    const double fa = std::fabs(a);
    const double fb = std::fabs(b);
    if (fa == fb)
        return a == b;
    return diff / std::max(fa, fb) <= 1e-5;
}

LoopRegion::LoopRegion(double a, double b)
    : m_start(std::min(a, b))
    , m_end(std::max(a, b))
    , m_startSet(true)
    , m_endSet(true)
{ }

bool LoopRegion::process(double& position, PlayDirection direction)
{
    return (this->*m_renderFunction)(position, direction);
}

bool LoopRegion::isBeatPositionInLoop(double p, PlayDirection direction) const
{
    if (!loopComplete())
        return false;
    return direction == Forward ? (m_start <= p && p < m_end) : (m_start < p && p <= m_end);
}

void LoopRegion::setStart(double beat)
{
    m_start = beat;
    m_startSet = true;
    if (m_endSet && m_start > m_end)
        std::swap(m_start, m_end);
}

void LoopRegion::setEnd(double beat)
{
    m_end = beat;
    m_endSet = true;
    if (m_startSet && m_end < m_start)
        std::swap(m_start, m_end);
}

void LoopRegion::setStartAndEnd(double a, double b)
{
    m_start = std::min(a, b);
    m_end = std::max(a, b);
    m_startSet = m_endSet = true;
}

void LoopRegion::forceStartBeforeEnd()
{
    if (m_startSet && m_endSet && m_start > m_end)
        std::swap(m_start, m_end);
}

void LoopRegion::clear()
{
    *this = LoopRegion();
}

void LoopRegion::unsetStart()
{
    m_start = 0.0;
    m_startSet = false;
    m_active = false;
    m_renderFunction = &LoopRegion::renderNonActive;
}

void LoopRegion::unsetEnd()
{
    m_end = 0.0;
    m_endSet = false;
    m_active = false;
    m_renderFunction = &LoopRegion::renderNonActive;
}

void LoopRegion::setActive(bool active)
{
    if (active && !loopComplete())
        return;
    m_active = active;
}

void LoopRegion::setActive(bool active, double position, PlayDirection direction)
{
    if (active && !loopComplete())
        return;
    m_active = active;
    evaluateRenderFunction(position, direction);
}

void LoopRegion::evaluateRenderFunction(double x, PlayDirection direction)
{
    // Bounds come from drives: a loop whose bounds are not finite numbers cannot be played and would
    // turn the wrapped position into NaN.
    if (!m_active || m_start == m_end || !std::isfinite(m_start) || !std::isfinite(m_end))
        m_renderFunction = &LoopRegion::renderNonActive;
    else if (direction == Forward)
        m_renderFunction = x < m_start ? &LoopRegion::renderBeforeLoop
            : x >= m_end               ? &LoopRegion::renderAfterLoop
                                       : &LoopRegion::renderInLoop;
    else
        m_renderFunction = x > m_end ? &LoopRegion::renderBeforeLoop
            : x <= m_start           ? &LoopRegion::renderAfterLoop
                                     : &LoopRegion::renderInLoop;
}

LoopRegion::RenderState LoopRegion::renderState() const
{
    if (m_renderFunction == &LoopRegion::renderBeforeLoop)
        return RenderState::BeforeLoop;
    if (m_renderFunction == &LoopRegion::renderInLoop)
        return RenderState::InLoop;
    if (m_renderFunction == &LoopRegion::renderAfterLoop)
        return RenderState::AfterLoop;
    return RenderState::NonActive;
}

bool LoopRegion::renderNonActive(double&, PlayDirection)
{
    return false;
}

bool LoopRegion::renderBeforeLoop(double& p, PlayDirection direction)
{
    const double s = m_start;
    const double e = m_end;
    if (direction == Forward) {
        if (s <= p && p < e)
            m_renderFunction = &LoopRegion::renderInLoop;
        else if (p >= e)
            m_renderFunction = &LoopRegion::renderAfterLoop;
    } else {
        if (s < p && p <= e)
            m_renderFunction = &LoopRegion::renderInLoop;
        else if (p <= s)
            m_renderFunction = &LoopRegion::renderAfterLoop;
    }
    return false;
}

bool LoopRegion::renderInLoop(double& p, PlayDirection direction)
{
    const double s = m_start;
    const double e = m_end;
    if (s == e)
        return false;
    // fmod keeps the dividend's sign: in reverse p − s is negative and the result lands inside.
    if (direction == Forward) {
        if (p >= e) {
            p = s + std::fmod(p - s, e - s);
            return true;
        }
    } else if (direction == Reverse) {
        if (p <= s) {
            p = e + std::fmod(p - s, e - s);
            return true;
        }
    }
    return false;
}

bool LoopRegion::renderAfterLoop(double& p, PlayDirection direction)
{
    const double s = m_start;
    const double e = m_end;
    if (direction == Forward) {
        if (s <= p && p < e)
            m_renderFunction = &LoopRegion::renderInLoop;
        else if (p <= e)
            m_renderFunction = &LoopRegion::renderBeforeLoop;
    } else {
        if (s < p && p <= e)
            m_renderFunction = &LoopRegion::renderInLoop;
        else if (p >= s)
            m_renderFunction = &LoopRegion::renderBeforeLoop;
    }
    return false;
}

bool LoopRegion::operator==(const LoopRegion& other) const
{
    if (m_startSet != other.m_startSet || m_endSet != other.m_endSet || m_active != other.m_active)
        return false;
    if (m_startSet && !fuzzyEqual12(m_start, other.m_start))
        return false;
    if (m_endSet && !fuzzyEqual12(m_end, other.m_end))
        return false;
    return true;
}

bool LoopRegion::lengthIsMultipleOf(double size) const
{
    const double r = std::fmod(length(), size);
    return fuzzyEqual5(r, 0.0) || fuzzyEqual5(r, size);
}

bool LoopRollRegion::process(double& position, PlayDirection direction)
{
    if (!active() || start() == end())
        return false;
    if (direction == Forward && end() <= position) {
        position = start() + std::fmod(position - start(), end() - start());
        return true;
    }
    if (direction == Reverse && start() >= position) {
        position = end() + std::fmod(position - start(), end() - start());
        return true;
    }
    return false;
}

namespace LoopUtils {

double getLoopStart(const LoopRegion& r, PlayDirection d)
{
    return d == Forward ? r.start() : r.end();
}
double getLoopEnd(const LoopRegion& r, PlayDirection d)
{
    return d == Forward ? r.end() : r.start();
}
bool startSet(const LoopRegion& r, PlayDirection d)
{
    return d == Forward ? r.startSet() : r.endSet();
}
bool endSet(const LoopRegion& r, PlayDirection d)
{
    return d == Forward ? r.endSet() : r.startSet();
}

void setLoopStart(LoopRegion& r, double x, PlayDirection d)
{
    d == Forward ? r.setStart(x) : r.setEnd(x);
}

void setLoopEnd(LoopRegion& r, double x, PlayDirection d)
{
    d == Forward ? r.setEnd(x) : r.setStart(x);
}

void unsetLoopStart(LoopRegion& r, PlayDirection d)
{
    d == Forward ? r.unsetStart() : r.unsetEnd();
}

void unsetLoopEnd(LoopRegion& r, PlayDirection d)
{
    d == Forward ? r.unsetEnd() : r.unsetStart();
}

bool beatInLoop(double p, const LoopRegion& r, PlayDirection d)
{
    return d == Forward ? (r.start() <= p && p < r.end()) : (r.start() < p && p <= r.end());
}

bool beatAfterOrEqualStart(double p, const LoopRegion& r, PlayDirection d)
{
    return d == Forward ? p >= r.start() : p <= r.end();
}
bool beatAfterStart(double p, const LoopRegion& r, PlayDirection d)
{
    return d == Forward ? p > r.start() : p < r.end();
}
bool beatBeforeStart(double p, const LoopRegion& r, PlayDirection d)
{
    return d == Forward ? p < r.start() : p > r.end();
}
bool beatBeforeOrEqualStart(double p, const LoopRegion& r, PlayDirection d)
{
    return d == Forward ? p <= r.start() : p >= r.end();
}
bool beatAfterEnd(double p, const LoopRegion& r, PlayDirection d)
{
    return d == Forward ? p >= r.end() : p <= r.start();
}
bool beatBeforeOrEqualEnd(double p, const LoopRegion& r, PlayDirection d)
{
    return d == Forward ? p <= r.end() : p >= r.start();
}
double advance(double a, double b, PlayDirection d)
{
    return d == Forward ? a + b : a - b;
}
PlayDirection reverse(PlayDirection d)
{
    return d == Forward ? Reverse : Forward;
}

double autoLoopSizeByIndex(int index)
{
    return std::pow(2.0, index) * 0.03125;
}

double autoLoopIndexBySizeInBeatsRaw(double size)
{
    return size <= 0.0 ? 0.0 : std::log2(size) + 5.0;
}

int autoLoopIndexBySizeInBeats(double size)
{
    return size <= 0.0 ? 0 : static_cast<int>(std::log2(size) + 5.5);
}

int closestAutoLoopIndexBySizeInBeats(double size)
{
    return size <= 0.0 ? 0 : static_cast<int>(std::round(std::log2(size) + 5.0));
}

namespace {
double autoLoopStep(double s, double direction)
{
    const double i = std::log(s) / 0.6931471805599453 + 5.0;
    const double r = std::round(i);
    const double step = fuzzyEqual5(i, r) ? 1.0 : 0.5;
    return std::pow(2.0, std::round(i + direction * step)) * 0.03125;
}
} // namespace

double nextAutoLoopLength(double s)
{
    if (s <= 0.0)
        return 0.0625;
    const double size = autoLoopStep(s, 1.0);
    return size >= 64.0 ? 64.0 : size;
}

double previousAutoLoopLength(double s)
{
    if (s <= 0.0)
        return 0.03125;
    const double size = autoLoopStep(s, -1.0);
    return size <= 0.03125 ? 0.03125 : size;
}

void updateLoopRegionInBeatsUponTempoChange(
    LoopRegion& region, const vyx::refptr<BeatGrid>& newGrid, const vyx::refptr<BeatGrid>& oldGrid)
{
    if (!newGrid || !oldGrid)
        return;
    const auto& oldAnchors = oldGrid->getBeatAnchorCollection();
    const auto& newAnchors = newGrid->getBeatAnchorCollection();
    const double newStart = BeatDomainResolver::positionInSamplesToPositionInBeats(
        newAnchors, BeatDomainResolver::positionInBeatsToPositionInSamples(oldAnchors, region.start()));
    const double newEnd = BeatDomainResolver::positionInSamplesToPositionInBeats(
        newAnchors, BeatDomainResolver::positionInBeatsToPositionInSamples(oldAnchors, region.end()));
    if (region.startSet() && region.endSet())
        region.setStartAndEnd(newStart, newEnd);
    else if (region.startSet())
        region.setStart(newStart);
    else if (region.endSet())
        region.setEnd(newEnd);
}

} // namespace LoopUtils
} // namespace vyxDj
