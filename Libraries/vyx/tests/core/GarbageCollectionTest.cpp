#include "vyx/GarbageCollection.h"

#include "Tracked.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using vyx::GarbageCollection;
using vyx::refptr;
using vyx::weakptr;
using vyxtest::ManualCollector;
using vyxtest::Record;
using vyxtest::Tracked;
using vyxtest::waitFor;

namespace {

class TrackedQObject : public QObject, public vyx::refcounted
{
public:
    explicit TrackedQObject(Record* record)
        : m_record(record)
    { }
    ~TrackedQObject() override { m_record->note(); }

private:
    Record* m_record;
};

} // namespace

TEST(GarbageCollection, DestroysOnItsOwnThreadWhateverThreadReleases)
{
    GarbageCollection gc(1);
    EXPECT_EQ(GarbageCollection::s_theGarbageCollection.load(), &gc);
    Record record;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 1500;
    std::vector<std::thread> releasers;
    for (int t = 0; t < kThreads; ++t) {
        releasers.emplace_back([&record] {
            for (int i = 0; i < kPerThread; ++i) {
                refptr<Tracked> object = vyx::make<Tracked>(&record, i);
                refptr<Tracked> copy = object;
                weakptr<Tracked> weak(copy);
                object.reset();
                copy.reset();
                // Released to zero: no weak pointer may take it any more.
                if (weak.lock()) {
                    ADD_FAILURE() << "locked an object released to zero";
                }
            }
        });
    }
    for (std::thread& t : releasers) {
        t.join();
    }
    ASSERT_TRUE(waitFor([&] { return record.destroyed.load() == kThreads * kPerThread; }));
    EXPECT_EQ(record.offGarbageThread.load(), 0);
    EXPECT_TRUE(waitFor([&] { return gc.pendingCount() == 0; }));
}

// Weak pointers lock and drop objects on several threads while their owners release them and
// the collector destroys them: every object is destroyed exactly once, on "Garbage", and never
// while a weak pointer is taking it.
TEST(GarbageCollection, WeakLocksRacingTheCollectorNeverReachADestroyedObject)
{
    GarbageCollection gc(1);
    Record record;
    constexpr int kObjects = 3000;
    std::vector<refptr<Tracked>> owners;
    std::vector<weakptr<Tracked>> weaks;
    for (int i = 0; i < kObjects; ++i) {
        owners.push_back(vyx::make<Tracked>(&record, i));
        weaks.emplace_back(owners.back());
    }
    std::atomic<bool> done { false };
    std::atomic<long> locked { 0 };
    std::atomic<int> passes { 0 };
    std::vector<std::thread> lockers;
    for (int t = 0; t < 3; ++t) {
        lockers.emplace_back([&, t] {
            while (!done.load()) {
                for (int i = t; i < kObjects; i += 1) {
                    if (refptr<Tracked> object = weaks[static_cast<size_t>(i)].lock()) {
                        if (object->value != i) {
                            ADD_FAILURE() << "locked the wrong object";
                        }
                        locked.fetch_add(1);
                    }
                }
                passes.fetch_add(1);
            }
        });
    }
    // Every locker has been through all objects once while they were owned.
    EXPECT_TRUE(waitFor([&] { return passes.load() >= 1; }));
    for (refptr<Tracked>& owner : owners) {
        owner.reset();
    }
    const bool allDestroyed = waitFor([&] { return record.destroyed.load() == kObjects; });
    done.store(true);
    for (std::thread& t : lockers) {
        t.join();
    }
    ASSERT_TRUE(allDestroyed) << record.destroyed.load();
    EXPECT_TRUE(waitFor([&] { return gc.pendingCount() == 0; }));
    EXPECT_EQ(record.destroyed.load(), kObjects);
    EXPECT_EQ(record.offGarbageThread.load(), 0);
    for (const weakptr<Tracked>& weak : weaks) {
        EXPECT_FALSE(weak.lock());
    }
    EXPECT_GT(locked.load(), 0);
}

TEST(GarbageCollection, QObjectOfTheMainThreadIsDeletedThereNeverOnGarbage)
{
    GarbageCollection gc(1);
    Record record;
    refptr<TrackedQObject> object = vyx::make<TrackedQObject>(&record);
    std::thread([&object] { object.reset(); }).join();
    ASSERT_TRUE(waitFor([&] { return record.destroyed.load() == 1; }, true));
    EXPECT_EQ(record.lastQThread, QCoreApplication::instance()->thread());
}

TEST(GarbageCollection, AfterDisableReleaseDestroysBeforeReturning)
{
    GarbageCollection gc(1);
    gc.disableGC();
    EXPECT_TRUE(gc.isDisabled());
    EXPECT_FALSE(gc.isThreadRunning());
    Record record;
    std::thread([&record] {
        refptr<Tracked> object = vyx::make<Tracked>(&record);
        object.reset();
        EXPECT_EQ(record.destroyed.load(), 1);
        EXPECT_EQ(record.lastThread, std::this_thread::get_id());
    }).join();

    // A still referenced object is only let go.
    refptr<Tracked> kept = vyx::make<Tracked>(&record);
    gc.deleteMe(refptr<vyx::Irefcounted>(kept));
    EXPECT_EQ(record.destroyed.load(), 1);
    EXPECT_EQ(kept->referenceCount(), 1);
}

