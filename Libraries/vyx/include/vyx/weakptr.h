#pragma once

// vyx::weakptr lives with the rest of the reference counting.
#include "vyx/refcounted.h"
