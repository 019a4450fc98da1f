#pragma once

#include "StateMap/Property.h"

#include <vyx/refcounted.h>

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>

class AdapterHost;
class QTimer;

// The time base of the change reports' pacing, replaceable in tests.
class AdapterClock
{
public:
    virtual ~AdapterClock() = default;
    // Milliseconds on a monotonic clock. Any thread.
    virtual qint64 nowMs() = 0;
    // The process's monotonic clock.
    static std::shared_ptr<AdapterClock> steady();
};

// Follows one local property that a peer registered and hands its values to the peer's host:
// every change at once (interval below 1) or at most one report per interval, the last value of
// a burst always included. Holds its host weakly; the host's observer map holds it.
class AdapterObserver : public Property::Observer, public virtual vyx::refcounted
{
public:
    // Thread: the one that handled the registration; the pacing timer belongs to it. Reports the
    // current value at once when the property has a translator.
    AdapterObserver(const vyx::refptr<AdapterHost>& host, const vyx::refptr<Property>& property, int interval,
        std::shared_ptr<AdapterClock> clock = AdapterClock::steady());
    ~AdapterObserver() override;

    void translatorChanged(Property* property, const vyx::refptr<Translator>& translator) override;
    // Any thread.
    void stateChanged(Property* property) override;

    // Stops following the property and cancels a pending report.
    void disconnect();
    // Stops following the property.
    void deinit();

    int interval() const { return m_interval; }
    const vyx::refptr<Property>& property() const { return m_property; }

private:
    void onTimeout();
    void stopTimer();

    vyx::weakptr<AdapterHost> m_host;
    std::shared_ptr<AdapterClock> m_clock;
    // Clock reading of the last report (the start, before the first one).
    qint64 m_lastSendMs = 0;
    const int m_interval;
    QTimer* m_timer = nullptr;
    // Set while a start of the timer is requested and it has not fired or been stopped; read
    // from any thread, unlike the timer itself.
    std::atomic<bool> m_timerPending { false };
    std::mutex m_pacingLock;
    vyx::refptr<Property> m_property;
};
