#pragma once

// vyx::refptr lives with the rest of the reference counting.
#include "vyx/refcounted.h"
