#include "Quorin/Utils/TimedRepeater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The dazuza timer's contract as the repeater sees it, on a clock the test moves by hand.
class FakeTimer
{
public:
    class TimeReceiver
    {
    public:
        explicit TimeReceiver(FakeTimer* timer)
            : m_life(timer->m_life)
            , m_timer(timer)
        { }
        virtual ~TimeReceiver()
        {
            if (!m_life.expired()) {
                m_timer->unregisterReceiver(this);
            }
        }
        virtual void timeUpdate(double now, double sinceLast, FakeTimer* timer) = 0;

    private:
        std::weak_ptr<int> m_life;
        FakeTimer* m_timer;
    };

    double getExactTime() const { return m_now; }
    void registerReceiver(TimeReceiver* r)
    {
        if (std::find(m_receivers.begin(), m_receivers.end(), r) == m_receivers.end()) {
            m_receivers.push_back(r);
        }
    }
    void unregisterReceiver(TimeReceiver* r)
    {
        m_receivers.erase(std::remove(m_receivers.begin(), m_receivers.end(), r), m_receivers.end());
    }
    // One idle-thread update at time `now`.
    void process(double now)
    {
        const double since = now - m_now;
        m_now = now;
        const auto receivers = m_receivers;
        for (TimeReceiver* r : receivers) {
            r->timeUpdate(now, since, this);
        }
    }
    size_t receiverCount() const { return m_receivers.size(); }

private:
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
    double m_now = 0.0;
    std::vector<TimeReceiver*> m_receivers;
};

using Repeater = Quorin::Utils::BasicTimedRepeater<FakeTimer>;

} // namespace

TEST(TimedRepeaterTest, FiresAtPressAfterOneSecondThenEvery50ms)
{
    FakeTimer timer;
    timer.process(10.0);
    std::vector<double> calls;
    Repeater repeater(
        &timer, [&] { calls.push_back(timer.getExactTime()); }, 0.05, 1.0, true);
    EXPECT_EQ(timer.receiverCount(), 0u); // constructing does not register

    repeater.start();
    EXPECT_EQ(calls, (std::vector<double> { 10.0 }));

    // Idle updates every 1/64 s (exact in binary): nothing until 11.0, then one call at the
    // first update at least 50 ms after the previous call, never two in one update.
    for (int tick = 1; tick <= 80; ++tick) {
        timer.process(10.0 + tick / 64.0);
    }
    EXPECT_EQ(calls, (std::vector<double> { 10.0, 11.0, 11.0625, 11.125, 11.1875, 11.25 }));

    // A long gap is not caught up: one call.
    timer.process(20.0);
    EXPECT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls.back(), 20.0);
}

TEST(TimedRepeaterTest, StopEndsAtOnce)
{
    FakeTimer timer;
    int calls = 0;
    Repeater repeater(
        &timer, [&] { ++calls; }, 0.05, 1.0, true);
    repeater.start();
    repeater.stop();
    for (int tick = 1; tick < 200; ++tick) {
        timer.process(tick * 0.02);
    }
    EXPECT_EQ(calls, 1);

    // A later start sets the due time afresh.
    repeater.start();
    EXPECT_EQ(calls, 2);
    timer.process(timer.getExactTime() + 0.5);
    EXPECT_EQ(calls, 2);
    timer.process(timer.getExactTime() + 0.5);
    EXPECT_EQ(calls, 3);
}

TEST(TimedRepeaterTest, WithoutCallAtStartTheFirstCallWaitsTheDelay)
{
    FakeTimer timer;
    int calls = 0;
    Repeater repeater(
        &timer, [&] { ++calls; }, 0.05, 1.0, false);
    repeater.start();
    EXPECT_EQ(calls, 0);
    timer.process(0.99);
    EXPECT_EQ(calls, 0);
    timer.process(1.0);
    EXPECT_EQ(calls, 1);
}

TEST(TimedRepeaterTest, DestroyingAStartedRepeaterUnregistersIt)
{
    FakeTimer timer;
    int calls = 0;
    {
        Repeater repeater(
            &timer, [&] { ++calls; }, 0.05, 1.0, true);
        repeater.start();
        EXPECT_EQ(timer.receiverCount(), 1u);
    }
    EXPECT_EQ(timer.receiverCount(), 0u);
    timer.process(5.0);
    EXPECT_EQ(calls, 1);
}
