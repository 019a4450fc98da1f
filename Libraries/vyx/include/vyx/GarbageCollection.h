#pragma once

#include "vyx/Thread.h"
#include "vyx/refcounted.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

namespace vyx {

// The process-wide service that destroys reference-counted objects released to zero. Releasing
// threads only push onto a lock-free stack; the thread "Garbage" destroys the objects later,
// spread over about a second, and hands a QObject back to its own thread for deletion. Create it
// before anything is released and destroy it last.
class GarbageCollection : public Thread
{
public:
    using Clock = std::chrono::steady_clock;

    // periodMs: the idle interval of the collector and the unit of its pacing (the
    // application uses 100).
    explicit GarbageCollection(int32_t periodMs);
    ~GarbageCollection() override;

    // Takes over one reference to an object released to zero. Any thread; costs one allocation
    // and a compare-and-swap, never a destructor, unless collection is disabled, in which case
    // the object is destroyed before this returns.
    void deleteMe(refptr<Irefcounted> object);
    // Processes everything queued so far; true when anything was processed.
    bool gcrun(bool paced);
    // From now on objects are destroyed as they are released. Never re-enabled.
    void disableGC();

    bool isDisabled() const { return m_disabled.load(); }
    int32_t period() const { return m_period; }
    int32_t pendingCount() const { return m_pending.load(); }

    // Where a released object goes: to the collector when there is one, otherwise it is
    // destroyed at once (before the collector exists or after it is gone).
    static void handOver(refptr<Irefcounted> object);
    // The same for an object whose releasing thread has taken the collector's reference already;
    // queued in the object's own link, without allocating, when that is free.
    static void handOver(refcounted* object);

    // Replaces the clock and the pause between paced destructions, for tests. Call before the
    // entries that should see them are queued, while no pass is running; empty functions
    // restore the defaults.
    void setPacingHooks(std::function<Clock::time_point()> now, std::function<void(int32_t milliseconds)> pause);

    static std::atomic<GarbageCollection*> s_theGarbageCollection;

protected:
    void run() override;

private:
    // A link outside the object, for objects that are no vyx::refcounted or whose own link is
    // taken.
    struct Entry : CollectorLink
    {
        static void* operator new(std::size_t size) { return blockpool::allocate(size); }
        static void operator delete(void* block, std::size_t size) noexcept { blockpool::release(block, size); }
    };
    enum class Placement
    {
        Paced,
        Unpaced,
        Drain
    };

    static void destroy(Irefcounted* object, Placement placement);
    // Queues a link that holds one reference.
    void push(CollectorLink* link, Irefcounted* object);
    // Hands the reference of a link taken from the queue to the caller and frees or releases the
    // link; returns the next link.
    static CollectorLink* unlink(CollectorLink* link, Irefcounted*& object, Clock::time_point& queued);
    CollectorLink* takeAll();
    // The final drain: a QObject of another running thread is sent home, all else destroyed.
    void drain();
    Clock::time_point now() const;

    std::atomic<CollectorLink*> m_head { nullptr };
    std::atomic<bool> m_disabled { false };
    const int32_t m_period;
    std::atomic<int32_t> m_pending { 0 };
    std::atomic<int32_t> m_boosted { 0 };
    std::function<Clock::time_point()> m_now;
    std::function<void(int32_t)> m_pause;
};

} // namespace vyx
