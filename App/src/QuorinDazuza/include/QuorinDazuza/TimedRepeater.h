#pragma once

#include "QuorinDazuza/QuorinTimer.h"

#include "Quorin/Utils/TimedRepeater.h"

namespace Quorin::Utils {

// Repeats a held increase or decrease on the dazuza timer's clock; keeps the timer alive.
using TimedRepeater = BasicTimedRepeater<QuorinTimer, vyx::refptr<QuorinTimer>>;

} // namespace Quorin::Utils
