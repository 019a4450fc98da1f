#pragma once

// Intrusive reference counting with deferred destruction.
//
// Releasing the last strong reference through a vyx::refptr never runs the destructor on the
// releasing thread: the object is marked dead for weak pointers at once and handed to the
// process-wide vyx::GarbageCollection, whose thread destroys it later if by then it still holds
// the last reference. Audio, MIDI and network threads can therefore drop references freely.

#include "vyx/BlockPool.h"
#include "vyx/TestSeam.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <type_traits>
#include <utility>

namespace vyx {

class Irefcounted;
class refcounted;
class LifeSign;

// The counting functions every vyx::refptr calls. The refcounted overload is chosen for any
// class derived from vyx::refcounted; interfaces that only derive from vyx::Irefcounted use the
// other one. Any thread.
void intrusive_ptr_add_ref(refcounted* object);
void intrusive_ptr_add_ref(Irefcounted* object);
void intrusive_ptr_release(refcounted* object);
void intrusive_ptr_release(Irefcounted* object);
void intrusive_ptr_add_ref(LifeSign* sign);
void intrusive_ptr_release(LifeSign* sign);

// One strong reference to a T. Copying counts, moving does not.
template<class T> class refptr
{
public:
    using element_type = T;

    constexpr refptr() noexcept = default;
    constexpr refptr(std::nullptr_t) noexcept { }
    // addReference false adopts a reference the caller already owns.
    refptr(T* object, bool addReference = true)
        : m_p(object)
    {
        if (m_p && addReference) {
            intrusive_ptr_add_ref(m_p);
        }
    }
    refptr(const refptr& other)
        : refptr(other.m_p)
    { }
    refptr(refptr&& other) noexcept
        : m_p(other.m_p)
    {
        other.m_p = nullptr;
    }
    template<class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    refptr(const refptr<U>& other)
        : refptr(static_cast<T*>(other.get()))
    { }
    template<class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    refptr(refptr<U>&& other) noexcept
        : m_p(other.detach())
    { }
    ~refptr()
    {
        if (m_p) {
            intrusive_ptr_release(m_p);
        }
    }

    refptr& operator=(const refptr& other)
    {
        refptr(other).swap(*this);
        return *this;
    }
    refptr& operator=(refptr&& other) noexcept
    {
        refptr(std::move(other)).swap(*this);
        return *this;
    }
    template<class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>> refptr& operator=(const refptr<U>& other)
    {
        refptr(other).swap(*this);
        return *this;
    }
    template<class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    refptr& operator=(refptr<U>&& other) noexcept
    {
        refptr(std::move(other)).swap(*this);
        return *this;
    }
    refptr& operator=(T* object)
    {
        refptr(object).swap(*this);
        return *this;
    }
    refptr& operator=(std::nullptr_t)
    {
        reset();
        return *this;
    }

    void reset() { refptr().swap(*this); }
    void reset(T* object) { refptr(object).swap(*this); }
    void reset(T* object, bool addReference) { refptr(object, addReference).swap(*this); }

    // Gives up the pointer without releasing its reference; the caller now owns it.
    T* detach() noexcept
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }

    T* get() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    T* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    void swap(refptr& other) noexcept { std::swap(m_p, other.m_p); }

private:
    T* m_p = nullptr;
};

template<class T, class U> bool operator==(const refptr<T>& a, const refptr<U>& b) noexcept
{
    return a.get() == b.get();
}
template<class T, class U> bool operator!=(const refptr<T>& a, const refptr<U>& b) noexcept
{
    return a.get() != b.get();
}
template<class T, class U> bool operator==(const refptr<T>& a, U* b) noexcept
{
    return a.get() == b;
}
template<class T, class U> bool operator!=(const refptr<T>& a, U* b) noexcept
{
    return a.get() != b;
}
template<class T, class U> bool operator==(T* a, const refptr<U>& b) noexcept
{
    return a == b.get();
}
template<class T, class U> bool operator!=(T* a, const refptr<U>& b) noexcept
{
    return a != b.get();
}
template<class T> bool operator==(const refptr<T>& a, std::nullptr_t) noexcept
{
    return !a;
}
template<class T> bool operator!=(const refptr<T>& a, std::nullptr_t) noexcept
{
    return static_cast<bool>(a);
}
template<class T> bool operator==(std::nullptr_t, const refptr<T>& a) noexcept
{
    return !a;
}
template<class T> bool operator!=(std::nullptr_t, const refptr<T>& a) noexcept
{
    return static_cast<bool>(a);
}
template<class T, class U> bool operator<(const refptr<T>& a, const refptr<U>& b) noexcept
{
    return std::less<const void*>()(a.get(), b.get());
}

template<class T> void swap(refptr<T>& a, refptr<T>& b) noexcept
{
    a.swap(b);
}

