#include "StateMapQml/QPropertyObserver.h"

#include <QObject>
#include <QThread>

QPropertyObserver::StateChangeForwarder::StateChangeForwarder(QPropertyObserver* owner)
    : m_owner(owner)
{ }

void QPropertyObserver::StateChangeForwarder::translatorChanged(
    Property* property, const vyx::refptr<Translator>& translator)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_owner) {
        m_owner->translatorChanged(property, translator.get());
    }
}

void QPropertyObserver::StateChangeForwarder::stateChanged(Property* property)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!m_owner) {
        return;
    }
    if (m_owner->m_queuedDelivery) {
        m_owner->deliverQueued(property);
    } else {
        m_owner->stateChanged(property);
    }
}

void QPropertyObserver::StateChangeForwarder::detach()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_owner = nullptr;
}

QPropertyObserver::QPropertyObserver(bool queuedDelivery)
    : m_forwarder(vyx::make<StateChangeForwarder>(this))
    , m_queuedDelivery(queuedDelivery)
{ }

QPropertyObserver::~QPropertyObserver()
{
    detachForwarder();
    m_forwarder.reset();
}

void QPropertyObserver::detachForwarder()
{
    if (m_forwarder) {
        m_forwarder->detach();
    }
}

void QPropertyObserver::translatorChanged(Property*, Translator*) { }

void QPropertyObserver::stateChanged(Property*) { }

void QPropertyObserver::deliverQueued(Property* property)
{
    if (!m_methodLookedUp) {
        // Looked up late: during the base's constructor the owner's QObject part is not there yet.
        m_methodLookedUp = true;
        m_ownerObject = dynamic_cast<QObject*>(this);
        if (m_ownerObject) {
            const int index = m_ownerObject->metaObject()->indexOfMethod(
                QMetaObject::normalizedSignature("stateChangedSlot(vyx::refptr<Property>)").constData());
            if (index >= 0) {
                m_stateMethod = m_ownerObject->metaObject()->method(index);
            }
        }
    }
    if (!m_ownerObject || !m_stateMethod.isValid()) {
        return;
    }
    const Qt::ConnectionType type
        = QThread::currentThread() == m_ownerObject->thread() ? Qt::DirectConnection : Qt::QueuedConnection;
    m_stateMethod.invoke(m_ownerObject, type, Q_ARG(vyx::refptr<Property>, vyx::refptr<Property>(property)));
}
