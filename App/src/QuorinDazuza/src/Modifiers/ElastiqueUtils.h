#pragma once

#include <cstdint>

namespace ElastiqueUtils {

// Why a position should be pre-buffered; also the index of the sample provider's pre-buffer slot,
// so requests of different purposes never evict each other.
enum PreBufferPurpose : int32_t
{
    CuePoint = 2,
    QuickCue1 = 3, // quick cues 1 to 8: 3 to 10
    QuickCue8 = 10,
    ActiveLoopStart = 27,
    LoopRollStart = 29,
    SlipModePosition = 30,
    DeferredJumpTarget = 31,
    SlicerRegionBeat0 = 32, // the slicer region's beats: 32 to 47
    SlicerRegionBeat15 = 47,
    SlicerFirstSlice = 48,
};

// Slots the sample provider keeps: one per value up to the largest.
constexpr int kPreBufferSlotCount = 49;

} // namespace ElastiqueUtils
