#pragma once

// The one place that names the beat-grid types the modifiers use (see BeatGridStandIn.h).
#include "Modifiers/BeatGridStandIn.h"

#include <vyx/refcounted.h>

using gridstandin::BeatAnchor;
using gridstandin::BeatAnchorCollection;
using gridstandin::BeatDomainResolver;
using gridstandin::BeatGrid;
