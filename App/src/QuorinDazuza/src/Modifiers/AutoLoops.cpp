// The loop modifier's sizing commands: auto loops, the closest saved loop, halving and doubling,
// auto-loop length changes and shifting by the loop's own length.
#include "Modifiers/LoopModifier.h"

#include "Modifiers/PositionModifierStack.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMinimumLoopLength = 0.03125;

// The remainder in [0, size): the play head keeps its phase in the loop whichever side it was on.
double positiveRemainder(double a, double size)
{
    const double r = std::fmod(a, size);
    return r < 0.0 ? r + size : r;
}
} // namespace

void LoopModifier::enableClosestLoopEvent(LoopEvents::EnableClosest* event)
{
    const double p = beat();
    const vyxDj::PlayDirection d = direction();
    const bool forward = d == vyxDj::Forward;
    const vyxDj::LoopRegion& r = m_loopRegion;
    const std::vector<vyxDj::LoopRegion>& saved = event->savedLoops;

    if (r.startSet()) {
        if (r.loopComplete() && vyxDj::LoopUtils::beatInLoop(p, r, d)) {
            activateAndReport(*event, *event);
            return;
        }
        if (saved.empty() && !r.endSet())
            return;
    } else if (saved.empty()) {
        return;
    }

    const vyxDj::LoopRegion* containing = nullptr;
    const vyxDj::LoopRegion* ahead = nullptr;
    for (const vyxDj::LoopRegion& loop : saved) {
        if (loop.loopComplete() && loop.isBeatPositionInLoop(p, d)) {
            if (!containing || (forward ? loop.start() > containing->start() : loop.end() < containing->end()))
                containing = &loop;
        }
        if (containing)
            continue;
        if (!(forward ? loop.start() > p : loop.end() < p))
            continue;
        if (!ahead || (forward ? loop.start() < ahead->start() : loop.end() > ahead->end())
            || (vyxDj::fuzzyEqual12(loop.start(), ahead->start()) && loop.length() < ahead->length()))
            ahead = &loop;
    }

    const vyxDj::LoopRegion* chosen = nullptr;
    if (r.loopComplete()) {
        if (containing) {
            chosen = containing;
        } else if (forward ? p < r.start() : p > r.end()) {
            const bool currentWins = !ahead
                || (vyxDj::fuzzyEqual12(r.start(), ahead->start()) && r.length() < ahead->length())
                || (forward ? r.start() < ahead->start() : r.end() > ahead->end());
            if (currentWins) {
                activateAndReport(*event, *event);
                return;
            }
            chosen = ahead;
        } else {
            chosen = ahead;
        }
    } else {
        chosen = containing ? containing : ahead;
    }
    if (!chosen)
        return;
    if (chosen->start() < chosen->end())
        createLoopFromEvent(chosen->start(), chosen->end(), *event);
    event->accepted = true;
}

std::pair<double, double> LoopModifier::autoLoopBounds(bool fromStart, double q, double size) const
{
    // From-start: the loop begins at the play head in the play direction; otherwise it ends there.
    if ((direction() == vyxDj::Forward) == fromStart)
        return { q, q + size };
    return { q - size, q };
}

double LoopModifier::autoLoopStartFromEvent(bool fromStart, double beat, double size) const
{
    return autoLoopBounds(fromStart, beat, size).first;
}

double LoopModifier::autoLoopEndFromEvent(bool fromStart, double beat, double size) const
{
    return autoLoopBounds(fromStart, beat, size).second;
}

bool LoopModifier::tryAutoLoopSize(LoopEvents::CreateAutoLoop& event, double size)
{
    const BeatQuantizer& quantizer = m_stack->beatQuantizer();
    const double b = beat();
    const double q = quantizer.quantizeToNearest(b, quantizer.sixteenthToQuantizeTo());
    std::pair<double, double> bounds = autoLoopBounds(event.FromStartAspect::value, q, size);
    const double cell = quantizer.quantizeSizeInBeats();
    const bool forward = direction() == vyxDj::Forward;
    // A play head already past the quantised loop moves it on by one cell.
    if (forward && b > bounds.second) {
        bounds.first += cell;
        bounds.second += cell;
    } else if (!forward && b < bounds.first) {
        bounds.first -= cell;
        bounds.second -= cell;
    }
    if (!(bounds.first >= m_stack->firstValidBeat() && bounds.second <= m_stack->lastValidBeat()))
        return false;
    if (bounds.first < bounds.second)
        createLoopFromEvent(bounds.first, bounds.second, event);
    const double length = bounds.second - bounds.first;
    if (forward) {
        if (b >= bounds.second)
            jumpBy(-length);
    } else if (b <= bounds.first) {
        jumpBy(length);
    }
    event.accepted = true;
    return true;
}

void LoopModifier::createAutoLoopEvent(LoopEvents::CreateAutoLoop* event)
{
    for (int k = std::min(event->IndexAspect::value, kLargestAutoLoopIndex); k >= 0; --k)
        if (tryAutoLoopSize(*event, vyxDj::LoopUtils::autoLoopSizeByIndex(k)))
            break;
    updateLoopRegionInEvent(*event);
}

void LoopModifier::decreaseLoopLengthTo(double length)
{
    if (!m_loopRegion.isValid())
        return;
    if (!(length >= kMinimumLoopLength) && !vyxDj::fuzzyEqual12(length, kMinimumLoopLength))
        return;
    const double b = beat();
    const vyxDj::PlayDirection d = direction();
    const bool inside = m_loopRegion.isBeatPositionInLoop(b, d);
    if (d == vyxDj::Forward)
        m_loopRegion.setEnd(m_loopRegion.start() + length);
    else
        m_loopRegion.setStart(m_loopRegion.end() - length);
    if (m_playing && m_loopRegion.active() && inside && !m_loopRegion.isBeatPositionInLoop(b, d)) {
        jumpBy(d == vyxDj::Forward ? -length : length);
        reselect(beat());
    }
}

