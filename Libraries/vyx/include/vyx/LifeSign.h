#pragma once

// vyx::LifeSign lives with the rest of the reference counting.
#include "vyx/refcounted.h"
