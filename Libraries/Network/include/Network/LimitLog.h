#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <map>

namespace vyxNetwork {

// A bound that a peer hits is logged at most once a minute for that peer, so a flood cannot flood
// the log and one noisy peer cannot hide another. Single thread.
class LimitLog
{
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::minutes kQuiet { 1 };
    // Peers remembered at once; beyond them (a flood of invented addresses) nothing more is
    // logged until the oldest have been quiet for a minute.
    static constexpr size_t kMaxPeers = 256;

    explicit LimitLog(Clock clock = {})
        : m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); }))
    { }

    // True when the line about `peer` should be written now.
    bool due(const QString& peer = QString())
    {
        const auto now = m_clock();
        const auto known = m_last.find(peer);
        if (known != m_last.end()) {
            if (now - known->second < kQuiet) {
                return false;
            }
            known->second = now;
            return true;
        }
        if (m_last.size() >= kMaxPeers) {
            for (auto it = m_last.begin(); it != m_last.end();) {
                it = now - it->second >= kQuiet ? m_last.erase(it) : std::next(it);
            }
            if (m_last.size() >= kMaxPeers) {
                return false;
            }
        }
        m_last.emplace(peer, now);
        return true;
    }

private:
    Clock m_clock;
    std::map<QString, std::chrono::steady_clock::time_point> m_last;
};

} // namespace vyxNetwork
