#include "Modifiers/BeatQuantizer.h"

#include <cmath>

double BeatQuantizer::quantizeToNearest(double x, double thirtyseconds) const
{
    if (thirtyseconds == 0.0 || !m_analyzed)
        return x;
    const double q = thirtyseconds * 0.125;
    const double cells = x / q;
    if (!std::isfinite(cells))
        return x;
    return q * std::round(cells); // halves away from zero
}

double BeatQuantizer::quantizeToNext(double x) const
{
    if (!quantizing())
        return x;
    const double r = quantizeToNearest(x);
    return x > r ? r + quantizeSizeInBeats() : r;
}

double BeatQuantizer::quantizeToPrevious(double x) const
{
    if (!quantizing())
        return x;
    const double r = quantizeToNearest(x);
    return x <= r ? r - quantizeSizeInBeats() : r;
}

double normalizeToQuantization(double a, double q)
{
    if (a < 0.0)
        a = a + std::floor(a);
    return std::fmod(a, q);
}
