#include "vyx/refcounted.h"
#include "vyx/GarbageCollection.h"

#include "SeamHook.h"
#include "Tracked.h"
#include "WaitFor.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <cxxabi.h>
#include <dlfcn.h>
#include <memory>
#include <thread>
#include <vector>

using vyx::GarbageCollection;
using vyx::refcounted;
using vyx::refptr;
using vyx::weakptr;
using vyxtest::ManualCollector;
using vyxtest::Record;
using vyxtest::SeamHook;
using vyxtest::Tracked;
using vyxtest::waitFor;

namespace {

class Other : public refcounted
{ };

} // namespace

TEST(Refcounted, MadeObjectStartsOwnedAndPlainObjectStartsAtZero)
{
    ManualCollector collector;
    refptr<Tracked> made = vyx::make<Tracked>();
    EXPECT_EQ(made->referenceCount(), 1);
    refptr<Tracked> copy = made;
    EXPECT_EQ(made->referenceCount(), 2);
    refptr<Tracked> moved = std::move(copy);
    EXPECT_EQ(made->referenceCount(), 2);

    auto* plain = new Tracked();
    EXPECT_EQ(plain->referenceCount(), 0);
    refptr<Tracked> taken(plain);
    EXPECT_EQ(plain->referenceCount(), 1);

    // A make that throws must not leave the next plain construction counted.
    struct Throws : refcounted
    {
        Throws() { throw std::runtime_error("no"); }
    };
    EXPECT_THROW(vyx::make<Throws>(), std::runtime_error);
    Tracked afterThrow;
    EXPECT_EQ(afterThrow.referenceCount(), 0);
}

TEST(Refcounted, ReleaseToZeroDefersDestructionAndWeakPointersFailAtOnce)
{
    ManualCollector collector;
    Record record;
    refptr<Tracked> strong = vyx::make<Tracked>(&record);
    weakptr<Tracked> weak(strong);
    ASSERT_TRUE(weak.lock());

    strong.reset();
    EXPECT_EQ(record.destroyed.load(), 0) << "destroyed on the releasing thread";
    EXPECT_FALSE(weak.lock());
    EXPECT_EQ(collector.gc.pendingCount(), 1);

    EXPECT_TRUE(collector.gc.gcrun(false));
    EXPECT_EQ(record.destroyed.load(), 1);
    EXPECT_FALSE(weak.lock());
    EXPECT_FALSE(collector.gc.gcrun(false));
}

TEST(Refcounted, WeakPointerOfAnotherTypeLocksToEmpty)
{
    ManualCollector collector;
    refptr<Other> other = vyx::make<Other>();
    weakptr<vyx::Irefcounted> asBase(other);
    weakptr<Tracked> wrongType(weakptr<refcounted>(other.get()));
    EXPECT_TRUE(asBase.lock());
    EXPECT_FALSE(wrongType.lock());
    EXPECT_FALSE(weakptr<Tracked>().lock());
    EXPECT_FALSE(weakptr<Tracked>(static_cast<Tracked*>(nullptr)).lock());
}

TEST(Refcounted, LifeSignOutlivesTheObjectUntilTheLastWeakPointer)
{
    ManualCollector collector;
    Record record;
    refptr<Tracked> strong = vyx::make<Tracked>(&record);
    weakptr<Tracked> weak(strong);
    weakptr<Tracked> second = weak;
    EXPECT_EQ(weak.lifeSignHandle()->useCount.load(), 3);
    EXPECT_TRUE(weak == second);

    strong.reset();
    collector.gc.gcrun(false);
    ASSERT_EQ(record.destroyed.load(), 1);
    const vyx::LifeSign* sign = weak.lifeSignHandle().get();
    EXPECT_EQ(sign->useCount.load(), 2);
    EXPECT_EQ(sign->object.load(), nullptr);
    EXPECT_EQ(sign->alive.load(), 0);
    second.reset();
    EXPECT_EQ(sign->useCount.load(), 1);
    EXPECT_FALSE(weak.lock());
    // The last holder frees it; the sanitizers report a leak or a double free.
}

TEST(Refcounted, StrongReferenceAfterReleaseRevivesTheObject)
{
    ManualCollector collector;
    Record record;
    refptr<Tracked> strong = vyx::make<Tracked>(&record);
    Tracked* raw = strong.get();
    weakptr<Tracked> weak(strong);

    strong.reset();
    ASSERT_FALSE(weak.lock());
    refptr<Tracked> revived(raw);
    EXPECT_EQ(raw->lifeSignRecord()->alive.load(), 1);
    EXPECT_TRUE(weak.lock());

    collector.gc.gcrun(false);
    EXPECT_EQ(record.destroyed.load(), 0);
    EXPECT_EQ(raw->referenceCount(), 1);

    // Released again it is queued again.
    revived.reset();
    EXPECT_EQ(record.destroyed.load(), 0);
    EXPECT_EQ(collector.gc.pendingCount(), 1);
    collector.gc.gcrun(false);
    EXPECT_EQ(record.destroyed.load(), 1);
}

