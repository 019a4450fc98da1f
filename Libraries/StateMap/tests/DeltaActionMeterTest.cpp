// Relative actions and level meters.
#include "StateMap/DeltaActionTranslator.h"
#include "StateMap/MeterTranslator.h"
#include "StateMap/StateTypes.h"

#include "NumericTranslatorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace numerictest;

TEST(DeltaActionTranslator, EveryAmountReplacesTheValue)
{
    RecordingFixture<DeltaActionTranslator> f(DeltaActionTranslator::createInitialState());
    f.translator->incValue(0.25f, 0.9f, 0.0f, true, false, 12.5);
    std::vector<SentState> sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stateType, 1031);
    EXPECT_EQ(sent[0].bytes, leFloat(0.25f) + leFloat(0.9f) + leDouble(12.5));
    EXPECT_FLOAT_EQ(f.translator->value(), 0.25f);
    EXPECT_EQ(f.translator->lastChangeType(), 1);
    EXPECT_DOUBLE_EQ(f.translator->timestamp(), 12.5);

    f.translator->decValue(0.25f, 0.0f, 1.0f, true, false, 13.0);
    sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stateType, 1032);
    EXPECT_FLOAT_EQ(f.translator->value(), -0.25f);
    EXPECT_EQ(f.translator->lastChangeType(), 2);
    EXPECT_EQ(f.translator->string(), QStringLiteral("-0.25"));

    f.translator->incValue(0.0f, 1.0f, 0.0f, true, false, 0.0);
    EXPECT_EQ(f.translator->lastChangeType(), 2);
    f.translator->incValue(0.1f, 1.0f, 0.0f, true, false, 0.0);
    f.translator->incValue(0.1f, 1.0f, 0.0f, true, false, 0.0);
    EXPECT_FLOAT_EQ(f.translator->value(), 0.1f);

    f.translator->setValue(2500000.0f, 4, 0);
    EXPECT_FLOAT_EQ(f.translator->value(), 2500000.0f);
    EXPECT_EQ(f.translator->lastChangeType(), 0);
    EXPECT_EQ(f.translator->string(), QStringLiteral("2.5e+06"));
    f.translator->setValueToDefault();
    EXPECT_FLOAT_EQ(f.translator->value(), 0.0f);
    EXPECT_EQ(f.translator->lastChangeType(), 3);
    f.translator->setValue(1.0f, 0, 0);
    f.translator->restoreState();
    EXPECT_FLOAT_EQ(f.translator->value(), 0.0f);
    EXPECT_EQ(f.translator->lastChangeType(), 0);

    f.translator->setFlashing(true);
    f.translator->setEditable(false);
    f.translator->resetNonValueRelated();
    EXPECT_TRUE(f.translator->flashing());
    EXPECT_TRUE(f.translator->editable());
    EXPECT_EQ(f.translator->lastChangeType(), 6);

    QJsonObject json;
    f.translator->toJson(json, f.property->state());
    EXPECT_TRUE(json.isEmpty());
    f.sent();
    f.translator->fromJson(QJsonObject { { "value", 3.0 } });
    EXPECT_TRUE(f.sent().empty());

    const State current = f.property->state();
    EXPECT_TRUE(f.translator->modifyState(current, State(1037, 0)).sharesBytesWith(current));
    EXPECT_TRUE(f.translator->modifyState(current, State(1031, 8)).sharesBytesWith(current));
    EXPECT_EQ(f.translator->getType(), std::string("ContinuousValue"));
}

