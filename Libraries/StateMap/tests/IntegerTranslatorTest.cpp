// Integer values: modify records, stepping with and without wrap, range changes, texts, JSON.
#include "StateMap/IntegerTranslator.h"
#include "StateMap/StateTypes.h"

#include "NumericTranslatorTestSupport.h"

#include <TestSupport/LogCapture.h>

#include <gtest/gtest.h>

using namespace numerictest;

namespace {

using Fixture = RecordingFixture<IntegerTranslator>;

} // namespace

TEST(IntegerTranslator, ModifyRecordsAndTheirEffect)
{
    Fixture f(IntegerTranslator::createInitialState(3, 0, 10));
    f.translator->setUnnormalized(12);
    std::vector<SentState> sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stateType, 1016);
    EXPECT_EQ(sent[0].bytes, le32(0) + le32(0) + le32(10));
    EXPECT_EQ(f.translator->getUnnormalized(), 10);

    f.translator->storeState();
    f.translator->setFlashing(true);
    f.translator->setEditable(false);
    f.translator->restoreState();
    sent = f.sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].stateType, 1019);
    EXPECT_EQ(sent[0].bytes, le32(10));
    EXPECT_EQ(sent[1].stateType, 1021);
    EXPECT_EQ(sent[1].bytes, hex("01"));
    EXPECT_EQ(sent[2].stateType, 1022);
    EXPECT_EQ(sent[2].bytes, hex("00"));
    EXPECT_EQ(sent[3].stateType, 1020);
    EXPECT_TRUE(f.translator->flashing());
    EXPECT_FALSE(f.translator->editable());
    EXPECT_EQ(f.translator->lastChangeType(), 0);
    // Whole payload after these changes: head, value 10, default 3, stored 10, range 0..10.
    EXPECT_EQ(f.bytes(),
        hex("00000000"
            "00000000"
            "01000100")
            + QByteArray(12, '\0') + le32(10) + le32(3) + le32(10) + le32(0) + le32(10) + le32(0));

    // Unknown kinds (1017 included) and short modifies leave the value.
    const State current = f.property->state();
    EXPECT_TRUE(f.translator->modifyState(current, State(1017, 12)).sharesBytesWith(current));
    EXPECT_TRUE(f.translator->modifyState(current, State(1016, 8)).sharesBytesWith(current));
}

TEST(IntegerTranslator, SteppingWrapsOrStops)
{
    const struct
    {
        int value, minimum, maximum;
        bool increment;
        float diff, first, second;
        bool roundRobin;
        int expected;
    } cases[] = {
        { 9, 0, 10, true, 0.1f, 10, 0, false, 10 }, { 10, 0, 10, true, 0.1f, 10, 0, true, 0 },
        { 10, 0, 10, true, 0.1f, 10, 0, false, 10 }, { 0, 0, 10, false, 0.1f, 0, 10, true, 10 },
        { 0, 0, 10, false, 0.1f, 0, 10, false, 0 },
        { 5, 0, 10, true, 0.0001f, 10, 0, false, 6 }, // rounds to 0: still one step
        { 1, 1, 4, true, 1.0f / 127.0f, 127, 0, false, 2 }, { 2, 0, 100, true, 0.25f, 100, 0, false, 27 },
        { 0, 1, 0, true, 0.1f, 10, 0, true, 2 }, // max - min + 1 == 0: the wrap is skipped
    };
    for (const auto& c : cases) {
        Fixture f(IntegerTranslator::createInitialState(c.value, c.minimum, c.maximum));
        if (c.increment) {
            f.translator->incValue(c.diff, c.first, c.second, c.roundRobin, false, 0.0);
        } else {
            f.translator->decValue(c.diff, c.first, c.second, c.roundRobin, false, 0.0);
        }
        EXPECT_EQ(f.translator->getUnnormalized(), c.expected) << c.value << " " << c.diff;
        EXPECT_EQ(f.translator->lastChangeType(), c.increment ? 1 : 2);
    }

    Fixture f(IntegerTranslator::createInitialState(5, 0, 10));
    f.translator->inc(3);
    EXPECT_EQ(f.translator->getUnnormalized(), 8);
    f.translator->inc(30);
    EXPECT_EQ(f.translator->getUnnormalized(), 10);
    f.translator->dec(40);
    EXPECT_EQ(f.translator->getUnnormalized(), 0);
}

