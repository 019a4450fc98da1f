// A beat-grid blob from a drive: whatever it holds, reading it and converting positions with the
// result must neither crash nor give a non-finite position for a finite one, because the audio
// thread does exactly that every period.
#include "vyxTrackAnalysis/BeatGrid.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const BeatGrid grid(bytes);
    if (!BeatGrid::anchorsAreUsable(grid.getBeatAnchorCollection().getAnchors())
        && grid.getBeatAnchorCollection().getAnchors() != BeatAnchorCollection().getAnchors()) {
        std::abort();
    }
    for (double position : { -1e9, -1.5, 0.0, 0.25, 22050.0, 1e9 }) {
        if (!std::isfinite(grid.positionInSamplesToPositionInBeats(position))
            || !std::isfinite(grid.positionInBeatsToPositionInSamples(position))) {
            std::abort();
        }
    }
    // The same anchors imported directly.
    const BeatGrid imported(44100.0, 1e6, grid.getBeatAnchorCollection().getAnchors(), 0.0);
    (void)imported.getBeatIndexAtPosition(12345.0);
    return 0;
}
