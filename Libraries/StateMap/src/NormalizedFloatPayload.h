#pragma once

#include "StateMap/Saturating.h"
#include "StateMap/State.h"
#include "StateMap/StateTypes.h"

#include <QByteArray>

#include <cmath>
#include <cstring>
#include <limits>

// The continuous-value payload's own fields (the head it shares with the other controller-driven
// types is in ControllerRecord.h), and the small pieces of arithmetic that its curves, its value
// text and its modify handling share.
namespace normalizedfloat {

// Payload fields.
constexpr int kDefault = 28;
constexpr int kSoftValue = 32;
constexpr int kStoredValue = 36;
constexpr int kMinimum = 40;
constexpr int kMaximum = 44;
constexpr int kGrid = 48;
constexpr int kAlgorithm = 52;
constexpr int kFormat = 56;

inline float limit01(float value)
{
    if (value > 1.0f) {
        return 1.0f;
    }
    if (value > 0.0f) {
        return value;
    }
    return 0.0f; // 0, negative and NaN
}

inline float snapToGrid(float value, float grid)
{
    if (grid > 0.0f) {
        return static_cast<float>(saturating::roundHalfUpToInt32(static_cast<double>(value / grid))) * grid;
    }
    return value;
}

inline QByteArray formatText(const char* d)
{
    // The field is 32 bytes; a payload from outside may lack the terminating zero.
    const void* zero = std::memchr(d + kFormat, 0, StateTypes::kFormatFieldSize);
    const int length
        = zero ? static_cast<int>(static_cast<const char*>(zero) - (d + kFormat)) : StateTypes::kFormatFieldSize;
    return QByteArray(d + kFormat, length);
}

} // namespace normalizedfloat
