#include "vyx/FreezeDetector.h"

#include "WaitFor.h"

#include <TestSupport/ChildProcess.h>
#include <TestSupport/LogCapture.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

using testsupport::LogCapture;
using testsupport::runInChild;
using vyxFreezeDetector::Controller;
using vyxFreezeDetector::FreezeChecker;
using vyxFreezeDetector::Probe;
using vyxFreezeDetector::ThreadPoolProbe;
using vyxFreezeDetector::TimerProbe;
using vyxtest::waitFor;

namespace {

// Drives the checker by hand: each tick is one second of checker time.
class FreezeCheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        controller.setFreezeCallback([this](std::list<std::shared_ptr<Probe>> frozen) {
            std::vector<QString> names;
            for (const auto& probe : frozen) {
                names.push_back(probe->objectName());
            }
            reports.push_back(names);
        });
    }

    std::shared_ptr<Probe> watched(const QString& name, int32_t timeout)
    {
        auto probe = std::make_shared<Probe>(timeout);
        probe->setObjectName(name);
        checker()->addProbe(probe);
        return probe;
    }
    FreezeChecker* checker() { return controller.checker(); }
    // The check at which each report came, counted from 1.
    std::vector<int> reportedAt(int checks, const std::function<void(int)>& between = {})
    {
        std::vector<int> at;
        for (int i = 1; i <= checks; ++i) {
            const size_t before = reports.size();
            checker()->onCheckInterval();
            if (reports.size() != before) {
                at.push_back(i);
            }
            if (between) {
                between(i);
            }
        }
        return at;
    }

    Controller controller;
    std::vector<std::vector<QString>> reports;
};

// A probe whose check is true only when it was pinged since the last check.
bool pingedSinceLastCheck(Probe& probe)
{
    return probe.check(0);
}

} // namespace

TEST_F(FreezeCheckerTest, UnpingedProbeIsReportedAtTheSeventhCheckAndEveryCheckAfter)
{
    auto probe = watched("Stuck_probe", 5000);
    EXPECT_EQ(reportedAt(9), (std::vector<int> { 7, 8, 9 }));
    EXPECT_EQ(reports.front(), std::vector<QString> { "Stuck_probe" });
    EXPECT_EQ(checker()->checkerTime(), 9000);
}

TEST_F(FreezeCheckerTest, PingedProbesAreNeverReportedAndFrozenOnesAreListedTogether)
{
    auto healthy = watched("Healthy", 0);
    auto first = watched("A", 1000);
    auto second = watched("B", 1000);
    EXPECT_EQ(reportedAt(5, [&](int) { healthy->ping(); }), (std::vector<int> { 3, 4, 5 }));
    EXPECT_EQ(reports.front(), (std::vector<QString> { "A", "B" }));

    // A ping lets a frozen probe recover for another timeout.
    reports.clear();
    first->ping();
    healthy->ping();
    EXPECT_EQ(reportedAt(1).size(), 1u);
    EXPECT_EQ(reports.front(), (std::vector<QString> { "B" }));
}

TEST_F(FreezeCheckerTest, ADroppedProbeLeavesWithoutAReportAndRemoveKeepsIt)
{
    auto dropped = watched("Dropped", 0);
    auto kept = watched("Kept", 0);
    checker()->removeProbe(kept);
    reportedAt(1);
    ASSERT_EQ(checker()->probeCount(), 2u);
    dropped.reset();
    kept->ping();
    EXPECT_TRUE(reportedAt(1).empty());
    EXPECT_EQ(checker()->probeCount(), 1u);
    EXPECT_EQ(reportedAt(1).size(), 1u);
    EXPECT_EQ(reports.back(), std::vector<QString> { "Kept" });
}

