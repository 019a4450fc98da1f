#include "StateMap/Translator.h"

#include "StateMap/Property.h"
#include "StateMap/StateMap.h"

#include <Platform/RealtimeThread.h>

#include <QCoreApplication>

#include <ctime>
#include <utility>

Translator::Translator(const vyx::weakptr<Property>& property)
    : QObject(nullptr)
    , m_property(property)
{ }

Translator::Translator()
{
    qFatal(
        "%s", qPrintable(QCoreApplication::translate("FatalWarning", "WARNING: A SURPRISINGLY FATAL ERROR OCCURRED")));
}

Translator::~Translator() = default;

vyx::refptr<Property> Translator::property() const
{
    return m_property.lock();
}

State Translator::modifyState(const State& current, const State&)
{
    return current;
}

namespace {

// Hands a state to the live property's map; nothing happens when the property or its map is gone.
template<typename Send> void sendToMap(const WeakHandle<Property>& weakProperty, Send send)
{
    vyx::refptr<Property> property = weakProperty.lock();
    if (!property) {
        return;
    }
    vyx::refptr<StateMap> map = property->map();
    if (!map) {
        return;
    }
    send(*map, property.get());
}

} // namespace

void Translator::sendStateReplace(const State& state)
{
    sendToMap(m_property, [&state](StateMap& map, Property* property) { map.sendStateReplace(property, state); });
}

void Translator::sendStateModify(const State& state)
{
    sendToMap(
        m_property, [&state, this](StateMap& map, Property* property) { map.sendStateModify(property, state, this); });
}

void Translator::sendStateModify(const State& delta, const State& current)
{
    sendToMap(m_property,
        [&delta, &current, this](StateMap& map, Property* property) { map.sendStateModify(property, delta, this, &current); });
}

void Translator::sendFlagModify(int32_t kind, bool flag)
{
    char* d = nullptr;
    State modify(kind, 1, &d);
    d[0] = flag ? 1 : 0;
    sendStateModify(modify);
}

bool Translator::merge(const State&, State&)
{
    return false;
}

QString Translator::string()
{
    return QString();
}

void Translator::resetNonValueRelated() { }

bool Translator::mapNotifiesTranslators() const
{
    vyx::refptr<Property> property = m_property.lock();
    if (!property) {
        return false;
    }
    vyx::refptr<StateMap> map = property->map();
    return map && map->notifyTranslatorsOnStateChange();
}

void Translator::onStateChanged()
{
    if (mapNotifiesTranslators()) {
        emit stateChanged();
    }
}

void Translator::onStateRejected()
{
    if (mapNotifiesTranslators()) {
        emit stateRejected();
    }
}

int Translator::stateType()
{
    lock();
    const int type = m_state.type();
    unlock();
    return type;
}

State Translator::propertyState() const
{
    lock();
    State copy = m_state;
    unlock();
    return copy;
}

void Translator::setState(const State& state)
{
    setState(State(state));
}

void Translator::setState(State&& state)
{
    State next(std::move(state));
    lock();
    std::swap(m_state, next);
    unlock();
    // `next` releases the old bytes here, outside the lock.
}

QString Translator::toString()
{
    vyx::refptr<Property> property = m_property.lock();
    if (!property) {
        return QString();
    }
    const State state = property->state();
    return QStringLiteral("State:\n\tType: %1\n\tSize: %2").arg(state.type()).arg(state.size());
}

QString Translator::valueOf()
{
    return Translator::toString();
}

void Translator::lock() const
{
    // Readers on the audio thread must never block on a mutex: retry at once, then back off by
    // one microsecond per attempt. The critical section is a copy of four words.
    // A thread marked real-time never sleeps here: it spins until the copy is done.
    int failures = 0;
    while (m_lock.exchange(1, std::memory_order_acquire) != 0) {
        if (++failures >= 2 && !platform::realtime::isCurrentThreadMarked()) {
            timespec pause { 0, 1000 };
            nanosleep(&pause, nullptr);
        }
    }
}

void Translator::unlock() const
{
    // A release store orders the copy before the lock is seen free; a sequentially consistent
    // store would cost one more locked instruction on every read of a value.
    m_lock.store(0, std::memory_order_release);
}
