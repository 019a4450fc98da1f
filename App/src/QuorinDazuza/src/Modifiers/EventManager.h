#pragma once

#include <boost/circular_buffer.hpp>

#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

// Carries typed events from the threads that control a deck to the objects that act on them:
// posted events reach the audio listeners in the next audio period, then the idle listeners on
// the idle thread, which frees them. Events can also be dispatched at once to one listener set.

class Event
{
public:
    virtual ~Event() = default;
    bool dispatched = false;
};

class Acceptable
{
public:
    virtual ~Acceptable() = default;
    bool accepted = false;
};

class AcceptableEvent : public Event, public Acceptable
{ };

template<typename T> class TemplateEvent : public Event
{
public:
    TemplateEvent() = default;
    explicit TemplateEvent(T v)
        : value(std::move(v))
    { }
    T value {};
};

template<typename T> class TemplateAspect
{
public:
    TemplateAspect() = default;
    explicit TemplateAspect(T v)
        : value(std::move(v))
    { }
    virtual ~TemplateAspect() = default;
    T value {};
};

// Key of the listener maps: an event class's exact dynamic type.
class TypeInfo
{
public:
    explicit TypeInfo(const std::type_info& info)
        : m_info(&info)
    { }
    bool operator<(const TypeInfo& other) const { return m_info->before(*other.m_info); }

private:
    const std::type_info* m_info;
};

class HandlerFunctionBase
{
public:
    virtual ~HandlerFunctionBase() = default;
    virtual void exec(Event* event) = 0;
};

template<typename C, typename E> class MemberFunctionHandler : public HandlerFunctionBase
{
public:
    using Function = void (C::*)(E*);
    MemberFunctionHandler(C* i, Function f)
        : instance(i)
        , function(f)
    { }
    // Event is always an event class's first base, so the static conversion keeps the address.
    void exec(Event* event) override { (instance->*function)(static_cast<E*>(event)); }

    C* instance;
    Function function;
};

class EventManager
{
public:
    using ListenerMap = std::map<TypeInfo, std::vector<HandlerFunctionBase*>>;
    static constexpr std::size_t kDefaultCapacity = 4096;

    EventManager();
    explicit EventManager(unsigned capacity);
    // Frees the handlers and the events still queued (their objects may be owned by events and
    // are released here, on the owner's thread).
    ~EventManager();

    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

    // Any control thread. Takes ownership. A full queue makes a control thread wait until the idle
    // step frees slots; the idle thread itself (which alone frees slots) is refused instead: the
    // event is deleted, "EventManager queue is full" written and false returned.
    bool scheduleEventForAudio(Event* event);

    // Audio thread, once per period: only tries the lock; a busy manager waits for the next period.
    void processAudioEvents();

    // Idle thread: dispatches the events the audio side has seen to the idle listeners and frees them.
    void idle();

    // Audio thread; the caller keeps ownership. Takes no lock.
    void executeEventInAudio(Event* event);
    // Idle thread (or the thread whose idle listeners are addressed). Takes no lock.
    void executeEventInIdle(const Event& event);

    void executeEventForListeners(Event* event, ListenerMap& listeners);

    // Names the thread whose posts must never wait (the idle thread). idle() records its caller too.
    void setIdleThread(std::thread::id id) { m_idleThread.store(id); }

    template<typename C, typename E> void registerListener(C* instance, void (C::*function)(E*), bool inIdle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<HandlerFunctionBase*>& handlers
            = (inIdle ? m_idleListeners : m_audioListeners)[TypeInfo(typeid(E))];
        if (findHandler(handlers, instance, function) != handlers.end())
            return;
        handlers.push_back(new MemberFunctionHandler<C, E>(instance, function));
    }

    template<typename C, typename E> void unregisterListener(C* instance, void (C::*function)(E*), bool inIdle)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ListenerMap& map = inIdle ? m_idleListeners : m_audioListeners;
        auto found = map.find(TypeInfo(typeid(E)));
        if (found == map.end())
            return;
        auto it = findHandler(found->second, instance, function);
        if (it == found->second.end())
            return;
        delete *it;
        found->second.erase(it);
    }

    void removeAllListeners();
    // Does not lock: the caller holds the mutex or owns the map alone.
    void removeAllListeners(ListenerMap& listeners);

    std::size_t capacity() const { return m_queue.capacity(); }
    // Any thread; for tests and diagnostics.
    std::size_t queuedEvents();
    // Any thread: how often a poster found the queue full (each retry counts).
    std::size_t fullRetries() const { return m_fullRetries.load(std::memory_order_relaxed); }

private:
    template<typename C, typename E>
    static std::vector<HandlerFunctionBase*>::iterator findHandler(
        std::vector<HandlerFunctionBase*>& handlers, C* instance, void (C::*function)(E*))
    {
        for (auto it = handlers.begin(); it != handlers.end(); ++it) {
            auto* handler = dynamic_cast<MemberFunctionHandler<C, E>*>(*it);
            if (handler && handler->instance == instance && handler->function == function)
                return it;
        }
        return handlers.end();
    }

    ListenerMap m_audioListeners;
    ListenerMap m_idleListeners;
    boost::circular_buffer<Event*> m_queue;
    // Index (from the queue's front) of the first event the audio thread has not dispatched; equal
    // to the queue's size when there is none. An index, not an iterator: the idle side pops the front.
    std::size_t m_audioCursor = 0;
    std::mutex m_mutex;
    std::atomic<std::thread::id> m_idleThread {};
    std::atomic<std::size_t> m_fullRetries { 0 };
};