// With and without a weak pointer: taken again from a plain pointer before the collector runs,
// a released object lives on, and its next release queues it again.
TEST(Refcounted, PlainPointerRevivesAReleasedObjectWithOrWithoutWeakPointers)
{
    for (const bool withWeak : { false, true }) {
        SCOPED_TRACE(withWeak);
        ManualCollector collector;
        Record record;
        refptr<Tracked> strong = vyx::make<Tracked>(&record);
        Tracked* raw = strong.get();
        weakptr<Tracked> weak;
        if (withWeak) {
            weak = strong;
        }

        strong.reset();
        EXPECT_EQ(collector.gc.pendingCount(), 1);
        refptr<Tracked> revived(raw);
        collector.gc.gcrun(false);
        EXPECT_EQ(record.destroyed.load(), 0);
        EXPECT_EQ(raw->referenceCount(), 1);

        revived.reset();
        EXPECT_EQ(collector.gc.pendingCount(), 1);
        collector.gc.gcrun(false);
        EXPECT_EQ(record.destroyed.load(), 1);
        EXPECT_FALSE(weak.lock());
    }
}

TEST(Refcounted, WeakPointerDoesNotTakeAPlainObjectThatNobodyOwns)
{
    ManualCollector collector;
    Record record;
    {
        Tracked onStack(&record);
        weakptr<Tracked> weak(&onStack);
        // Taking it would hand a stack object to the collector once released.
        EXPECT_FALSE(weak.lock());
        EXPECT_EQ(collector.gc.pendingCount(), 0);
    }
    EXPECT_EQ(record.destroyed.load(), 1);
}

TEST(Refcounted, InterfacePointersCountTheSameObject)
{
    ManualCollector collector;
    Record record;
    refptr<Tracked> strong = vyx::make<Tracked>(&record);
    refptr<vyx::Irefcounted> asInterface = strong;
    EXPECT_EQ(strong->referenceCount(), 2);
    weakptr<Tracked> weak(strong);
    strong.reset();
    // The interface path does not mark the object dead; the collector does when it destroys.
    EXPECT_TRUE(weak.lock());
    asInterface.reset();
    EXPECT_EQ(collector.gc.pendingCount(), 1);
    collector.gc.gcrun(false);
    EXPECT_EQ(record.destroyed.load(), 1);
    EXPECT_FALSE(weak.lock());
}

TEST(Refcounted, WithoutACollectorReleaseDestroysAtOnce)
{
    ASSERT_EQ(GarbageCollection::s_theGarbageCollection.load(), nullptr);
    Record record;
    refptr<Tracked> strong = vyx::make<Tracked>(&record);
    strong.reset();
    EXPECT_EQ(record.destroyed.load(), 1);
    EXPECT_EQ(record.lastThread, std::this_thread::get_id());
}

TEST(Refcounted, MemberReleaseReferenceDestroysImmediately)
{
    Record record;
    auto* object = new Tracked(&record);
    object->addReference();
    object->addReference();
    EXPECT_EQ(object->incrementCount(), 2);
    EXPECT_EQ(object->decrementCount(), 3);
    object->releaseReference();
    EXPECT_EQ(record.destroyed.load(), 0);
    object->releaseReference();
    EXPECT_EQ(record.destroyed.load(), 1);
}

namespace {

// The shape of a tree node that is also an observer interface: one count, one LifeSign.
class ObserverInterface : public virtual vyx::Irefcounted
{
public:
    virtual int observe() = 0;
};

class ObservingNode : public ObserverInterface, public Tracked
{
public:
    explicit ObservingNode(Record* record)
        : Tracked(record)
    { }
    int observe() override { return 42; }
};

} // namespace

TEST(Refcounted, InterfaceSharedVirtuallyKeepsOneCountAndOneLifeSign)
{
    ManualCollector collector;
    Record record;
    refptr<ObservingNode> node = vyx::make<ObservingNode>(&record);
    refptr<ObserverInterface> asObserver = node;
    EXPECT_EQ(node->referenceCount(), 2);
    weakptr<ObserverInterface> weakObserver(asObserver);
    weakptr<ObservingNode> weakNode(node);
    EXPECT_EQ(weakObserver.lifeSignHandle(), weakNode.lifeSignHandle());
    refptr<ObserverInterface> locked = weakObserver.lock();
    ASSERT_TRUE(locked);
    EXPECT_EQ(locked->observe(), 42);
    EXPECT_EQ(vyx::dynamic_pointer_cast<ObservingNode>(locked), node);

    locked.reset();
    asObserver.reset();
    node.reset();
    EXPECT_FALSE(weakNode.lock());
    collector.gc.gcrun(false);
    EXPECT_EQ(record.destroyed.load(), 1);
}

