#include "vyx/refcounted.h"

#include "vyx/GarbageCollection.h"

#include <climits>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vyx {

thread_local int32_t refcounted::_inMake = 0;

bool LifeSign::markDead() noexcept
{
    int32_t expected = 1;
    return alive.compare_exchange_strong(expected, 0);
}

bool LifeSign::markAlive() noexcept
{
    int32_t expected = 0;
    return alive.compare_exchange_strong(expected, 1);
}

namespace {

// The lock side never blocks; only the destroyer sleeps, on the lockers word itself.
void futexWait(std::atomic<int32_t>* word, int32_t expected) noexcept
{
    syscall(SYS_futex, reinterpret_cast<int32_t*>(word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWakeAll(std::atomic<int32_t>* word) noexcept
{
    syscall(SYS_futex, reinterpret_cast<int32_t*>(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

} // namespace

void LifeSign::forgetObject() noexcept
{
    object.store(nullptr);
    int32_t current = m_lockers.load();
    while ((current & kLockerMask) != 0) {
        if ((current & kDestroyerWaiting) == 0) {
            if (!m_lockers.compare_exchange_weak(current, current | kDestroyerWaiting)) {
                continue;
            }
            current |= kDestroyerWaiting;
        }
        seam::reach(seam::Point::LifeSignWaitsForLockers, this);
        // Returns at once when the word is no longer `current`: a locker finished meanwhile.
        futexWait(&m_lockers, current);
        current = m_lockers.load();
    }
    m_lockers.fetch_and(~kDestroyerWaiting);
}

void LifeSign::wakeDestroyer() noexcept
{
    futexWakeAll(&m_lockers);
}

void LifeSign::releaseTrialReference(refcounted* object) noexcept
{
    // Its other holders may have let go meanwhile, which makes this the release to zero.
    intrusive_ptr_release(object);
}

refcounted::refcounted()
    : count(_inMake != 0 ? 1 : 0)
    , m_lifeSign(new LifeSign(this), false)
{
    m_collectorLink.object = this;
    m_collectorLink.insideObject = true;
    if (_inMake != 0) {
        --_inMake;
    }
}

refcounted::refcounted(const refcounted&)
    : refcounted()
{ }

refcounted::~refcounted()
{
    m_lifeSign->markDead();
    m_lifeSign->forgetObject();
}

void refcounted::addReference()
{
    count.fetch_add(1);
}

void refcounted::releaseReference()
{
    if (count.fetch_sub(1) == 1) {
        delete this;
    }
}

int32_t refcounted::incrementCount()
{
    return count.fetch_add(1);
}

int32_t refcounted::decrementCount()
{
    return count.fetch_sub(1);
}

refptr<LifeSign> refcounted::lifeSign()
{
    return m_lifeSign;
}

bool refcounted::tryAddReference() noexcept
{
    int32_t current = count.load();
    while (current > 0) {
        if (count.compare_exchange_weak(current, current + 1)) {
            return true;
        }
    }
    return false;
}

namespace {

// The hand-off shared by both release functions once the count has reached zero: the releasing
// thread takes the reference back and gives it to the collector.
void handOverReleased(Irefcounted* object)
{
    object->addReference();
    GarbageCollection::handOver(refptr<Irefcounted>(object, false));
}

} // namespace

void intrusive_ptr_add_ref(refcounted* object)
{
    object->addReference();
    // Only an object released to zero and taken again needs the write.
    LifeSign* sign = object->lifeSignRecord();
    if (sign->alive.load() == 0) {
        sign->markAlive();
    }
}

void intrusive_ptr_add_ref(Irefcounted* object)
{
    object->addReference();
}

void intrusive_ptr_release(refcounted* object)
{
    if (object->decrementCount() != 1) {
        return;
    }
    object->lifeSignRecord()->markDead();
    object->addReference();
    GarbageCollection::handOver(object);
}

void intrusive_ptr_release(Irefcounted* object)
{
    if (object->decrementCount() != 1) {
        return;
    }
    handOverReleased(object);
}

void intrusive_ptr_add_ref(LifeSign* sign)
{
    sign->useCount.fetch_add(1);
}

void intrusive_ptr_release(LifeSign* sign)
{
    if (sign->useCount.fetch_sub(1) == 1) {
        delete sign;
    }
}

} // namespace vyx
