#pragma once

namespace vyxUtils {

// The raw monotonic clock in seconds, at a resolution of 65536 ns. Any thread; the time stamps
// of the audio host and the MIDI input.
double monotonicRawSeconds();

} // namespace vyxUtils
