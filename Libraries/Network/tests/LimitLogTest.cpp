#include "Network/LimitLog.h"

#include <gtest/gtest.h>

using vyxNetwork::LimitLog;
using namespace std::chrono;

TEST(LimitLog, EachPeerIsLoggedOnceAMinuteAndAFloodOfPeersIsCapped)
{
    steady_clock::time_point now {};
    LimitLog log([&] { return now; });
    struct Step
    {
        seconds at;
        const char* peer;
        bool due;
    };
    const Step steps[] = {
        { 0s, "10.0.0.1", true },
        { 1s, "10.0.0.1", false },
        // Another peer is not hidden by the first.
        { 2s, "10.0.0.2", true },
        { 59s, "10.0.0.1", false },
        { 60s, "10.0.0.1", true },
        { 61s, "10.0.0.2", false },
        { 62s, "10.0.0.2", true },
    };
    for (const Step& step : steps) {
        now = steady_clock::time_point(step.at);
        EXPECT_EQ(log.due(step.peer), step.due) << step.peer << " at " << step.at.count() << " s";
    }

    // Invented addresses by the hundred: no more lines than peers remembered in a minute.
    now = steady_clock::time_point(100s);
    int logged = 0;
    for (int i = 0; i < int(LimitLog::kMaxPeers) * 3; ++i) {
        logged += log.due(QStringLiteral("192.168.%1.%2").arg(i / 256).arg(i % 256)) ? 1 : 0;
    }
    EXPECT_EQ(logged, int(LimitLog::kMaxPeers) - 2);
    // A minute later the quiet ones make room again.
    now = steady_clock::time_point(160s);
    EXPECT_TRUE(log.due("172.16.0.1"));
}
