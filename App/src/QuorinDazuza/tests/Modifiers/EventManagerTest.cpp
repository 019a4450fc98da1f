#include "Modifiers/EventManager.h"

#include "Platform/RealtimeThread.h"
#include "TestSupport/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

namespace {

std::atomic<int> g_deleted { 0 };

class CountedEvent : public Event
{
public:
    explicit CountedEvent(int i = 0)
        : id(i)
    { }
    ~CountedEvent() override { ++g_deleted; }
    int id;
};

class OtherEvent : public Event
{ };

class DerivedEvent : public CountedEvent
{ };

struct Recorder
{
    std::vector<std::string> log;
    EventManager* manager = nullptr;

    void onAudio(CountedEvent* e) { log.push_back("audio" + std::to_string(e->id)); }
    void onAudioAgain(CountedEvent* e) { log.push_back("again" + std::to_string(e->id)); }
    void onIdle(CountedEvent* e) { log.push_back("idle" + std::to_string(e->id)); }
    void onOther(OtherEvent*) { log.push_back("other"); }
    void nesting(CountedEvent* e)
    {
        log.push_back("outer-begin" + std::to_string(e->id));
        OtherEvent nested;
        manager->executeEventInAudio(&nested);
        log.push_back("outer-end" + std::to_string(e->id));
    }
};

template<typename Predicate> bool waitFor(Predicate predicate)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace

TEST(EventManagerTest, PostedEventsReachAudioThenIdleListenersInOrderAndAreFreedByIdle)
{
    EventManager manager;
    Recorder r;
    manager.registerListener(&r, &Recorder::onAudio, false);
    manager.registerListener(&r, &Recorder::onIdle, true);
    g_deleted = 0;
    manager.scheduleEventForAudio(new CountedEvent(1));
    manager.scheduleEventForAudio(new CountedEvent(2));
    auto* unhandled = new OtherEvent;
    manager.scheduleEventForAudio(unhandled);

    manager.idle(); // nothing dispatched on the audio side yet: nothing leaves the queue
    EXPECT_TRUE(r.log.empty());
    EXPECT_EQ(manager.queuedEvents(), 3u);

    manager.processAudioEvents();
    EXPECT_EQ(r.log, (std::vector<std::string> { "audio1", "audio2" }));
    EXPECT_TRUE(unhandled->dispatched); // marked even without a handler
    EXPECT_EQ(manager.queuedEvents(), 3u); // the audio side frees nothing

    manager.processAudioEvents(); // already seen: not dispatched again
    EXPECT_EQ(r.log.size(), 2u);

    manager.idle();
    EXPECT_EQ(r.log, (std::vector<std::string> { "audio1", "audio2", "idle1", "idle2" }));
    EXPECT_EQ(g_deleted.load(), 2);
    EXPECT_EQ(manager.queuedEvents(), 0u);
}

TEST(EventManagerTest, RegistrationIsByExactTypeWithoutDuplicatesPerListenerSet)
{
    EventManager manager;
    Recorder r;
    manager.registerListener(&r, &Recorder::onAudio, false);
    manager.registerListener(&r, &Recorder::onAudio, false);
    manager.registerListener(&r, &Recorder::onAudio, true);
    manager.registerListener(&r, &Recorder::onAudioAgain, false);

    CountedEvent e(7);
    manager.executeEventInAudio(&e);
    EXPECT_EQ(r.log, (std::vector<std::string> { "audio7", "again7" }));
    manager.executeEventInIdle(e);
    EXPECT_EQ(r.log.back(), "audio7");
    EXPECT_EQ(r.log.size(), 3u);

    DerivedEvent derived; // a handler for the base class does not see derived classes
    manager.executeEventInAudio(&derived);
    EXPECT_EQ(r.log.size(), 3u);
    EXPECT_TRUE(derived.dispatched);

    manager.unregisterListener(&r, &Recorder::onAudio, false);
    manager.unregisterListener(&r, &Recorder::onOther, false); // never registered: nothing happens
    manager.executeEventInAudio(&e);
    EXPECT_EQ(r.log.back(), "again7");
}

TEST(EventManagerTest, NestedSynchronousDispatchRunsToCompletionFirst)
{
    EventManager manager;
    Recorder r;
    r.manager = &manager;
    manager.registerListener(&r, &Recorder::nesting, false);
    manager.registerListener(&r, &Recorder::onOther, false);
    manager.registerListener(&r, &Recorder::onAudio, false);
    manager.scheduleEventForAudio(new CountedEvent(3));
    manager.processAudioEvents();
    EXPECT_EQ(r.log, (std::vector<std::string> { "outer-begin3", "other", "outer-end3", "audio3" }));
    manager.idle();
}

TEST(EventManagerTest, AControlThreadWaitsOnAFullQueueUntilTheIdleStepFreesSlots)
{
    EventManager manager(2);
    manager.scheduleEventForAudio(new CountedEvent);
    manager.scheduleEventForAudio(new CountedEvent);
    std::atomic<bool> posted { false };
    std::thread poster([&] {
        manager.scheduleEventForAudio(new CountedEvent);
        posted = true;
    });
    ASSERT_TRUE(waitFor([&] { return manager.fullRetries() >= 3; }));
    EXPECT_FALSE(posted.load());
    manager.idle(); // nothing dispatched yet: still full
    EXPECT_FALSE(posted.load());
    manager.processAudioEvents();
    manager.idle();
    ASSERT_TRUE(waitFor([&] { return posted.load(); }));
    poster.join();
    EXPECT_EQ(manager.queuedEvents(), 1u);
}

TEST(EventManagerTest, TheIdleThreadIsRefusedOnAFullQueueAndQueuedEventsAreFreedAtDestruction)
{
    g_deleted = 0;
    {
        EventManager manager(2);
        manager.idle(); // the idle step names its thread
        EXPECT_TRUE(manager.scheduleEventForAudio(new CountedEvent));
        EXPECT_TRUE(manager.scheduleEventForAudio(new CountedEvent));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(manager.scheduleEventForAudio(new CountedEvent));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "EventManager queue is full\n");
        EXPECT_EQ(g_deleted.load(), 1);
        EXPECT_EQ(manager.queuedEvents(), 2u);
    }
    EXPECT_EQ(g_deleted.load(), 3);
}