template<class T, class U> refptr<T> static_pointer_cast(const refptr<U>& p)
{
    return refptr<T>(static_cast<T*>(p.get()));
}
template<class T, class U> refptr<T> dynamic_pointer_cast(const refptr<U>& p)
{
    return refptr<T>(dynamic_cast<T*>(p.get()));
}
template<class T, class U> refptr<T> const_pointer_cast(const refptr<U>& p)
{
    return refptr<T>(const_cast<T*>(p.get()));
}

// A place in the collector's queue, holding one reference to `object`. Every vyx::refcounted
// carries one, so that releasing it to zero needs no allocation; an object queued again while
// its own place is still taken gets a separate one.
struct CollectorLink
{
    CollectorLink* next = nullptr;
    Irefcounted* object = nullptr;
    // steady_clock ticks when queued.
    int64_t queuedAt = 0;
    // Set while the link is in the queue (only for the link inside an object).
    std::atomic<bool> inUse { false };
    bool insideObject = false;
};

// The liveness record shared by an object and every weak pointer to it. It outlives the object
// as long as a weak pointer holds it.
class LifeSign
{
public:
    explicit LifeSign(refcounted* object) noexcept
        : object(object)
    { }
    LifeSign(const LifeSign&) = delete;
    LifeSign& operator=(const LifeSign&) = delete;

    static void* operator new(std::size_t size) { return blockpool::allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { blockpool::release(block, size); }

    // Holders of this record; the living object counts as one.
    std::atomic<int32_t> useCount { 1 };
    // 1 while strong references may be taken, 0 once released to zero or destroyed. Changed only
    // by compare-and-swap.
    std::atomic<int32_t> alive { 1 };
    // Null once the object is destroyed.
    std::atomic<refcounted*> object;

    bool isAlive() const noexcept { return alive.load() != 0; }
    // alive 1 -> 0; true when this call changed it.
    bool markDead() noexcept;
    // alive 0 -> 1; true when this call changed it.
    bool markAlive() noexcept;
    // Clears `object` and returns once no weak pointer is still inside lock() with the old
    // value, so the caller may then destroy the object. Called by whoever destroys it; it sleeps
    // until the last such lock() wakes it, so a destroyer of higher priority never starves a
    // locker of lower priority.
    void forgetObject() noexcept;

    // What weakptr<T>::lock() does: a new strong reference (already counted) or null.
    template<class T> T* lockAs() noexcept;

private:
    static constexpr int32_t kDestroyerWaiting = 1 << 30;
    static constexpr int32_t kLockerMask = kDestroyerWaiting - 1;

    // Wakes a destroyer waiting in forgetObject once the last lock() in progress has finished.
    void endLock() noexcept
    {
        if (m_lockers.fetch_sub(1) == (1 | kDestroyerWaiting)) {
            wakeDestroyer();
        }
    }
    void wakeDestroyer() noexcept;
    // Gives back a reference lock() took on an object of the wrong type, after endLock().
    static void releaseTrialReference(refcounted* object) noexcept;

    // Weak pointers currently between reading `object` and taking their reference, plus the
    // kDestroyerWaiting bit while the destroyer sleeps on this word.
    std::atomic<int32_t> m_lockers { 0 };
};

// The counting interface. A class may inherit it along several paths (always virtually) and
// still have one count.
class Irefcounted
{
public:
    virtual ~Irefcounted() = default;
    // Adds one reference.
    virtual void addReference() = 0;
    // Removes one reference; from 1 to 0 destroys the object at once on the calling thread.
    // vyx::refptr never uses this.
    virtual void releaseReference() = 0;
    // Add one reference; returns the count before.
    virtual int32_t incrementCount() = 0;
    // Remove one reference; returns the count before. Never destroys.
    virtual int32_t decrementCount() = 0;
    // A counted handle to the object's LifeSign.
    virtual refptr<LifeSign> lifeSign() = 0;
};

// The standard implementation of the counting interface.
class refcounted : public virtual Irefcounted
{
public:
    refcounted();
    // A copy is a new object: it gets its own count and its own LifeSign.
    refcounted(const refcounted&);
    refcounted& operator=(const refcounted&) noexcept { return *this; }
    ~refcounted() override;

    // Counted objects are mostly made on one thread and freed on the collector's: their memory
    // comes from the block pool, which hands it back to the threads that make objects.
    static void* operator new(std::size_t size) { return blockpool::allocate(size); }
    static void operator delete(void* block, std::size_t size) noexcept { blockpool::release(block, size); }
    // The other forms a class-scope operator new would otherwise hide.
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept { }
    static void* operator new(std::size_t size, const std::nothrow_t&) noexcept
    {
        try {
            return blockpool::allocate(size);
        } catch (...) {
            return nullptr;
        }
    }
    static void* operator new(std::size_t size, std::align_val_t alignment) { return ::operator new(size, alignment); }
    static void operator delete(void* block, std::size_t, std::align_val_t alignment) noexcept
    {
        ::operator delete(block, alignment);
    }

    void addReference() override;
    void releaseReference() override;
    int32_t incrementCount() override;
    int32_t decrementCount() override;
    refptr<LifeSign> lifeSign() override;

