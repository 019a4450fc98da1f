#include "vyx/GarbageCollection.h"

#include "SeamHook.h"
#include "Tracked.h"
#include "WaitFor.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <pthread.h>
#include <thread>
#include <vector>

using vyx::GarbageCollection;
using vyx::refptr;
using vyx::weakptr;
using vyxtest::ManualCollector;
using vyxtest::Record;
using vyxtest::SeamHook;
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

// An object released while the collector shuts down: its releasing thread saw collection still
// enabled and queues it after the last run, so the destructor's drain must take it, and a
// QObject of another running thread goes home to be deleted there.
TEST(GarbageCollection, DestructionHandsObjectsOfTheDrainToTheirThreads)
{
    Record record;
    QThread home;
    home.start();
    refptr<TrackedQObject> object = vyx::make<TrackedQObject>(&record);
    object->moveToThread(&home);

    auto collector = std::make_unique<ManualCollector>();
    GarbageCollection* gc = &collector->gc;
    std::atomic<bool> releaserAtQueue { false };
    std::atomic<bool> drainReached { false };
    SeamHook hook([&](vyx::seam::Point point, const void*) {
        if (point == vyx::seam::Point::CollectorAboutToQueue) {
            releaserAtQueue.store(true);
            EXPECT_TRUE(waitFor([&] { return drainReached.load(); }));
        } else if (point == vyx::seam::Point::CollectorAboutToDrain) {
            drainReached.store(true);
            EXPECT_TRUE(waitFor([&] { return gc->pendingCount() == 1; }));
        }
    });
    std::thread releaser([&object] { object.reset(); });
    ASSERT_TRUE(waitFor([&] { return releaserAtQueue.load(); }));
    collector.reset();
    releaser.join();

    EXPECT_TRUE(drainReached.load());
    EXPECT_EQ(GarbageCollection::s_theGarbageCollection.load(), nullptr);
    ASSERT_TRUE(waitFor([&] { return record.destroyed.load() == 1; }));
    EXPECT_EQ(record.lastQThread, &home);
    home.quit();
    home.wait();
}

namespace {

// Scheduling changes made while recording, split by whether a thread changed itself.
std::atomic<bool> g_recordScheduling { false };
std::atomic<int> g_schedulingOfOtherThreads { 0 };
std::atomic<int> g_schedulingOfItself { 0 };

} // namespace

extern "C" int pthread_setschedparam(pthread_t thread, int policy, const sched_param* param)
{
    using Real = int (*)(pthread_t, int, const sched_param*);
    static const auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pthread_setschedparam"));
    if (g_recordScheduling.load()) {
        (pthread_equal(thread, pthread_self()) ? g_schedulingOfItself : g_schedulingOfOtherThreads).fetch_add(1);
    }
    return real(thread, policy, param);
}

// The raise is asked for by whichever thread queues the 102nd entry, maybe while a shutdown is
// deleting the collector's thread object: the releasing thread must never touch that object,
// the collector applies the priority to itself.
TEST(GarbageCollection, ABacklogRaiseIsAppliedByTheCollectorToItself)
{
    GarbageCollection gc(1);
    std::atomic<bool> entered { false };
    std::atomic<bool> release { false };
    vyx::make<Blocker>(&entered, &release);
    ASSERT_TRUE(waitFor([&] { return entered.load(); }));

    g_schedulingOfOtherThreads.store(0);
    g_schedulingOfItself.store(0);
    g_recordScheduling.store(true);
    Record record;
    for (int i = 0; i < 102; ++i) {
        vyx::make<Tracked>(&record);
    }
    EXPECT_EQ(gc.priority(), 5);
    EXPECT_EQ(g_schedulingOfOtherThreads.load(), 0);

    release.store(true);
    EXPECT_TRUE(waitFor([&] { return record.destroyed.load() == 102 && gc.priority() == 0; }));
    gc.stopThread();
    g_recordScheduling.store(false);
    EXPECT_EQ(g_schedulingOfOtherThreads.load(), 0);
    // Raised, then back to the normal priority.
    EXPECT_GE(g_schedulingOfItself.load(), 2);
}