TEST(EventManagerTest, AudioProcessingOnlyTriesTheLockAndCatchesUpNextPeriod)
{
    EventManager manager;
    struct Blocker
    {
        std::mutex mutex;
        std::condition_variable cv;
        bool inside = false;
        bool release = false;
        std::vector<int> seen;
        void onEvent(CountedEvent* e)
        {
            seen.push_back(e->id);
            if (e->id != 1)
                return;
            std::unique_lock<std::mutex> lock(mutex);
            inside = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
        }
    } blocker;
    manager.registerListener(&blocker, &Blocker::onEvent, false);
    manager.scheduleEventForAudio(new CountedEvent(1));
    manager.scheduleEventForAudio(new CountedEvent(2));
    std::thread first([&] { manager.processAudioEvents(); });
    {
        std::unique_lock<std::mutex> lock(blocker.mutex);
        blocker.cv.wait(lock, [&] { return blocker.inside; });
    }
    // The manager is locked by the blocked dispatch: a second period returns at once.
    manager.processAudioEvents();
    {
        std::lock_guard<std::mutex> lock(blocker.mutex);
        EXPECT_EQ(blocker.seen, std::vector<int> { 1 });
        blocker.release = true;
    }
    blocker.cv.notify_all();
    first.join();
    EXPECT_EQ(blocker.seen, (std::vector<int> { 1, 2 }));
    manager.idle();
}

TEST(EventManagerTest, AudioSideNeitherAllocatesNorLocks)
{
    EventManager manager;
    Recorder r;
    r.manager = &manager;
    r.log.reserve(64);
    manager.registerListener(&r, &Recorder::onOther, false);
    manager.scheduleEventForAudio(new OtherEvent);
    manager.scheduleEventForAudio(new OtherEvent);
    OtherEvent local;
    manager.executeEventInAudio(&local); // warm-up: the first log entry's storage
    testsupport::RealtimeCheck check;
    std::thread audio([&] {
        platform::realtime::ScopedMark mark;
        manager.processAudioEvents();
        manager.executeEventInAudio(&local);
    });
    audio.join();
    check.expectNone("audio dispatch");
    EXPECT_EQ(r.log.size(), 4u);
    manager.idle();
}
