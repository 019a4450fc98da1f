#pragma once

#include <StateMap/Property.h>

#include <vyx/refcounted.h>

#include "StateMapQml/MetaTypes.h"
#include <QMetaMethod>

#include <mutex>

class QObject;

// The base through which a QObject follows one property. The property sees only the small
// counted forwarder, never the QObject, and holds it weakly; the owner clears the forwarder's
// back pointer in its destructor, so a report arriving afterwards is dropped. The derived class
// registers the forwarder with its property and removes it before it lets the property go.
class QPropertyObserver
{
public:
    class StateChangeForwarder : public Property::Observer, public vyx::refcounted
    {
    public:
        explicit StateChangeForwarder(QPropertyObserver* owner);

        // Any thread; forwards on the calling thread while the owner lives.
        void translatorChanged(Property* property, const vyx::refptr<Translator>& translator) override;
        void stateChanged(Property* property) override;

        // Blocks while another thread forwards, so the owner is never used once this returns.
        void detach();

    private:
        // Recursive: an owner's reaction may change the same property on the same thread.
        std::recursive_mutex m_lock;
        QPropertyObserver* m_owner;
    };

    explicit QPropertyObserver(bool queuedDelivery = false);
    virtual ~QPropertyObserver();
    QPropertyObserver(const QPropertyObserver&) = delete;
    QPropertyObserver& operator=(const QPropertyObserver&) = delete;

    virtual void translatorChanged(Property* property, Translator* translator);
    virtual void stateChanged(Property* property);

    StateChangeForwarder* forwarder() const { return m_forwarder.get(); }

protected:
    // A derived class that is about to release the property calls this first, so that no
    // report reaches a half-destroyed object.
    void detachForwarder();

private:
    friend class StateChangeForwarder;
    // With queued delivery: the owner's "stateChangedSlot(vyx::refptr<Property>)", invoked
    // directly on its own thread and queued from any other.
    void deliverQueued(Property* property);

    vyx::refptr<StateChangeForwarder> m_forwarder;
    bool m_queuedDelivery;
    QObject* m_ownerObject = nullptr;
    QMetaMethod m_stateMethod;
    bool m_methodLookedUp = false;
};
