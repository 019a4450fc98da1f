#include "vyx/MonotonicClock.h"

#include <time.h>

namespace vyxUtils {

double monotonicRawSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    const long coarseNanoseconds = now.tv_nsec & ~0xFFFFL;
    return double(now.tv_sec) + 1e-9 * double(coarseNanoseconds);
}

} // namespace vyxUtils
