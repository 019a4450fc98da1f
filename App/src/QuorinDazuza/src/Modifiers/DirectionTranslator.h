#pragma once

#include "Modifiers/LoopRegion.h"

// Maps file positions to a virtual position that always increases during playback, so the
// forward-only time-stretcher can play backwards: backwards, positions are mirrored at the point
// where the direction changed. Owned by the sample provider; audio thread.
class DirectionTranslator
{
public:
    virtual ~DirectionTranslator() = default;

    double toVirtualPosition(double x) const { return (this->*m_toVirtual)(x); }
    double fromVirtualPosition(double x) const { return (this->*m_fromVirtual)(x); }
    double renderForward(double x) const { return x; }
    double toVirtualPositionBackward(double x) const { return 2.0 * m_mirrorPoint - x; }
    double fromVirtualPositionBackward(double x) const { return 2.0 * m_mirrorPoint - x; }

    void setDirection(vyxDj::PlayDirection direction, double position);
    void initiateJumpTo(double position) { m_mirrorPoint = position; }
    void reset();

    vyxDj::PlayDirection direction() const { return m_direction; }
    double mirrorPoint() const { return m_mirrorPoint; }

private:
    using Function = double (DirectionTranslator::*)(double) const;
    Function m_toVirtual = &DirectionTranslator::renderForward;
    Function m_fromVirtual = &DirectionTranslator::renderForward;
    vyxDj::PlayDirection m_direction = vyxDj::Forward;
    double m_mirrorPoint = 0.0;
};
