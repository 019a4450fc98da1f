#pragma once

#include <chrono>

namespace vyxNetwork {

// A bound that a peer hits is logged at most once a minute, so a flood cannot flood the log.
class LimitLog
{
public:
    // True when the line should be written now. Single thread.
    bool due()
    {
        const auto now = std::chrono::steady_clock::now();
        if (m_logged && now - m_last < std::chrono::minutes(1)) {
            return false;
        }
        m_logged = true;
        m_last = now;
        return true;
    }

private:
    std::chrono::steady_clock::time_point m_last {};
    bool m_logged = false;
};

} // namespace vyxNetwork
