#pragma once

#include <atomic>

// Points inside the foundation's lock-free and shutdown code where a test can stop a thread, so
// that a race which production hits once in a while happens every time under test. Without an
// installed hook reaching a point costs one atomic load.
namespace vyx::seam {

enum class Point
{
    // weakptr::lock() has read the object pointer and not yet taken its reference.
    // Subject: the LifeSign.
    WeakLockReadObject,
    // The destroyer of an object is about to sleep until weak locks in progress have finished.
    // Subject: the LifeSign.
    LifeSignWaitsForLockers,
    // The notifier has judged whether a handler's observer still lives, inside its registry
    // lock. Subject: the handler.
    NotifierCheckedObserver,
    // GarbageCollection::deleteMe has found collection enabled and not yet queued the entry.
    // Subject: the collector.
    CollectorAboutToQueue,
    // The collector's destructor is about to take the entries that arrived during shutdown.
    // Subject: the collector.
    CollectorAboutToDrain,
};

// Runs on the thread that reaches the point. It must not throw.
using Hook = void (*)(Point point, const void* subject);

extern std::atomic<Hook> g_hook;

// Tests only; nullptr removes the hook.
inline void setHook(Hook hook)
{
    g_hook.store(hook);
}

inline void reach(Point point, const void* subject) noexcept
{
    if (Hook hook = g_hook.load(std::memory_order_acquire)) {
        hook(point, subject);
    }
}

} // namespace vyx::seam
