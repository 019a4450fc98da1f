#include "Quorin/FpsCounter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(FpsCounterTest, WindowKeepsTheLatestSecond)
{
    Quorin::FpsCounter counter;
    EXPECT_EQ(counter.timeout(), 1000);
    for (int i = 0; i < 10; ++i) {
        counter.hit(100);
    }
    EXPECT_FLOAT_EQ(counter.value(), 10.0f);
    // The eleventh sample pushes the oldest one out.
    EXPECT_FLOAT_EQ(counter.hit(100), 10.0f);

    // Invalid intervals change nothing.
    EXPECT_FLOAT_EQ(counter.hit(-5), 10.0f);
}

TEST(FpsCounterTest, ASingleLongSampleStaysAlone)
{
    Quorin::FpsCounter counter;
    counter.hit(10);
    counter.reset();
    EXPECT_FLOAT_EQ(counter.value(), 0.0f);
    EXPECT_FLOAT_EQ(counter.hit(5000), 0.2f);
}

TEST(FpsCounterTest, TimeoutTrimsAtOnceAndSignals)
{
    Quorin::FpsCounter counter;
    QSignalSpy spy(&counter, &Quorin::FpsCounter::valueChanged);
    counter.hit(10);
    counter.hit(30);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_FLOAT_EQ(counter.value(), 50.0f);

    counter.setTimeout(1000); // unchanged: nothing happens
    EXPECT_EQ(spy.count(), 2);

    counter.setTimeout(20); // only the newest sample survives: 1 frame in 30 ms
    EXPECT_EQ(spy.count(), 3);
    EXPECT_NEAR(counter.value(), 1000.0f / 30.0f, 1e-3f);
}

TEST(FpsCounterTest, ResetNotifiesOnlyFromFastRates)
{
    Quorin::FpsCounter counter;
    counter.hit(100); // 0.01 per ms
    QSignalSpy spy(&counter, &Quorin::FpsCounter::valueChanged);
    counter.reset();
    EXPECT_EQ(spy.count(), 0);

    counter.hit(0); // one frame in 0 ms: rate 0
    counter.setTimeout(500);
    counter.hit(1); // 2 frames per ms
    spy.clear();
    counter.reset();
    EXPECT_EQ(spy.count(), 1);
}
