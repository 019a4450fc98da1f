#include "vyx/Thread.h"

#include "WaitFor.h"

#include <TestSupport/ChildProcess.h>
#include <TestSupport/LogCapture.h>

#include <QLoggingCategory>
#include <boost/thread/exceptions.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <mutex>
#include <sched.h>
#include <stdexcept>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::LogCapture;
using testsupport::runInChild;
using vyx::Thread;
using vyxtest::waitFor;

namespace {

// A worker whose body is given by the test.
class Worker : public Thread
{
public:
    explicit Worker(std::function<void(Worker&)> body, int32_t priority = 0, int32_t type = 0)
        : Thread(priority, type)
        , m_body(std::move(body))
    { }
    ~Worker() override { stopThread(); }

    std::atomic<int> runs { 0 };

protected:
    void run() override
    {
        runs.fetch_add(1);
        m_body(*this);
    }

private:
    std::function<void(Worker&)> m_body;
};

void untilStopped(Worker& self)
{
    while (!self.threadShouldStop()) {
        self.wait(1000);
    }
}

struct Scheduling
{
    int policy = -1;
    int priority = -1;
};

Scheduling schedulingOfCurrentThread()
{
    Scheduling s;
    sched_param param {};
    pthread_getschedparam(pthread_self(), &s.policy, &param);
    s.priority = param.sched_priority;
    return s;
}

// Whether this host lets us use SCHED_FIFO at all; without the right it is a logged warning.
bool fifoPermitted()
{
    Scheduling result;
    std::thread([&result] {
        sched_param param {};
        param.sched_priority = 1;
        result.policy = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    }).join();
    return result.policy == 0;
}

class ThreadTest : public ::testing::Test
{
protected:
    void SetUp() override { QLoggingCategory::setFilterRules(QStringLiteral("vyx.thread.debug=true")); }
    void TearDown() override { QLoggingCategory::setFilterRules(QString()); }
};

} // namespace

TEST_F(ThreadTest, AbstractPrioritiesMapOntoBatchAndFifo)
{
    struct Case
    {
        int32_t priority;
        int policy;
        int schedPriority;
    };
    const Case cases[] = {
        { 0, SCHED_BATCH, 0 },
        { 5, SCHED_BATCH, 0 },
        { 8, SCHED_BATCH, 0 },
        { 9, SCHED_FIFO, 41 },
        { 10, SCHED_FIFO, 45 },
        { 11, SCHED_FIFO, 49 },
        { 40, SCHED_FIFO, 49 },
    };
    const bool fifo = fifoPermitted();
    for (const Case& c : cases) {
        LogCapture log;
        Scheduling seen;
        std::thread([&] {
            Thread::setThreadPriority(pthread_self(), c.priority);
            seen = schedulingOfCurrentThread();
        }).join();
        if (c.policy == SCHED_FIFO && !fifo) {
            EXPECT_TRUE(log.contains(QtWarningMsg, "The caller does not have appropriate privileges")) << c.priority;
            continue;
        }
        EXPECT_EQ(seen.policy, c.policy) << c.priority;
        EXPECT_EQ(seen.priority, c.schedPriority) << c.priority;
    }
}

TEST_F(ThreadTest, StartAppliesTheStoredPriorityOnTheNewThread)
{
    Scheduling seen;
    std::atomic<bool> ran { false };
    Worker worker(
        [&](Worker& self) {
            seen = schedulingOfCurrentThread();
            ran = true;
            untilStopped(self);
        },
        3);
    worker.startThread(-2);
    EXPECT_TRUE(worker.isThreadRunning());
    ASSERT_TRUE(waitFor([&] { return ran.load(); }));
    EXPECT_EQ(seen.policy, SCHED_BATCH);
    EXPECT_EQ(worker.priority(), 3);
    worker.stopThread();
    EXPECT_FALSE(worker.isThreadRunning());

    // An explicit priority replaces the stored one.
    ran = false;
    worker.startThread(7);
    ASSERT_TRUE(waitFor([&] { return ran.load(); }));
    EXPECT_EQ(worker.priority(), 7);
    worker.stopThread();
    EXPECT_EQ(worker.runs.load(), 2);
}

TEST_F(ThreadTest, StopWakesAWaitingWorker)
{
    std::atomic<bool> ended { false };
    Worker worker([&](Worker& self) {
        while (!self.threadShouldStop()) {
            self.wait();
        }
        ended = true;
    });
    worker.startThread();
    worker.stopThread();
    EXPECT_TRUE(ended.load());
    EXPECT_FALSE(worker.isThreadRunning());

    // Stopping a thread that never started, or twice, returns at once.
    Worker idle([](Worker&) {});
    idle.stopThread();
    worker.stopThread();
    EXPECT_FALSE(idle.isThreadRunning());
}

