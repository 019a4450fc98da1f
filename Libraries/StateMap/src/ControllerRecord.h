#pragma once

#include "StateMap/State.h"

#include <cstdint>

// The head that the records of the controller-driven value types (continuous, integer, delta
// action, meter) have in common; each type's own fields follow from kValue on.
namespace controllerrecord {

constexpr int kLastChangeType = 0;
constexpr int kLastTakeOverType = 4;
constexpr int kFlashing = 8;
constexpr int kEditable = 9;
constexpr int kLocked = 10;
constexpr int kShowSoft = 11;
constexpr int kTimestamp = 16;
constexpr int kValue = 24;

// Takes the value out of soft take-over (locked, no soft value shown) and marks it changed by
// software with the given change type.
inline void releaseTakeOver(char* payload, int32_t changeType)
{
    statebytes::putInt32(payload, kLastChangeType, changeType);
    statebytes::putInt32(payload, kLastTakeOverType, 0);
    payload[kLocked] = 1;
    payload[kShowSoft] = 0;
}

} // namespace controllerrecord