TEST(GarbageCollection, DisableDrainsTheQueueAndDestroysAMainThreadQObjectDirectly)
{
    ManualCollector collector;
    Record record;
    refptr<TrackedQObject> object = vyx::make<TrackedQObject>(&record);
    refptr<Tracked> plain = vyx::make<Tracked>(&record);
    object.reset();
    plain.reset();
    ASSERT_EQ(collector.gc.pendingCount(), 2);
    std::thread::id drainer;
    std::thread([&] {
        drainer = std::this_thread::get_id();
        collector.gc.disableGC();
    }).join();
    EXPECT_EQ(record.destroyed.load(), 2);
    EXPECT_EQ(record.lastThread, drainer);
    EXPECT_EQ(collector.gc.pendingCount(), 0);
}

TEST(GarbageCollection, PacedRunSendsAQObjectOfAnotherThreadHome)
{
    ManualCollector collector;
    Record record;
    refptr<TrackedQObject> object = vyx::make<TrackedQObject>(&record);
    object.reset();
    std::thread([&] { collector.gc.gcrun(true); }).join();
    EXPECT_EQ(record.destroyed.load(), 0);
    ASSERT_TRUE(waitFor([&] { return record.destroyed.load() == 1; }, true));
    EXPECT_EQ(record.lastQThread, QCoreApplication::instance()->thread());
}

TEST(GarbageCollection, ABacklogRaisesTheCollectorPriorityUntilTheNextRun)
{
    ManualCollector collector;
    Record record;
    for (int i = 0; i < 101; ++i) {
        vyx::make<Tracked>(&record);
    }
    EXPECT_EQ(collector.gc.pendingCount(), 101);
    EXPECT_EQ(collector.gc.priority(), 0);
    vyx::make<Tracked>(&record);
    EXPECT_EQ(collector.gc.priority(), 5);
    collector.gc.gcrun(false);
    EXPECT_EQ(collector.gc.priority(), 0);
    EXPECT_EQ(record.destroyed.load(), 102);
    EXPECT_EQ(collector.gc.pendingCount(), 0);
}

namespace {

// Holds the collector thread inside a destructor until released, so that the test thread can
// run the collector's passes itself while the collector still counts as running.
class Blocker : public vyx::refcounted
{
public:
    Blocker(std::atomic<bool>* entered, std::atomic<bool>* release)
        : m_entered(entered)
        , m_release(release)
    { }
    ~Blocker() override
    {
        m_entered->store(true);
        while (!m_release->load()) {
            std::this_thread::yield();
        }
    }

private:
    std::atomic<bool>* m_entered;
    std::atomic<bool>* m_release;
};

} // namespace

TEST(GarbageCollection, PacingSpreadsYoungEntriesOverASecond)
{
    GarbageCollection gc(100);
    std::atomic<bool> entered { false };
    std::atomic<bool> release { false };
    vyx::make<Blocker>(&entered, &release);
    ASSERT_TRUE(waitFor([&] { return entered.load(); }));

    GarbageCollection::Clock::time_point now = GarbageCollection::Clock::now();
    std::vector<int32_t> pauses;
    gc.setPacingHooks([&now] { return now; }, [&pauses](int32_t ms) { pauses.push_back(ms); });
    Record record;
    vyx::make<Tracked>(&record);
    now += std::chrono::milliseconds(250);
    vyx::make<Tracked>(&record);
    now += std::chrono::milliseconds(1250);
    vyx::make<Tracked>(&record);
    now += std::chrono::milliseconds(500);

    // Ages 2.0 s, 1.75 s and 0.5 s: only the youngest waits, 100 ms x (1 - 0.5).
    EXPECT_TRUE(gc.gcrun(true));
    EXPECT_EQ(pauses, std::vector<int32_t>({ 50 }));
    EXPECT_EQ(record.destroyed.load(), 3);

    // The unpaced drain never waits.
    pauses.clear();
    vyx::make<Tracked>(&record);
    gc.gcrun(false);
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(record.destroyed.load(), 4);

    gc.setPacingHooks({}, {});
    release.store(true);
}

TEST(GarbageCollection, AStopRequestCutsPacingShort)
{
    ManualCollector collector(100);
    GarbageCollection::Clock::time_point now = GarbageCollection::Clock::now();
    std::vector<int32_t> pauses;
    collector.gc.setPacingHooks([&now] { return now; }, [&pauses](int32_t ms) { pauses.push_back(ms); });
    Record record;
    vyx::make<Tracked>(&record);
    ASSERT_TRUE(collector.gc.threadShouldStop());
    collector.gc.gcrun(true);
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(record.destroyed.load(), 1);
}

TEST(GarbageCollection, DestructionHandsObjectsOfTheDrainToTheirThreads)
{
    Record record;
    auto collector = std::make_unique<ManualCollector>();
    refptr<Tracked> plain = vyx::make<Tracked>(&record);
    plain.reset();
    collector.reset();
    EXPECT_EQ(record.destroyed.load(), 1);
    EXPECT_EQ(GarbageCollection::s_theGarbageCollection.load(), nullptr);
}