TEST_F(ThreadTest, AStopRequestedBeforeTheWaitIsNotLost)
{
    std::atomic<bool> go { false };
    std::atomic<int> woken { -1 };
    Worker worker([&](Worker& self) {
        while (!go.load()) {
            std::this_thread::yield();
        }
        self.wait();
        woken = self.wait(60000) ? 1 : 0;
    });
    worker.startThread();
    worker.askThreadToStop();
    go = true;
    // Nobody notifies: the pending stop alone must end both waits.
    EXPECT_TRUE(waitFor([&] { return woken.load() != -1; }));
    EXPECT_EQ(woken.load(), 1);
}

TEST_F(ThreadTest, StopJoinsAThreadWhoseRunHasReturned)
{
    std::atomic<bool> returned { false };
    Worker worker([&](Worker&) { returned = true; });
    worker.startThread();
    ASSERT_TRUE(waitFor([&] { return returned.load(); }));
    EXPECT_TRUE(worker.isThreadRunning());
    worker.stopThread();
    EXPECT_FALSE(worker.isThreadRunning());
    // Only a new start clears the stop request.
    EXPECT_TRUE(worker.threadShouldStop());
    worker.startThread();
    worker.askThreadToStop();
    EXPECT_TRUE(worker.threadShouldStop());
}

TEST_F(ThreadTest, StopFromInsideRunIsLoggedAndIgnored)
{
    LogCapture log;
    std::atomic<bool> stillRunning { false };
    Worker worker([&](Worker& self) {
        self.stopThread();
        stillRunning = self.isThreadRunning();
    });
    worker.startThread();
    ASSERT_TRUE(waitFor([&] { return log.contains("caught exception stopping the thread"); }));
    ASSERT_TRUE(waitFor([&] { return stillRunning.load(); }));
    EXPECT_TRUE(log.contains(QtWarningMsg, "boost thread: trying joining itself"));
    worker.stopThread();
    EXPECT_FALSE(worker.isThreadRunning());
}

TEST_F(ThreadTest, TimedWaitReportsWhetherItWasWoken)
{
    std::atomic<int> result { -1 };
    std::chrono::steady_clock::duration waited {};
    Worker lonely([&](Worker& self) {
        const auto start = std::chrono::steady_clock::now();
        const bool woken = self.wait(100);
        waited = std::chrono::steady_clock::now() - start;
        result = woken ? 1 : 0;
    });
    lonely.startThread();
    ASSERT_TRUE(waitFor([&] { return result.load() != -1; }));
    EXPECT_EQ(result.load(), 0);
    EXPECT_GE(waited, std::chrono::milliseconds(100));

    result = -1;
    Worker woken([&](Worker& self) { result = self.wait(60000) ? 1 : 0; });
    woken.startThread();
    // A notify sent before the worker waits is lost, so keep sending until it wakes.
    ASSERT_TRUE(waitFor([&] {
        woken.notify();
        return result.load() != -1;
    }));
    EXPECT_EQ(result.load(), 1);
}

TEST_F(ThreadTest, InitializerHookRunsOnTheThreadAtStartAndEnd)
{
    struct Hook : Thread::ThreadInitializer
    {
        std::mutex mutex;
        std::vector<std::pair<std::string, int32_t>> calls;
        std::thread::id thread;
        void initializeThread(int32_t type) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.emplace_back("init", type);
            thread = std::this_thread::get_id();
        }
        void uninitializeThread(int32_t type) override
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.emplace_back("uninit", type);
        }
    };
    vyx::refptr<Hook> hook = vyx::make<Hook>();
    Thread::setGlobalThreadInitializer(hook);
    std::thread::id bodyThread;
    Worker worker([&](Worker&) { bodyThread = std::this_thread::get_id(); }, 0, 42);
    worker.startThread();
    worker.stopThread();
    Thread::setGlobalThreadInitializer(nullptr);
    EXPECT_EQ(hook->referenceCount(), 1);
    ASSERT_EQ(hook->calls.size(), 2u);
    EXPECT_EQ(hook->calls[0], std::make_pair(std::string("init"), 42));
    EXPECT_EQ(hook->calls[1], std::make_pair(std::string("uninit"), 42));
    EXPECT_EQ(hook->thread, bodyThread);

    // Without a hook threads start and end all the same.
    Worker plain([](Worker&) {});
    plain.startThread();
    plain.stopThread();
    EXPECT_EQ(hook->calls.size(), 2u);
}

