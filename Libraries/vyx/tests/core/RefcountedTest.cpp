#include "vyx/refcounted.h"
#include "vyx/GarbageCollection.h"

#include "Tracked.h"

#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using vyx::GarbageCollection;
using vyx::refcounted;
using vyx::refptr;
using vyx::weakptr;
using vyxtest::ManualCollector;
using vyxtest::Record;
using vyxtest::Tracked;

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