namespace {

// Counts the run-time type checks made on one object: every dynamic_cast the compiler cannot
// resolve statically goes through this function.
std::atomic<const void*> g_castWatched { nullptr };
std::atomic<int> g_castsOfWatched { 0 };

} // namespace

extern "C" void* __dynamic_cast(const void* source, const abi::__class_type_info* sourceType,
    const abi::__class_type_info* targetType, std::ptrdiff_t hint)
{
    using Real = void* (*)(const void*, const abi::__class_type_info*, const abi::__class_type_info*, std::ptrdiff_t);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "__dynamic_cast"));
    if (source && source == g_castWatched.load()) {
        g_castsOfWatched.fetch_add(1);
    }
    return real(source, sourceType, targetType, hint);
}

namespace {

// Locks a weak pointer to itself from inside its destructor, as another thread may at that
// moment: its count is already zero and its class's part of the object is being torn down.
class LocksItselfWhileDying : public Tracked
{
public:
    LocksItselfWhileDying(Record* record, bool* locked)
        : Tracked(record)
        , m_locked(locked)
    { }
    ~LocksItselfWhileDying() override { *m_locked = static_cast<bool>(self.lock()); }
    weakptr<Tracked> self;

private:
    bool* m_locked;
};

} // namespace

TEST(Refcounted, WeakLockTakesTheReferenceBeforeItAsksForTheType)
{
    ManualCollector collector;
    Record record;
    {
        Tracked unowned(&record);
        weakptr<Tracked> weak(&unowned);
        g_castsOfWatched.store(0);
        g_castWatched.store(static_cast<vyx::Irefcounted*>(&unowned));
        EXPECT_FALSE(weak.lock());
        g_castWatched.store(nullptr);
        EXPECT_EQ(g_castsOfWatched.load(), 0) << "read the type of an object nobody holds";
    }
    {
        bool lockedWhileDying = true;
        auto* dying = new LocksItselfWhileDying(&record, &lockedWhileDying);
        dying->addReference();
        dying->self = weakptr<Tracked>(dying);
        g_castsOfWatched.store(0);
        g_castWatched.store(static_cast<vyx::Irefcounted*>(dying));
        dying->releaseReference();
        g_castWatched.store(nullptr);
        EXPECT_EQ(g_castsOfWatched.load(), 0) << "read the type of an object inside its destructor";
        EXPECT_FALSE(lockedWhileDying);
    }
    EXPECT_EQ(record.destroyed.load(), 2);

    // A held object of the wrong type: the trial reference is given back.
    refptr<Other> other = vyx::make<Other>();
    weakptr<Tracked> wrongType(weakptr<refcounted>(other.get()));
    EXPECT_FALSE(wrongType.lock());
    EXPECT_EQ(other->referenceCount(), 1);
}

// A weak lock stopped right after it read the object pointer: the collector destroying the
// object meanwhile must sleep until the lock has finished, and the lock must come back empty.
TEST(Refcounted, DestroyerSleepsUntilAWeakLockThatReadTheObjectHasFinished)
{
    ManualCollector collector;
    Record record;
    refptr<Tracked> strong = vyx::make<Tracked>(&record);
    weakptr<Tracked> weak(strong);
    const vyx::LifeSign* sign = weak.lifeSignHandle().get();
    std::atomic<bool> lockPaused { false };
    std::atomic<bool> destroyerSleeps { false };
    SeamHook hook([&](vyx::seam::Point point, const void* subject) {
        if (subject != sign) {
            return;
        }
        if (point == vyx::seam::Point::WeakLockReadObject) {
            lockPaused.store(true);
            EXPECT_TRUE(waitFor([&] { return destroyerSleeps.load() || record.destroyed.load() > 0; }));
        } else if (point == vyx::seam::Point::LifeSignWaitsForLockers) {
            destroyerSleeps.store(true);
        }
    });
    refptr<Tracked> locked;
    std::thread locker([&] { locked = weak.lock(); });
    ASSERT_TRUE(waitFor([&] { return lockPaused.load(); }));
    strong.reset();
    collector.gc.gcrun(false);
    locker.join();
    EXPECT_TRUE(destroyerSleeps.load());
    EXPECT_FALSE(locked);
    EXPECT_EQ(record.destroyed.load(), 1);
}
