#pragma once

#include <cstdint>

// Constants and the one saturating conversion the grid code shares.
namespace beatmath {

constexpr double kTwoPow63 = 9.223372036854775808e18;
constexpr double kEpsilon52 = 2.220446049250313e-16; // 2^-52
constexpr double kEpsilon51 = 4.440892098500626e-16; // 2^-51

// A beat count from a double: NaN and negatives give 0, values past the 32-bit range saturate,
// fractions are cut toward zero. Counts that large only come from damaged grids.
inline uint32_t toCount(double value)
{
    if (!(value > 0.0)) {
        return 0;
    }
    return value >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(value);
}

} // namespace beatmath
