#pragma once

#include <cerrno>
#include <ctime>

namespace librarian {

// Pauses the calling thread for the whole time even when a signal interrupts the wait. The one
// pause of the library: busy handler, prepare retries and the SQLite file layer.
inline void sleepMicroseconds(long long microseconds)
{
    if (microseconds <= 0)
        return;
    timespec wanted { static_cast<time_t>(microseconds / 1000000), static_cast<long>(microseconds % 1000000) * 1000L };
    timespec remaining {};
    while (nanosleep(&wanted, &remaining) == -1 && errno == EINTR)
        wanted = remaining;
}

inline void sleepMilliseconds(int milliseconds)
{
    sleepMicroseconds(static_cast<long long>(milliseconds) * 1000);
}

} // namespace librarian
