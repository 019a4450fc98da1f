#pragma once

#include <chrono>
#include <thread>

namespace testmedia {

// Polls a condition that another thread (a caching thread, a decoder) will make true, with a
// deadline; false when the deadline passed first.
template<class Predicate> bool waitFor(Predicate predicate, int milliseconds = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace testmedia
