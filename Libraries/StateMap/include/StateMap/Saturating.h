#pragma once

// Whole numbers from real numbers and wider integers, defined for every input: converting a
// double that does not fit is undefined, and the inputs come from payloads, files, peers and
// controllers. Values beyond the target type saturate; NaN gives 0. Any thread; no allocation.

#include <cmath>
#include <cstdint>
#include <limits>

namespace saturating {

constexpr int32_t toInt32(int64_t value)
{
    if (value > std::numeric_limits<int32_t>::max()) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value < std::numeric_limits<int32_t>::min()) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

// Whether truncating the value toward zero gives a 32-bit integer (false for NaN and infinities).
inline bool fitsInt32(double value)
{
    return value > -2147483649.0 && value < 2147483648.0;
}

// Toward zero.
inline int32_t truncateToInt32(double value)
{
    if (fitsInt32(value)) {
        return static_cast<int32_t>(value);
    }
    if (!(value == value)) {
        return 0;
    }
    return value > 0.0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
}

// Toward zero.
inline int64_t truncateToInt64(double value)
{
    // 2^63 is exact as a double; every double below it truncates into range.
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0) {
        return static_cast<int64_t>(value);
    }
    if (!(value == value)) {
        return 0;
    }
    return value > 0.0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// Nearest, halves away from zero.
inline int32_t roundHalfAwayToInt32(double value)
{
    return truncateToInt32(std::round(value));
}

// floor(value + 0.5): nearest, halves upward.
inline int32_t roundHalfUpToInt32(double value)
{
    return truncateToInt32(std::floor(value + 0.5));
}

} // namespace saturating
