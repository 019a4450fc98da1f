// Double, colour, byte array, 64-bit array, buffer, ping and platter values.
#include "StateMap/BufferTranslator.h"
#include "StateMap/ByteArrayTranslator.h"
#include "StateMap/ColorTranslator.h"
#include "StateMap/DoubleTranslator.h"
#include "StateMap/Int64ArrayTranslator.h"
#include "StateMap/PingTranslator.h"
#include "StateMap/PlatterMidiTranslator.h"
#include "StateMap/StateTypes.h"

#include "NumericTranslatorTestSupport.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace numerictest;

TEST(ColorTranslator, TextFormsAndModifies)
{
    const QColor parsed = CUtils::stringToColor(QStringLiteral("#80FF0000"));
    EXPECT_EQ(parsed.alpha(), 128);
    EXPECT_EQ(parsed.red(), 255);
    EXPECT_EQ(parsed.green(), 0);
    EXPECT_EQ(parsed.blue(), 0);
    const QColor nine = CUtils::stringToColor(QStringLiteral("#80FF00001"));
    // Not the whole-text pattern: Qt reads nine digits as three per channel, opaque.
    EXPECT_EQ(nine.alpha(), 255);

    RecordingFixture<ColorTranslator> f(ColorTranslator::createInitialState(QStringLiteral("#80FF0000")));
    EXPECT_EQ(f.bytes(), hex("80ff0000"));
    EXPECT_EQ(f.translator->string(), QStringLiteral("#80ff0000"));
    f.translator->setString(QStringLiteral("#FF0000"));
    std::vector<SentState> sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stateType, 16);
    EXPECT_EQ(sent[0].bytes, hex("ffff0000"));
    EXPECT_EQ(f.translator->string(), QStringLiteral("#ffff0000"));
    EXPECT_EQ(f.translator->color(), QColor(255, 0, 0));
    f.translator->setString(QStringLiteral("no colour"));
    EXPECT_EQ(f.translator->string(), QStringLiteral("#ff000000"));
    f.sent();

    const State current = f.property->state();
    EXPECT_TRUE(f.translator->modifyState(current, State(17, 4)).sharesBytesWith(current));
    EXPECT_EQ(ColorTranslator::stringFromState(State(16, 2)), QStringLiteral("#00000000"));

    QJsonObject json;
    f.translator->toJson(json, current);
    EXPECT_EQ(json.value("color").toString(), QStringLiteral("#ff000000"));
    f.translator->fromJson(json);
    EXPECT_TRUE(f.sent().empty());
    f.translator->fromJson(QJsonObject { { "color", "#4000ff00" } });
    EXPECT_EQ(f.bytes(), hex("4000ff00"));
}

TEST(DoubleTranslator, ValueJsonAndWrongType)
{
    RecordingFixture<DoubleTranslator> f(DoubleTranslator::createInitialState(-2.75));
    EXPECT_EQ(f.bytes(), leDouble(-2.75));
    EXPECT_EQ(f.translator->unnormalized(), -2);
    f.translator->setUnnormalized(4);
    EXPECT_DOUBLE_EQ(f.translator->value(), 4.0);
    QJsonObject json;
    f.translator->toJson(json, f.property->state());
    EXPECT_DOUBLE_EQ(json.value("value").toDouble(), 4.0);
    f.changes();
    f.translator->fromJson(json);
    EXPECT_EQ(f.changes(), 0);
    f.translator->fromJson(QJsonObject { { "value", 4.5 } });
    EXPECT_EQ(f.changes(), 1);
    EXPECT_DOUBLE_EQ(DoubleTranslator::valueFromState(State(14, 0)), 0.0);
}

