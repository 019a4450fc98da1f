#include "Modifiers/EventManager.h"

#include <cstdio>

EventManager::EventManager()
    : EventManager(kDefaultCapacity)
{ }

EventManager::EventManager(unsigned capacity)
    : m_queue(capacity)
{ }

EventManager::~EventManager()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    removeAllListeners(m_audioListeners);
    removeAllListeners(m_idleListeners);
    for (Event* event : m_queue)
        delete event;
    m_queue.clear();
}

bool EventManager::scheduleEventForAudio(Event* event)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_queue.full()) {
        lock.unlock();
        std::fputs("EventManager queue is full\n", stderr);
        m_fullRetries.fetch_add(1, std::memory_order_relaxed);
        if (std::this_thread::get_id() == m_idleThread.load()) {
            delete event;
            return false;
        }
        std::this_thread::yield();
        lock.lock();
    }
    m_queue.push_back(event);
    return true;
}

void EventManager::processAudioEvents()
{
    std::unique_lock<std::mutex> lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    while (m_audioCursor < m_queue.size()) {
        Event* event = m_queue[m_audioCursor];
        ++m_audioCursor;
        if (event)
            executeEventForListeners(event, m_audioListeners);
    }
}

void EventManager::idle()
{
    m_idleThread.store(std::this_thread::get_id());
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_queue.empty() && m_audioCursor > 0 && (!m_queue.front() || m_queue.front()->dispatched)) {
        Event* event = m_queue.front();
        m_queue.pop_front();
        --m_audioCursor;
        if (!event)
            continue;
        lock.unlock();
        executeEventForListeners(event, m_idleListeners);
        delete event;
        lock.lock();
    }
}

void EventManager::executeEventInAudio(Event* event)
{
    executeEventForListeners(event, m_audioListeners);
}

void EventManager::executeEventInIdle(const Event& event)
{
    // Handlers may write results into the event (the dispatched flag at least).
    executeEventForListeners(const_cast<Event*>(&event), m_idleListeners);
}

void EventManager::executeEventForListeners(Event* event, ListenerMap& listeners)
{
    auto found = listeners.find(TypeInfo(typeid(*event)));
    if (found != listeners.end()) {
        std::vector<HandlerFunctionBase*>& handlers = found->second;
        // The size is read again after every call: a nested dispatch may not change this vector,
        // but a handler of another type registered meanwhile must not be skipped.
        for (std::size_t i = 0; i < handlers.size(); ++i)
            handlers[i]->exec(event);
    }
    event->dispatched = true;
}

void EventManager::removeAllListeners()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    removeAllListeners(m_audioListeners);
    removeAllListeners(m_idleListeners);
}

void EventManager::removeAllListeners(ListenerMap& listeners)
{
    for (auto& entry : listeners)
        for (HandlerFunctionBase* handler : entry.second)
            delete handler;
    listeners.clear();
}

std::size_t EventManager::queuedEvents()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}
