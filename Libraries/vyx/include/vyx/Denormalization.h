#pragma once

namespace vyxUtils::intrinsics::denormalization {

// The floating-point unit's flush-to-zero mode stays as the platform set it up.
void disable();
void enable();
// True only when denormals are flushed to zero in both single and double precision.
bool isFlushToZeroApplied();

} // namespace vyxUtils::intrinsics::denormalization