TEST(ByteArrayTranslator, BytesAndBase64)
{
    RecordingFixture<ByteArrayTranslator> f(ByteArrayTranslator::createInitialState());
    EXPECT_EQ(f.translator->getSize(), 0);
    f.translator->setByteArray(QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(f.bytes(), hex("010203"));
    EXPECT_EQ(f.translator->getSize(), 3);
    QJsonObject json;
    f.translator->toJson(json, f.property->state());
    EXPECT_EQ(json.value("state").toString(), QStringLiteral("AQID"));
    int changes = 0;
    QObject::connect(f.translator.get(), &ByteArrayTranslator::valueChanged, [&changes] { ++changes; });
    f.translator->fromJson(json); // same bytes: sent all the same
    EXPECT_EQ(changes, 1);
    f.translator->setByteArray(QByteArray());
    EXPECT_EQ(f.property->state().size(), 0);
    EXPECT_EQ(f.property->stateType(), 15);
}

TEST(Int64ArrayTranslator, ElementsAndJson)
{
    RecordingFixture<Int64ArrayTranslator> f(Int64ArrayTranslator::createInitialState());
    f.translator->setArray({ 1, -2, 3 });
    EXPECT_EQ(f.bytes(),
        hex("0100000000000000"
            "feffffffffffffff"
            "0300000000000000"));
    QJsonObject json;
    f.translator->toJson(json, f.property->state());
    EXPECT_EQ(json.value("data").toArray(), QJsonArray({ 1, -2, 3 }));
    QJsonObject empty;
    f.translator->toJson(empty, State(17, 0));
    EXPECT_EQ(empty.value("data").toArray(), QJsonArray());

    f.translator->fromJson(QJsonObject { { "data", QJsonArray({ 2.9, -2.9, "x" }) } });
    EXPECT_EQ(f.translator->getArray(), QVector<qint64>({ 2, -2, 0 }));
    EXPECT_EQ(f.translator->getArrayFromState(State(17, 20)).size(), 2);
}

TEST(BufferAndPing, LayoutsAndNoJsonForm)
{
    const char data[] = { 9, 8, 7 };
    RecordingFixture<BufferTranslator> b(BufferTranslator::createInitialState(42, data, 3));
    EXPECT_EQ(b.bytes(), le32(42) + hex("090807"));
    EXPECT_EQ(b.translator->subType(), 42);
    int length = -1;
    const State state = b.property->state();
    EXPECT_EQ(BufferTranslator::bufferFromState(state, length), state.data() + 4);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(BufferTranslator::bufferFromState(State(20, 2), length), nullptr);
    EXPECT_EQ(length, 0);
    QJsonObject json;
    b.translator->toJson(json, state);
    EXPECT_TRUE(json.isEmpty());
    EXPECT_EQ(b.translator->getType(), std::string("DiscreteValue"));

    RecordingFixture<PingTranslator> p(PingTranslator::createInitialState());
    p.translator->ping();
    std::vector<SentState> sent = p.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stateType, 1055);
    EXPECT_EQ(sent[0].bytes, le32(-1));
    EXPECT_EQ(p.translator->toTime(), 0);
    EXPECT_EQ(p.translator->fromTime(), 1);

    // A negative fromTime reads one lower through the translator; the property keeps its value.
    p.property->replace(State::clone(State(9, 8)), false);
    char* d = nullptr;
    State negative(9, 8, &d);
    statebytes::putInt32(d, 4, -3);
    p.property->replace(negative, false);
    EXPECT_EQ(p.translator->fromTime(), -4);
    statebytes::putInt32(d, 4, 7);
    State positive = State::clone(negative);
    p.property->replace(positive, false);
    EXPECT_EQ(p.translator->fromTime(), 7);
}

TEST(PlatterMidiTranslator, ValuesKeepTrailingBytes)
{
    char* d = nullptr;
    State longer(26, 28, &d);
    d[27] = 0x5a;
    RecordingFixture<PlatterMidiTranslator> f(longer);
    f.translator->setValue(1.5, 1000.0, -2.0);
    EXPECT_EQ(f.bytes(), leDouble(1.5) + leDouble(1000.0) + leDouble(-2.0) + hex("0000005a"));
    EXPECT_DOUBLE_EQ(f.translator->diff(), 1.5);
    EXPECT_DOUBLE_EQ(f.translator->timeStampMs(), 1000.0);
    EXPECT_DOUBLE_EQ(f.translator->motorTimeStampDiffMs(), -2.0);
    EXPECT_EQ(PlatterMidiTranslator::createInitialState().size(), 24);
}
