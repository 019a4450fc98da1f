#include "vyx/Notifier.h"

namespace vyx {

void Notifier::add(TypeKey key, const void* observer, std::shared_ptr<HandlerBase> handler)
{
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    HandlerSet& set = m_handlers[key];
    const auto range = set.equal_range(observer);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second->sameAs(*handler)) {
            return;
        }
    }
    set.emplace(observer, std::move(handler));
}

std::vector<std::weak_ptr<Notifier::HandlerBase>> Notifier::liveHandlers(TypeKey key)
{
    std::vector<std::weak_ptr<HandlerBase>> live;
    std::lock_guard<std::mutex> lock(m_handlerMutex);
    const auto found = m_handlers.find(key);
    if (found == m_handlers.end()) {
        return live;
    }
    HandlerSet& set = found->second;
    live.reserve(set.size());
    for (auto it = set.begin(); it != set.end();) {
        if (it->second->isAlive()) {
            live.emplace_back(it->second);
            ++it;
        } else {
            it = set.erase(it);
        }
    }
    return live;
}

void Notifier::enqueue(uint64_t queueId, std::function<void()> delivery)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_queues[queueId].push_back(std::move(delivery));
}

std::vector<std::function<void()>> Notifier::takeQueue(uint64_t queueId)
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    const auto found = m_queues.find(queueId);
    if (found == m_queues.end()) {
        return {};
    }
    std::vector<std::function<void()>> deliveries = std::move(found->second);
    m_queues.erase(found);
    return deliveries;
}

void Notifier::runQueue(uint64_t queueId)
{
    for (const std::function<void()>& deliver : takeQueue(queueId)) {
        deliver();
    }
}

void Notifier::cancelQueue(uint64_t queueId)
{
    // The dropped deliveries are destroyed here, outside the lock: a copied notification may hold anything.
    takeQueue(queueId);
}

} // namespace vyx