TEST(IntegerTranslator, PositionsAndTheirWarning)
{
    const struct
    {
        int minimum, maximum;
        float position;
        int expected;
    } cases[] = { { -10, 10, 0.5f, 0 }, { -10, 10, 0.76f, 5 }, { -10, 10, 1.2f, 10 }, { 0, 3, 0.5f, 2 } };
    for (const auto& c : cases) {
        Fixture f(IntegerTranslator::createInitialState(0, c.minimum, c.maximum));
        testsupport::LogCapture log;
        f.translator->setValue(c.position, 2, 4);
        EXPECT_EQ(f.translator->getUnnormalized(), c.expected) << c.position;
        EXPECT_EQ(log.contains(QtWarningMsg, "Invalid value send to:"), c.position > 1.0f);
        EXPECT_EQ(f.property->state().readInt32(4), 2);
    }

    Fixture f(IntegerTranslator::createInitialState(0, -5, 5));
    EXPECT_FLOAT_EQ(f.translator->value(), 0.5f);
    Fixture flat(IntegerTranslator::createInitialState(0, 0, 0));
    EXPECT_FLOAT_EQ(flat.translator->value(), 0.0f);
}

TEST(IntegerTranslator, RangeChangesSendTheLimitedValueFirst)
{
    Fixture f(IntegerTranslator::createInitialState(3, 0, 10));
    f.translator->setRange(5, 8);
    std::vector<SentState> sent = f.sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].stateType, 1016);
    EXPECT_EQ(sent[0].bytes, le32(0) + le32(0) + le32(5));
    EXPECT_EQ(sent[1].stateType, 1018);
    EXPECT_EQ(sent[1].bytes, le32(5) + le32(8));

    f.translator->setMaximum(20);
    sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stateType, 1018);
    EXPECT_EQ(f.translator->minimum(), 5);
    EXPECT_EQ(f.translator->maximum(), 20);
}

TEST(IntegerTranslator, DefaultIsBroughtIntoTheRange)
{
    Fixture f(IntegerTranslator::createInitialState(15, 0, 10));
    EXPECT_EQ(f.translator->getUnnormalized(), 10);
    EXPECT_FLOAT_EQ(f.translator->defaultValue(), 15.0f);
    f.translator->setUnnormalized(2);
    f.translator->setValueToDefault();
    const std::vector<SentState> sent = f.sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].bytes, le32(3) + le32(0) + le32(10));
    EXPECT_EQ(f.translator->lastChangeType(), 3);
}

TEST(IntegerTranslator, TextsJsonAndForeignStates)
{
    Fixture f(IntegerTranslator::createInitialState(0, -5, 20));
    f.translator->setString(QStringLiteral("12"));
    EXPECT_EQ(f.translator->string(), QStringLiteral("12"));
    f.translator->setString(QStringLiteral("12.5"));
    f.translator->setString(QStringLiteral("abc"));
    EXPECT_EQ(f.translator->getUnnormalized(), 12);

    QJsonObject json;
    f.translator->toJson(json, f.property->state());
    EXPECT_EQ(json.value("value").toInt(), 12);
    EXPECT_TRUE(json.value("value").isDouble());
    json.insert("value", 7.9);
    f.translator->fromJson(json);
    EXPECT_EQ(f.translator->getUnnormalized(), 7);
    json.insert("value", -2.5);
    f.translator->fromJson(json);
    EXPECT_EQ(f.translator->getUnnormalized(), -2);
    json.insert("value", 1e300);
    f.translator->fromJson(json);
    EXPECT_EQ(f.translator->getUnnormalized(), 20);

    EXPECT_EQ(f.translator->getType(), std::string("IntegerValue"));
    EXPECT_EQ(f.translator->getValueType(), QStringLiteral("IntegerValue"));
    EXPECT_EQ(f.translator->getValueFromState(State(StateTypes::Double, 8)), 0);
    EXPECT_EQ(IntUtils::unnormalize(0, 3, 0.5f), 2);
    EXPECT_EQ(IntUtils::unnormalize(-3, 0, 0.5f), -2); // -1.5, half away from zero
}

TEST(IntegerTranslator, OutOfRangeWarningAtMostOncePerSecondPerProperty)
{
    auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    const IntegerTranslator::Clock clock = [&]() { return now; };
    Fixture f(IntegerTranslator::createInitialState(0, 0, 10));
    Fixture other(IntegerTranslator::createInitialState(0, 0, 10), "/Test/Other");
    f.translator->setWarningClock(clock);
    other.translator->setWarningClock(clock);
    testsupport::LogCapture log;
    const auto warnings = [&]() { return log.count("Invalid value send to:"); };

    for (int i = 0; i < 1000; ++i) {
        f.translator->setValue(1.0000001f);
    }
    EXPECT_EQ(warnings(), 1);
    EXPECT_EQ(f.translator->getUnnormalized(), 10); // the value itself is still taken
    other.translator->setValue(-0.5f);
    EXPECT_EQ(warnings(), 2);

    now += std::chrono::milliseconds(999);
    f.translator->setValue(1.5f);
    EXPECT_EQ(warnings(), 2);
    now += std::chrono::milliseconds(1);
    f.translator->setValue(1.5f);
    f.translator->setValue(1.5f);
    EXPECT_EQ(warnings(), 3);
}
