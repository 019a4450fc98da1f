#pragma once

#include <functional>
#include <utility>

namespace Quorin::Utils {

// Repeats a callback on the dazuza timer's clock while something is held: one call at the press,
// the next after the initial delay, then one per interval, never catching up missed intervals.
//
// `Timer` is the dazuza timer: it offers getExactTime(), registerReceiver(TimeReceiver*) and
// unregisterReceiver(TimeReceiver*), and its nested TimeReceiver base is constructed with the
// timer and unregisters the receiver in its destructor while the timer still exists. `TimerRef`
// is how the repeater keeps the timer alive (the timer's counted reference).
//
// start, stop, destruction and timeUpdate all run on the idle (main) thread. The callback must
// not be empty.
template<class Timer, class TimerRef = Timer*> class BasicTimedRepeater : public Timer::TimeReceiver
{
public:
    BasicTimedRepeater(
        Timer* timer, std::function<void()> callback, double interval, double initialDelay, bool callAtStart)
        : Timer::TimeReceiver(timer)
        , m_callback(std::move(callback))
        , m_timer(timer)
        , m_callAtStart(callAtStart)
        , m_interval(interval)
        , m_initialDelay(initialDelay)
    { }

    void start()
    {
        if (m_callAtStart) {
            m_callback();
        }
        m_nextDueTime = m_timer->getExactTime() + m_initialDelay;
        m_timer->registerReceiver(this);
    }

    void stop() { m_timer->unregisterReceiver(this); }

    void timeUpdate(double now, double /*sinceLastUpdate*/, Timer* /*timer*/) override
    {
        if (now >= m_nextDueTime) {
            m_callback();
            m_nextDueTime = now + m_interval;
        }
    }

    double nextDueTime() const { return m_nextDueTime; }

private:
    std::function<void()> m_callback;
    TimerRef m_timer;
    bool m_callAtStart;
    double m_nextDueTime = 0.0;
    double m_interval;
    double m_initialDelay;
};

} // namespace Quorin::Utils