void LoopModifier::increaseLoopLengthTo(double length)
{
    if (!m_loopRegion.isValid())
        return;
    const vyxDj::PlayDirection d = direction();
    const double exit = d == vyxDj::Forward ? m_loopRegion.start() + length : m_loopRegion.end() - length;
    if (!isBeatValid(exit))
        return;
    if (d == vyxDj::Forward)
        m_loopRegion.setEnd(exit);
    else
        m_loopRegion.setStart(exit);
    if (m_loopRegion.active() && m_loopRegion.isBeatPositionInLoop(beat(), d))
        reselect(beat());
}

namespace {
template<typename E, typename Change>
void changeLengthTo(LoopModifier& modifier, E& event, double target, bool fuzzy5, Change change)
{
    change(target);
    const vyxDj::LoopRegion& region = modifier.currentLoopRegion();
    if (!region.isValid())
        return;
    const bool reached
        = fuzzy5 ? vyxDj::fuzzyEqual5(region.length(), target) : vyxDj::fuzzyEqual12(region.length(), target);
    if (!reached)
        return;
    modifier.updateLoopRegionInEvent(event);
    event.accepted = true;
}
} // namespace

void LoopModifier::halveLoopEvent(LoopEvents::HalveLoop* event)
{
    changeLengthTo(*this, *event, m_loopRegion.length() / 2.0, false, [this](double l) { decreaseLoopLengthTo(l); });
}

void LoopModifier::doubleLoopEvent(LoopEvents::DoubleLoop* event)
{
    changeLengthTo(*this, *event, m_loopRegion.length() * 2.0, false, [this](double l) { increaseLoopLengthTo(l); });
}

void LoopModifier::onHalveAutoLoop(LoopEvents::HalveAutoLoop* event)
{
    const double length = m_loopRegion.length();
    const double target = m_gridAnalyzed ? vyxDj::LoopUtils::previousAutoLoopLength(length) : length / 2.0;
    changeLengthTo(*this, *event, target, true, [this](double l) { decreaseLoopLengthTo(l); });
}

void LoopModifier::onDoubleAutoLoop(LoopEvents::DoubleAutoLoop* event)
{
    const double length = m_loopRegion.length();
    const double target = m_gridAnalyzed ? vyxDj::LoopUtils::nextAutoLoopLength(length) : length * 2.0;
    changeLengthTo(*this, *event, target, true, [this](double l) { increaseLoopLengthTo(l); });
}

void LoopModifier::changeLengthEvent(LoopEvents::ChangeAutoLoopLength* event)
{
    const vyxDj::PlayDirection d = direction();
    const bool forward = d == vyxDj::Forward;
    const bool fromStart = event->FromStartAspect::value;
    const bool anchoredAtStart = forward == fromStart;
    double size = 0.0;
    for (int k = std::min(event->IndexAspect::value, kLargestAutoLoopIndex); k >= 0 && size == 0.0; --k) {
        const double candidate = vyxDj::LoopUtils::autoLoopSizeByIndex(k);
        if (anchoredAtStart) {
            const double exit = m_loopRegion.start() + candidate;
            if (exit <= m_stack->lastValidBeat()) {
                m_loopRegion.setEnd(exit);
                size = candidate;
            }
        } else {
            const double entry = m_loopRegion.end() - candidate;
            if (entry >= m_stack->firstValidBeat()) {
                m_loopRegion.setStart(entry);
                size = candidate;
            }
        }
    }
    if (size == 0.0) {
        updateLoopRegionInEvent(*event);
        return;
    }
    event->accepted = true;
    const double b = beat();
    if (m_playing && m_loopRegion.active() && !m_loopRegion.isBeatPositionInLoop(b, d)) {
        // Into the loop at the phase the play head had, counted from the bound it entered by.
        const double target = forward ? m_loopRegion.start() + positiveRemainder(b - m_loopRegion.start(), size)
                                      : m_loopRegion.end() - positiveRemainder(m_loopRegion.end() - b, size);
        jumpBy(target - b);
    }
    reselect(beat());
    updateLoopRegionInEvent(*event);
}

void LoopModifier::shiftLoopBy(double distance)
{
    const vyxDj::PlayDirection d = direction();
    const double b = beat();
    const bool inside = m_loopRegion.loopComplete() && vyxDj::LoopUtils::beatInLoop(b, m_loopRegion, d);
    const double start = m_loopRegion.start() + distance;
    const double end = m_loopRegion.end() + distance;
    if (!isBeatValid(start) || !isBeatValid(end))
        return;
    m_loopRegion.setStartAndEnd(start, end);
    if (m_playing && m_loopRegion.active() && inside && !vyxDj::LoopUtils::beatInLoop(b, m_loopRegion, d))
        jumpBy(vyxDj::LoopUtils::beatInLoop(b + distance, m_loopRegion, d) ? distance : 2.0 * distance);
    reselect(beat());
}

void LoopModifier::shiftLeftEvent(LoopEvents::ShiftLeft* event)
{
    if (!m_loopRegion.isValid())
        return;
    shiftLoopBy(-m_loopRegion.length());
    updateLoopRegionInEvent(*event);
    event->accepted = true;
}

void LoopModifier::shiftRightEvent(LoopEvents::ShiftRight* event)
{
    if (!m_loopRegion.isValid())
        return;
    shiftLoopBy(m_loopRegion.length());
    updateLoopRegionInEvent(*event);
    event->accepted = true;
}