TEST(MeterTranslator, OnlyLevelsThatMovedArePublished)
{
    RecordingFixture<MeterTranslator> f(MeterTranslator::createInitialState());
    const auto linear = [](double decibels) { return static_cast<float>(std::pow(10.0, decibels / 20.0)); };

    f.translator->setValue(0.5f, 0, 0);
    std::vector<SentState> sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stateType, 1039);
    const float half = 20.0f * std::log10(0.5f);
    EXPECT_EQ(sent[0].bytes, leFloat(half) + leFloat(half) + leFloat(half));
    EXPECT_NEAR(f.translator->value(), -6.0206f, 1e-4f);
    EXPECT_NEAR(f.translator->leftUnnormalized(), -6.0206f, 1e-4f);

    // Stored -6 dB: -6.00003 dB is within 1e-5 and not sent, -6.0001 dB is.
    char* d = nullptr;
    State levels(1039, 12, &d);
    statebytes::putFloat(d, 0, -6.0f);
    statebytes::putFloat(d, 4, -6.0f);
    statebytes::putFloat(d, 8, -6.0f);
    f.property->modify(levels, false);
    f.sent();
    f.translator->setValue(linear(-6.00003), linear(-6.0), linear(-6.0), 0, 0);
    EXPECT_TRUE(f.sent().empty());
    f.translator->setValue(linear(-6.0), linear(-6.0), linear(-6.0001), 0, 0);
    EXPECT_EQ(f.sent().size(), 1u);

    // Silence is published once, then stays quiet while it lasts.
    f.translator->setValue(0.0f, 0, 0);
    EXPECT_EQ(f.sent().size(), 1u);
    EXPECT_TRUE(std::isinf(f.translator->value()));
    for (int i = 0; i < 3; ++i) {
        f.translator->setValue(0.0f, 0, 0);
    }
    EXPECT_TRUE(f.sent().empty());
    f.translator->setValue(1.0f, 0, 0);
    EXPECT_EQ(f.sent().size(), 1u);
    EXPECT_FLOAT_EQ(f.translator->value(), 0.0f);

    EXPECT_FALSE(MeterTranslator::levelChanged(0.0f, 0.0f));
    EXPECT_FALSE(MeterTranslator::levelChanged(
        -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()));
    EXPECT_TRUE(MeterTranslator::levelChanged(std::nanf(""), 1.0f));

    f.translator->setValue(0.25f, 0, 0);
    f.translator->setValueToDefault();
    EXPECT_FLOAT_EQ(f.translator->value(), 0.0f);
    EXPECT_FLOAT_EQ(f.translator->rightUnnormalized(), 0.0f);
    f.translator->setFlashing(true);
    EXPECT_TRUE(f.translator->flashing());
    f.sent();
    f.translator->incValue(0.5f, 1.0f, 0.0f, true, false, 0.0);
    f.translator->decValue(0.5f, 1.0f, 0.0f, true, false, 0.0);
    EXPECT_TRUE(f.sent().empty());
    EXPECT_TRUE(f.translator->editable());
    EXPECT_EQ(f.translator->getType(), std::string("Meter"));
}

TEST(MeterTranslator, JsonReadsBackWhatItWrote)
{
    RecordingFixture<MeterTranslator> f(MeterTranslator::createInitialState());
    char* d = nullptr;
    State levels(1039, 12, &d);
    statebytes::putFloat(d, 0, -6.0f);
    statebytes::putFloat(d, 4, -12.0f);
    statebytes::putFloat(d, 8, -std::numeric_limits<float>::infinity());
    f.property->modify(levels, false);

    QJsonObject json;
    f.translator->toJson(json, f.property->state());
    EXPECT_NEAR(json.value("value").toDouble(), -6.0 / 255.0, 1e-7);
    EXPECT_NEAR(json.value("leftValue").toDouble(), -12.0 / 255.0, 1e-7);
    EXPECT_FALSE(json.contains("rightValue"));

    RecordingFixture<MeterTranslator> restored(MeterTranslator::createInitialState());
    restored.translator->fromJson(json);
    EXPECT_NEAR(restored.translator->value(), -6.0f, 1e-4f);
    EXPECT_NEAR(restored.translator->leftUnnormalized(), -12.0f, 1e-4f);
    EXPECT_TRUE(std::isinf(restored.translator->rightUnnormalized()));
}

TEST(MeterTranslator, ChangeEmitsOnlyValueChanged)
{
    RecordingFixture<MeterTranslator> f(MeterTranslator::createInitialState());
    int values = 0;
    int states = 0;
    QObject::connect(f.translator.get(), &MeterTranslator::valueChanged, [&values] { ++values; });
    QObject::connect(f.translator.get(), &Translator::stateChanged, [&states] { ++states; });
    f.translator->setValue(0.5f, 0, 0);
    EXPECT_EQ(values, 1);
    EXPECT_EQ(states, 0);
}