TEST_F(ThreadTest, ExceptionsEndTheThreadQuietlyOrWithAWarning)
{
    LogCapture log;
    Worker throwing([](Worker&) { throw std::runtime_error("boom"); });
    throwing.startThread();
    throwing.stopThread();
    EXPECT_EQ(log.count("general exception in _run()"), 1);

    log.clear();
    Worker interrupted([](Worker&) { throw boost::thread_interrupted(); });
    interrupted.startThread();
    interrupted.stopThread();
    EXPECT_EQ(log.count("general exception in _run()"), 0);
}

TEST_F(ThreadTest, PinningToOneCpu)
{
    LogCapture log;
    std::thread([] { Thread::lockCurrentThreadToCPU(0); }).join();
    EXPECT_TRUE(log.contains(QtDebugMsg, "CPU Affinity set to: 0"));

    // Another thread, kept alive until it has been pinned.
    std::atomic<bool> pinned { false };
    int cpuSeen = -1;
    std::thread other([&] {
        while (!pinned.load()) {
            std::this_thread::yield();
        }
        cpuSeen = sched_getcpu();
    });
    Thread::lockThreadToCPU(other.native_handle(), 0);
    pinned = true;
    other.join();
    EXPECT_EQ(cpuSeen, 0);
}

TEST_F(ThreadTest, PinningToACpuBeyondTheSetIsFatal)
{
    const testsupport::ChildResult child = runInChild([] { Thread::lockCurrentThreadToCPU(2000); });
    EXPECT_FALSE(child.exited);
    EXPECT_EQ(child.signal, SIGABRT);
    EXPECT_NE(child.output.find("Failed setting CPU Affinity"), std::string::npos) << child.output;
}

TEST_F(ThreadTest, ProcessPinningChecksWhatTheKernelApplied)
{
    const testsupport::ChildResult one = runInChild([] {
        QLoggingCategory::setFilterRules(QStringLiteral("vyx.thread.debug=true"));
        Thread::lockProcessToFirstCPU();
        cpu_set_t set;
        sched_getaffinity(0, sizeof set, &set);
        if (CPU_COUNT(&set) != 1 || !CPU_ISSET(0, &set)) {
            _exit(3);
        }
    });
    EXPECT_TRUE(one.exited);
    EXPECT_EQ(one.exitCode, 0);
    EXPECT_NE(one.output.find("Successfully set process affinity to CPU 0."), std::string::npos) << one.output;

    if (std::thread::hardware_concurrency() < 2) {
        return;
    }
    const testsupport::ChildResult two = runInChild([] {
        QLoggingCategory::setFilterRules(QStringLiteral("vyx.thread.debug=true"));
        Thread::lockProcessToFirstTwoCPUs();
    });
    EXPECT_TRUE(two.exited);
    EXPECT_NE(two.output.find("Successfully set process affinity to CPU 0 and CPU 1."), std::string::npos)
        << two.output;
}

TEST_F(ThreadTest, RefusedRightsAreWarningsOnThisDesktop)
{
    // A user without real-time rights: the desktop goes on with a warning for each refusal.
    const testsupport::ChildResult child = runInChild([] {
        if (setuid(65534) != 0) {
            _exit(2);
        }
        Thread::setThreadPriority(pthread_self(), 9);
        Thread::setCurrentThreadRealtimeIO();
    });
    if (child.exited && child.exitCode == 2) {
        GTEST_SKIP() << "cannot drop privileges here";
    }
    EXPECT_TRUE(child.exited) << child.output;
    EXPECT_EQ(child.exitCode, 0);
    EXPECT_NE(child.output.find("The caller does not have appropriate privileges to set the "
                                "specified scheduling policy and parameters."),
        std::string::npos)
        << child.output;
    EXPECT_NE(child.output.find("failed to set ioprio class RT: Operation not permitted"), std::string::npos)
        << child.output;
}

TEST_F(ThreadTest, RealtimeIoWithRights)
{
    LogCapture log;
    long applied = -1;
    std::thread([&applied] {
        Thread::setCurrentThreadRealtimeIO();
        applied = syscall(SYS_ioprio_get, 1, 0);
    }).join();
    if (log.contains("I/O priority set to realtime")) {
        EXPECT_EQ(applied, 8192);
    } else {
        EXPECT_TRUE(log.contains(QtWarningMsg, "failed to set ioprio class RT: "));
        EXPECT_NE(applied, 8192);
    }
}
