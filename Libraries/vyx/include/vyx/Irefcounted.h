#pragma once

// vyx::Irefcounted lives with the rest of the reference counting.
#include "vyx/refcounted.h"
