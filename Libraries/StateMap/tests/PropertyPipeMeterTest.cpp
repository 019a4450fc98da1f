#include "StateMap/PropertyPipeMeter.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>

namespace {

State payload(int size)
{
    return State(8, size);
}

} // namespace

class PropertyPipeMeterTest : public ::testing::Test
{
protected:
    std::atomic<qint64> now { 0 };
    PropertyPipeMeter meter { nullptr, [this]() { return now.load(); } };
    QSignalSpy entries { &meter, &PropertyPipeMeter::numEntriesChanged };
    QSignalSpy updates { &meter, &PropertyPipeMeter::dataUpdated };
};

TEST_F(PropertyPipeMeterTest, CountsPerPathAndKindAndClosesIntervals)
{
    meter.reset(); // starts the stopwatch
    entries.clear();
    meter.stateModify("/A", payload(10));
    meter.stateReplace("/A", payload(3));
    meter.stateInfo("/B", payload(5));
    meter.registerMessage("/A", payload(7), 9); // an unknown kind counts as replace
    EXPECT_EQ(entries.count(), 2);
    EXPECT_EQ(updates.count(), 0);
    EXPECT_EQ(meter.entry(0, 0).toString(), "/A");
    EXPECT_EQ(meter.entry(0, 1).toString(), "/B");

    now = 1000;
    meter.stateModify("/A", payload(1)); // counted in the interval it closes
    EXPECT_EQ(updates.count(), 1);
    // messages, modify, info, replace, bytes, modify, info, replace
    const int expectedA[8] = { 4, 2, 0, 2, 21, 11, 0, 10 };
    const int expectedB[8] = { 1, 0, 1, 0, 5, 0, 5, 0 };
    for (int ring = 0; ring < 8; ++ring) {
        const std::vector<int32_t> a = meter.history("/A", ring);
        ASSERT_EQ(a.size(), 512u);
        EXPECT_EQ(a.back(), expectedA[ring]) << ring;
        EXPECT_EQ(a[510], 0);
        EXPECT_EQ(meter.history("/B", ring).back(), expectedB[ring]) << ring;
    }
    EXPECT_EQ(meter.entry(2, 0).toInt(), 3); // 0.75 * 4
    EXPECT_EQ(meter.entry(1, 0).toInt(), 15); // 0.75 * 21, truncated
    EXPECT_EQ(meter.entry(1, 1).toInt(), 3);
    EXPECT_FALSE(meter.entry(3, 0).isValid());
    EXPECT_EQ(meter.entry(0, 2), QVariant(QString()));
    EXPECT_EQ(meter.entry(0, -1), QVariant(QString()));
}

TEST_F(PropertyPipeMeterTest, SmoothingInSinglePrecision)
{
    meter.reset();
    const struct
    {
        int messages;
        int expected;
    } steps[] = { { 3, 2 }, { 133, 100 }, { 20, 40 } };
    for (const auto& step : steps) {
        for (int i = 0; i < step.messages - 1; ++i) {
            meter.stateInfo("/A", payload(0));
        }
        now += 1000;
        meter.stateInfo("/A", payload(0));
        EXPECT_EQ(meter.entry(2, 0).toInt(), step.expected) << step.messages;
    }
}

TEST_F(PropertyPipeMeterTest, NoIntervalClosesBeforeTheFirstReset)
{
    now = 5000;
    meter.stateModify("/A", payload(1));
    now = 50000;
    meter.stateModify("/A", payload(1));
    EXPECT_EQ(updates.count(), 0);

    meter.setTimeMS(0);
    meter.stateModify("/A", payload(1));
    EXPECT_EQ(updates.count(), 1); // with 0 every message closes one
    EXPECT_EQ(meter.history("/A", 0).back(), 3);
}

TEST_F(PropertyPipeMeterTest, RecordingSwitch)
{
    meter.stateModify("/A", payload(1));
    meter.setRecording(true); // unchanged: no reset
    EXPECT_EQ(meter.entry(0, 0).toString(), "/A");
    entries.clear();

    meter.setRecording(false);
    meter.stateModify("/B", payload(1));
    EXPECT_EQ(entries.count(), 0);
    EXPECT_EQ(meter.entry(0, 1), QVariant(QString()));
    EXPECT_EQ(meter.entry(0, 0).toString(), "/A");

    meter.setRecording(true); // a fresh measurement
    EXPECT_EQ(entries.count(), 1);
    EXPECT_EQ(meter.entry(0, 0), QVariant(QString()));
}

TEST_F(PropertyPipeMeterTest, HistoryKeepsTheLast512Intervals)
{
    meter.reset();
    meter.setTimeMS(10);
    for (int i = 1; i <= 600; ++i) {
        for (int m = 0; m < i % 7; ++m) {
            meter.stateReplace("/A", payload(2));
        }
        now += 10;
        meter.stateInfo("/Tick", payload(0));
    }
    EXPECT_EQ(updates.count(), 600);
    const std::vector<int32_t> replaces = meter.history("/A", 3);
    ASSERT_EQ(replaces.size(), 512u);
    for (int k = 0; k < 512; ++k) {
        const int interval = 600 - 511 + k;
        EXPECT_EQ(replaces[k], interval % 7) << k;
    }
}
