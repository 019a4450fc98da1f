#include "StateMap/AdapterObserver.h"

#include "StateMap/StateMapNetworkAdapter.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QTimer>

namespace {

class SteadyClock : public AdapterClock
{
public:
    SteadyClock() { m_timer.start(); }
    qint64 nowMs() override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

} // namespace

std::shared_ptr<AdapterClock> AdapterClock::steady()
{
    static const std::shared_ptr<AdapterClock> clock = std::make_shared<SteadyClock>();
    return clock;
}

AdapterObserver::AdapterObserver(const vyx::refptr<AdapterHost>& host, const vyx::refptr<Property>& property,
    int interval, std::shared_ptr<AdapterClock> clock)
    : m_host(host)
    , m_clock(clock ? std::move(clock) : AdapterClock::steady())
    , m_interval(interval)
    , m_property(property)
{
    if (m_interval > 0) {
        m_timer = new QTimer();
        m_timer->setSingleShot(true);
        m_timer->setInterval(m_interval);
        // Weak: the timer may fire on its thread while the last owner releases the observer.
        const vyx::weakptr<AdapterObserver> self(this);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [self]() {
            if (vyx::refptr<AdapterObserver> observer = self.lock()) {
                observer->onTimeout();
            }
        });
        m_lastSendMs = m_clock->nowMs();
    }
    if (m_property) {
        // Reports the current value from here when the property has one.
        m_property->addObserver(this);
    }
}

AdapterObserver::~AdapterObserver()
{
    if (m_timer) {
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        // The timer belongs to the thread that handled the registration; this may run on the
        // collector's thread, so it is stopped and deleted on its own.
        QMetaObject::invokeMethod(m_timer, "stop", Qt::AutoConnection);
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

void AdapterObserver::translatorChanged(Property*, const vyx::refptr<Translator>&) { }

void AdapterObserver::onTimeout()
{
    m_timerPending.store(false);
    if (m_property) {
        stateChanged(m_property.get());
    }
}

void AdapterObserver::stateChanged(Property* property)
{
    vyx::refptr<AdapterHost> host = m_host.lock();
    if (!host || !property) {
        return;
    }
    vyx::refptr<Property> held(property);
    if (m_interval < 1) {
        if (held->translator()) {
            host->sendStateChanged(held);
        }
        return;
    }
    bool sendNow = false;
    {
        std::lock_guard<std::mutex> guard(m_pacingLock);
        const qint64 now = m_clock->nowMs();
        const qint64 elapsed = now - m_lastSendMs;
        if (elapsed >= m_interval) {
            m_lastSendMs = now;
            if (m_timerPending.exchange(false)) {
                QMetaObject::invokeMethod(m_timer, "stop", Qt::AutoConnection);
            }
            sendNow = true;
        } else if (!m_timerPending.exchange(true)) {
            // A pending timer will report whatever value is current when it fires.
            const int remaining = static_cast<int>(m_interval - elapsed);
            QMetaObject::invokeMethod(m_timer, "start", Qt::AutoConnection, Q_ARG(int, remaining));
        }
    }
    if (sendNow) {
        host->sendStateChanged(held);
    }
}

void AdapterObserver::stopTimer()
{
    if (m_timer) {
        QObject::disconnect(m_timer, nullptr, nullptr, nullptr);
        m_timerPending.store(false);
        QMetaObject::invokeMethod(m_timer, "stop", Qt::AutoConnection);
    }
}

void AdapterObserver::disconnect()
{
    if (m_property) {
        m_property->removeObserver(this);
    }
    stopTimer();
}

void AdapterObserver::deinit()
{
    if (m_property) {
        m_property->removeObserver(this);
    }
}
