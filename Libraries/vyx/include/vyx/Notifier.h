#pragma once

#include "vyx/TestSeam.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace vyx {

// A typed publish-and-subscribe hub. A notification is any copyable structure; observers
// register one member function per notification type and are held weakly, so a registration
// disappears once its observer is gone. Notifications can be collected under a queue id (a
// database transaction) and delivered or dropped later. Any thread; handlers run on the
// notifying thread, never under a lock.
class Notifier
{
public:
    class HandlerBase
    {
    public:
        virtual ~HandlerBase() = default;
        // True while the observer has owners. Called under the registry lock: it never takes
        // an owner itself, or the observer's destructor could run inside that lock.
        virtual bool isAlive() const = 0;
        // Calls the observer, if it still lives, with the notification of the registered type.
        virtual void call(const void* notification) = 0;
        // Whether `other` calls the same member function on the same observer.
        virtual bool sameAs(const HandlerBase& other) const = 0;
    };

    // Registers `method` of `observer` for notifications of type T. The observer must be owned
    // by a std::shared_ptr and alive, otherwise std::bad_weak_ptr is thrown and nothing is
    // registered. Registering the same method of the same observer again does nothing.
    template<class T, class Observer>
    void addHandler(const std::weak_ptr<Observer>& observer, void (Observer::*method)(const T&));

    // Delivers at once, on the calling thread, to every live observer of exactly type T.
    template<class T> void notify(const T& notification);

    // Id 0 delivers at once; any other id keeps a copy until runQueue or cancelQueue.
    template<class T> void queueNotification(uint64_t queueId, const T& notification);

    // Delivers, in the order queued, and forgets everything queued under the id.
    void runQueue(uint64_t queueId);
    // Forgets everything queued under the id without delivering it.
    void cancelQueue(uint64_t queueId);

private:
    std::vector<std::function<void()>> takeQueue(uint64_t queueId);

    template<class T, class Observer> class Handler;

    // Types are told apart by their identity, never by a hash of their name: two types with
    // equal hashes (types of anonymous namespaces in different files share their mangled
    // name) must not share handlers, or one would be called with the other's structure.
    using TypeKey = std::type_index;
    using HandlerSet = std::multimap<const void*, std::shared_ptr<HandlerBase>>;

    void add(TypeKey key, const void* observer, std::shared_ptr<HandlerBase> handler);
    std::vector<std::weak_ptr<HandlerBase>> liveHandlers(TypeKey key);
    void enqueue(uint64_t queueId, std::function<void()> delivery);

    std::map<TypeKey, HandlerSet> m_handlers;
    std::mutex m_handlerMutex;
    std::map<uint64_t, std::vector<std::function<void()>>> m_queues;
    std::mutex m_queueMutex;
};

template<class T, class Observer> class Notifier::Handler : public Notifier::HandlerBase
{
public:
    Handler(std::weak_ptr<Observer> observer, void (Observer::*method)(const T&))
        : m_observer(std::move(observer))
        , m_method(method)
    { }

    bool isAlive() const override
    {
        const bool alive = !m_observer.expired();
        seam::reach(seam::Point::NotifierCheckedObserver, this);
        return alive;
    }

    void call(const void* notification) override
    {
        if (std::shared_ptr<Observer> observer = m_observer.lock()) {
            ((*observer).*m_method)(*static_cast<const T*>(notification));
        }
    }

    bool sameAs(const HandlerBase& other) const override
    {
        const auto* same = dynamic_cast<const Handler*>(&other);
        return same && same->m_method == m_method && !m_observer.owner_before(same->m_observer)
            && !same->m_observer.owner_before(m_observer);
    }

private:
    std::weak_ptr<Observer> m_observer;
    void (Observer::*m_method)(const T&);
};

template<class T, class Observer>
void Notifier::addHandler(const std::weak_ptr<Observer>& observer, void (Observer::*method)(const T&))
{
    // Throws std::bad_weak_ptr for an observer whose owners are gone.
    const std::shared_ptr<Observer> locked(observer);
    add(TypeKey(typeid(T)), static_cast<const void*>(locked.get()),
        std::make_shared<Handler<T, Observer>>(observer, method));
}

template<class T> void Notifier::notify(const T& notification)
{
    for (const std::weak_ptr<HandlerBase>& weak : liveHandlers(TypeKey(typeid(T)))) {
        if (std::shared_ptr<HandlerBase> handler = weak.lock()) {
            handler->call(&notification);
        }
    }
}

template<class T> void Notifier::queueNotification(uint64_t queueId, const T& notification)
{
    if (queueId == 0) {
        notify(notification);
        return;
    }
    enqueue(queueId, [this, notification] { notify(notification); });
}

} // namespace vyx
