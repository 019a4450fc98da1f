#pragma once

#include <cerrno>
#include <ctime>

namespace librarian {

// Pauses the calling thread for the whole time even when a signal interrupts the wait.
inline void sleepMilliseconds(int milliseconds)
{
    timespec wanted { milliseconds / 1000, (milliseconds % 1000) * 1000000L };
    timespec remaining {};
    while (nanosleep(&wanted, &remaining) == -1 && errno == EINTR)
        wanted = remaining;
}

} // namespace librarian