TEST(FreezeDetector, ControllerWatchesProbesOnItsThread)
{
    QLoggingCategory::setFilterRules(QStringLiteral("vyx.freeze.info=true"));
    LogCapture log;
    Controller controller;
    EXPECT_EQ(controller.checkerThread()->objectName(), QStringLiteral("Freeze Checker Thread"));
    std::mutex mutex;
    std::vector<QString> frozen;
    std::atomic<bool> onCheckerThread { true };
    controller.setFreezeCallback([&](std::list<std::shared_ptr<Probe>> probes) {
        if (QThread::currentThread() != controller.checkerThread()) {
            onCheckerThread = false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& probe : probes) {
            frozen.push_back(probe->objectName());
        }
    });
    std::shared_ptr<Probe> stuck = controller.createProbe(QStringLiteral("Main"), 0);
    EXPECT_EQ(stuck->objectName(), QStringLiteral("Main_probe"));
    EXPECT_TRUE(log.contains(QtInfoMsg, "Creating probe: Main (0)"));
    controller.startDetection();
    // The first check records the counter, the second finds it unmoved.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return !frozen.empty();
    }));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(frozen.front(), QStringLiteral("Main_probe"));
    EXPECT_TRUE(onCheckerThread.load());
    QLoggingCategory::setFilterRules(QString());
}

TEST(FreezeDetector, FrozenProbeEndsTheProcessWithTheDefaultCallback)
{
    for (bool emptyCallback : { false, true }) {
        const testsupport::ChildResult child = runInChild([emptyCallback] {
            auto* controller = new Controller();
            if (emptyCallback) {
                controller->setFreezeCallback({});
            }
            std::shared_ptr<Probe> stuck = controller->createProbe(QStringLiteral("Stuck"), 0);
            controller->startDetection();
            QSemaphore never;
            never.tryAcquire(1, 30000);
            _exit(7);
        });
        EXPECT_FALSE(child.exited) << child.output;
        EXPECT_EQ(child.signal, SIGABRT);
        EXPECT_NE(child.output.find("1 probes have frozen:"), std::string::npos) << child.output;
        EXPECT_NE(child.output.find("* \"Stuck_probe\""), std::string::npos) << child.output;
        EXPECT_NE(child.output.find("Terminating application"), std::string::npos) << child.output;
    }
}

TEST(FreezeDetector, ProcessWideControllerIsCreatedOnce)
{
    const testsupport::ChildResult child = runInChild([] {
        Controller* controller = Controller::get();
        if (!controller || Controller::get() != controller || controller->parent()) {
            _exit(3);
        }
        if (QMetaType::type("ProbePtr") == QMetaType::UnknownType) {
            _exit(4);
        }
    });
    EXPECT_TRUE(child.exited) << child.output;
    EXPECT_EQ(child.exitCode, 0);
}

TEST(FreezeDetector, TimerProbePingsFromTheEventLoop)
{
    TimerProbe probe(-1);
    ASSERT_TRUE(pingedSinceLastCheck(probe));
    EXPECT_FALSE(pingedSinceLastCheck(probe));
    EXPECT_TRUE(waitFor([&] { return pingedSinceLastCheck(probe); }, true));
}

TEST(FreezeDetector, ThreadPoolProbePingsThroughThePoolWhileThePoolLives)
{
    auto pool = std::make_unique<QThreadPool>();
    pool->setMaxThreadCount(2);
    auto probe = std::make_shared<ThreadPoolProbe>(pool.get(), -1);
    ASSERT_TRUE(pingedSinceLastCheck(*probe));
    EXPECT_TRUE(waitFor([&] { return pingedSinceLastCheck(*probe); }, true));

    pool.reset();
    pingedSinceLastCheck(*probe);
    probe->onTriggerPing();
    EXPECT_FALSE(pingedSinceLastCheck(*probe));
}

TEST(FreezeDetector, QueuedProbeTasksOutliveTheirProbe)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    QSemaphore started;
    QSemaphore release;
    pool.start(QRunnable::create([&] {
        started.release();
        release.acquire();
    }));
    started.acquire();
    auto probe = std::make_shared<ThreadPoolProbe>(&pool, 1000);
    probe->onTriggerPing();
    probe.reset();
    release.release();
    EXPECT_TRUE(pool.waitForDone(20000));
}
