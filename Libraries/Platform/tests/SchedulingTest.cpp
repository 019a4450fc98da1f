#include "Platform/Scheduling.h"
#include "Platform/UnitPaths.h"
#include "TestSupport/ChildProcess.h"
#include "TestSupport/LogCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

TEST(SchedulingTest, RefusedRightsAreLoggedOnTheDesktopOtherErrorsAreFatal)
{
    if (platform::isUnit()) {
        GTEST_SKIP() << "every failure is fatal on the unit";
    }
    EXPECT_FALSE(platform::failureIsFatal(EPERM));
    EXPECT_TRUE(platform::failureIsFatal(EINVAL));

    // A text of its own per run: each distinct text is reported once per process.
    static int run = 0;
    const QByteArray text = "Failed setting thread priority " + QByteArray::number(++run);
    testsupport::LogCapture capture;
    platform::reportSchedulingFailure(EPERM, text.constData());
    platform::reportSchedulingFailure(EPERM, text.constData());
    EXPECT_EQ(capture.count(QString::fromLatin1(text)), 1);

    const auto child
        = testsupport::runInChild([] { platform::reportSchedulingFailure(EINVAL, "Failed setting CPU Affinity"); });
    EXPECT_EQ(child.signal, SIGABRT);
    EXPECT_NE(child.output.find("Failed setting CPU Affinity"), std::string::npos);
}

TEST(SchedulingTest, AffinityRoundTripsOnTheCallingThread)
{
    cpu_set_t original;
    ASSERT_EQ(platform::getThreadAffinity(pthread_self(), original), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    int first = 0;
    while (first < CPU_SETSIZE && !CPU_ISSET(first, &original)) {
        ++first;
    }
    CPU_SET(first, &one);
    ASSERT_EQ(platform::setThreadAffinity(pthread_self(), one), 0);
    cpu_set_t readBack;
    ASSERT_EQ(platform::getThreadAffinity(pthread_self(), readBack), 0);
    EXPECT_TRUE(CPU_EQUAL(&one, &readBack));
    EXPECT_EQ(platform::setThreadAffinity(pthread_self(), original), 0);

    cpu_set_t empty;
    CPU_ZERO(&empty);
    EXPECT_EQ(platform::setThreadAffinity(pthread_self(), empty), EINVAL);
}
