#include "vyx/Denormalization.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vyxUtils::intrinsics::denormalization {

void disable() { }

void enable() { }

namespace {

template<typename Float, typename Bits> bool flushesToZero(Float smallestNormal)
{
    // Every operand goes through memory so that the arithmetic happens at run time on the
    // floating-point unit, with whatever mode it is in.
    volatile Float normal = smallestNormal;
    volatile Float half = Float(0.5);
    volatile Float halved = normal * half;
    if (!std::isfinite(Float(halved)) || Float(halved) != Float(0))
        return false;

    const Bits smallestDenormalBits = 1;
    Float denormalValue;
    std::memcpy(&denormalValue, &smallestDenormalBits, sizeof denormalValue);
    volatile Float denormal = denormalValue;
    volatile Float two = Float(2);
    volatile Float doubled = denormal * two;
    const Float result = doubled;
    return std::isfinite(result) && result < smallestNormal && result == Float(0);
}

} // namespace

bool isFlushToZeroApplied()
{
    return flushesToZero<float, std::uint32_t>(1.17549435e-38f)
        && flushesToZero<double, std::uint64_t>(2.2250738585072014e-308);
}

} // namespace vyxUtils::intrinsics::denormalization