    // The current number of strong references (diagnostics and tests).
    int32_t referenceCount() const noexcept { return count.load(); }
    // The LifeSign without counting a use; valid while the object lives.
    LifeSign* lifeSignRecord() const noexcept { return m_lifeSign.get(); }

    void debugCreation(bool) { }
    void debugDestruction() { }

    // Raised by vyx::make just before it constructs an object, consumed by the constructor, so
    // that a made object starts with the reference the returned pointer adopts. One per thread.
    static thread_local int32_t _inMake;

    // The object's own place in the collector's queue.
    CollectorLink* collectorLink() noexcept { return &m_collectorLink; }

private:
    friend class LifeSign;

    // Takes a reference only while the count is above zero, so that a weak pointer never
    // revives an object that its last holder has already let go.
    bool tryAddReference() noexcept;

    std::atomic<int32_t> count;
    refptr<LifeSign> m_lifeSign;
    CollectorLink m_collectorLink;
};

template<class T> T* LifeSign::lockAs() noexcept
{
    // The destroyer clears `object` and then waits for m_lockers to reach zero; while we are
    // counted here, the object we read cannot be freed under us.
    m_lockers.fetch_add(1);
    T* result = nullptr;
    refcounted* wrongType = nullptr;
    if (alive.load() != 0) {
        if (refcounted* o = object.load()) {
            seam::reach(seam::Point::WeakLockReadObject, this);
            // The reference first: only an object that somebody still holds is safe to ask for
            // its type, one whose last holder has let go may be inside its destructors.
            if (o->tryAddReference()) {
                if (T* typed = dynamic_cast<T*>(static_cast<Irefcounted*>(o))) {
                    // Only an object released to zero and taken again needs the write: a
                    // compare-and-swap that finds it alive still costs a locked instruction.
                    if (alive.load() == 0) {
                        markAlive();
                    }
                    result = typed;
                } else {
                    wrongType = o;
                }
            }
        }
    }
    endLock();
    if (wrongType) {
        releaseTrialReference(wrongType);
    }
    return result;
}

// Constructs a T on the heap and returns the only reference to it.
template<class T, class... Args> refptr<T> make(Args&&... args)
{
    if constexpr (std::is_base_of_v<refcounted, T>) {
        const int32_t before = refcounted::_inMake;
        ++refcounted::_inMake;
        T* object = nullptr;
        try {
            object = new T(std::forward<Args>(args)...);
        } catch (...) {
            // A failed allocation leaves the counter raised; the next plain construction on this
            // thread must not start at 1.
            refcounted::_inMake = before;
            throw;
        }
        return refptr<T>(object, false);
    } else {
        return refptr<T>(new T(std::forward<Args>(args)...));
    }
}

// A weak reference: a counted handle to the object's LifeSign, never a pointer to the object.
template<class T> class weakptr
{
public:
    weakptr() noexcept = default;
    weakptr(std::nullptr_t) noexcept { }
    template<class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>> weakptr(U* object)
    {
        if (object) {
            m_sign = static_cast<Irefcounted*>(static_cast<T*>(object))->lifeSign();
        }
    }
    template<class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    weakptr(const refptr<U>& object)
        : weakptr(object.get())
    { }
    template<class U, std::enable_if_t<std::is_convertible_v<U*, T*>, int> = 0>
    weakptr(const weakptr<U>& other)
        : m_sign(other.lifeSignHandle())
    { }
    // Any other weak pointer converts explicitly: lock() then checks the type.
    template<class U, std::enable_if_t<!std::is_convertible_v<U*, T*>, int> = 0>
    explicit weakptr(const weakptr<U>& other)
        : m_sign(other.lifeSignHandle())
    { }

    // A strong reference, or empty when the object was released to zero, destroyed or is not
    // a T. Any thread.
    refptr<T> lock() const
    {
        if (!m_sign) {
            return refptr<T>();
        }
        return refptr<T>(m_sign->template lockAs<T>(), false);
    }

    void reset() { m_sign.reset(); }
    bool isEmpty() const noexcept { return !m_sign; }
    const refptr<LifeSign>& lifeSignHandle() const noexcept { return m_sign; }

    // Weak pointers compare by the object they were made from, whether or not it still lives.
    template<class U> bool operator==(const weakptr<U>& other) const noexcept
    {
        return m_sign.get() == other.lifeSignHandle().get();
    }
    template<class U> bool operator!=(const weakptr<U>& other) const noexcept { return !(*this == other); }
    template<class U> bool operator<(const weakptr<U>& other) const noexcept
    {
        return std::less<const void*>()(m_sign.get(), other.lifeSignHandle().get());
    }

private:
    refptr<LifeSign> m_sign;
};

} // namespace vyx

namespace std {
template<class T> struct hash<vyx::refptr<T>>
{
    size_t operator()(const vyx::refptr<T>& p) const noexcept { return hash<T*>()(p.get()); }
};
} // namespace std
