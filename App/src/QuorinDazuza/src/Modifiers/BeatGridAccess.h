#pragma once

// The beat-grid types the modifiers and readers use.
#include <vyxTrackAnalysis/BeatAnchor.h>
#include <vyxTrackAnalysis/BeatGrid.h>

#include <vyx/refcounted.h>
