#include "TestSupport/RealtimeCheck.h"

#include "Platform/RealtimeThread.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>

using namespace testsupport;

namespace {

// Runs `work` on a fresh thread marked real-time, after the thread itself has started (thread
// creation allocates on the creator's side, which is not under test).
void runMarked(const std::function<void()>& work, bool allow = false)
{
    std::thread thread([&] {
        platform::realtime::ScopedMark mark;
        if (allow) {
            platform::realtime::ScopedAllow allowed;
            work();
        } else {
            work();
        }
    });
    thread.join();
}

void* volatile g_sink;

} // namespace

TEST(RealtimeCheckTest, SeesEachForbiddenKindOnAMarkedThreadOnly)
{
    struct Case {
        const char* kind;
        std::function<void()> work;
        std::function<void()> prepare = [] {}; // runs unmarked before each run
    };
    static std::mutex mutex;
    const Case cases[] = {
        {"malloc", [] { std::free(g_sink = std::malloc(16)); }},
        {"free", [] { std::free(g_sink); }, [] { g_sink = std::malloc(16); }},
        {"malloc", [] { delete new int(3); }},
        {"pthread_mutex_lock", [] { std::lock_guard<std::mutex> lock(mutex); }},
        {"nanosleep", [] { std::this_thread::sleep_for(std::chrono::microseconds(1)); }},
        {"log", [] { platform::realtime::noteForbiddenCall("log"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        c.prepare();
        RealtimeCheck check;
        runMarked(c.work);
        ASSERT_GE(check.count(), 1u);
        EXPECT_EQ(check.violations().front(), c.kind);

        c.prepare();
        check.reset();
        c.work(); // this thread is not marked
        EXPECT_EQ(check.count(), 0u);

        c.prepare();
        check.reset();
        runMarked(c.work, /*allow=*/true);
        EXPECT_EQ(check.count(), 0u);
    }
}

TEST(RealtimeCheckTest, FutexWaitsAreSeenAndWakesAreNot)
{
    // Qt's mutexes and wait conditions block through the futex call, not through pthread.
    int word = 1;
    RealtimeCheck check;
    runMarked([&] {
        // The value differs from `word`, so the wait returns at once with EAGAIN.
        syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
    });
    EXPECT_EQ(check.violations(), std::vector<std::string>{"futex_wait"});
    check.reset();
    runMarked([&] { syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); });
    EXPECT_EQ(check.count(), 0u);
}

TEST(RealtimeCheckTest, ExpectNoneReportsWhatWasSeen)
{
    RealtimeCheck check;
    runMarked([] { platform::realtime::noteForbiddenCall("log"); });
    EXPECT_NONFATAL_FAILURE(check.expectNone("in the period"), "1 forbidden call(s) on a real-time thread in the period: log");
}
