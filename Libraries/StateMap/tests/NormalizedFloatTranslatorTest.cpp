// Continuous values: the modify records on the wire, the value and take-over rule, relative
// changes, ranges and grids, JSON, and the type-11 two-segment variant.
#include "StateMap/NormalizedFloatTranslator.h"
#include "StateMap/BiLinearTranslator.h"
#include "StateMap/StateDeSerializer.h"
#include "StateMap/StateNode.h"
#include "StateMap/StateSerializer.h"
#include "StateMap/StateTypes.h"

#include "NumericTranslatorTestSupport.h"

#include <TestSupport/LogCapture.h>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace numerictest;

namespace {

constexpr int kLastChange = 0;
constexpr int kLastTakeOver = 4;
constexpr int kLocked = 10;
constexpr int kShowSoft = 11;
constexpr int kValue = 24;
constexpr int kSoft = 32;

using Fixture = RecordingFixture<NormalizedFloatTranslator>;

State linear(float value, float minimum = 0.0f, float maximum = 1.0f, float grid = 0.0f)
{
    return NormalizedFloatTranslator::createInitialState(value, 0.0f, minimum, maximum, grid, "%.2f", 0);
}

float valueOf(Fixture& f)
{
    return f.property->state().readFloat(kValue);
}

// Decibels to amplitude: position 0 is minus infinity decibels.
State decibels(float position)
{
    return NormalizedFloatTranslator::createInitialState(position, 1.0f, 0.0f, 1.0f, 0.0f, "%.1f dB", 2);
}

class Mixer : public StateNode
{
public:
    Mixer(const vyx::refptr<StateMap>& map, float gain)
        : StateNode(nullptr, "Mixer", map, false)
    {
        this->gain = registerProperty("Gain", decibels(gain), Persistent);
    }
    ~Mixer() override { cleanForDestruction(true); }
    void stateChanged(Property*) override { }
    float position() { return gain->state().readFloat(kValue); }

    vyx::refptr<Property> gain;
};

} // namespace

TEST(NormalizedFloatTranslator, ValueModifyRecordLayout)
{
    Fixture f(linear(0.0f));
    f.translator->setValue(0.25f, 7, 4);
    std::vector<SentState> sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stateType, 1001);
    // change type, take-over type, value, then the double timestamp at the unaligned offset 12.
    EXPECT_EQ(sent[0].bytes, le32(4) + le32(7) + leFloat(0.25f) + leDouble(0.0));

    f.translator->setFormat(QStringLiteral("%.1f dB"));
    sent = f.sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].stateType, 1013);
    EXPECT_EQ(sent[0].bytes, QByteArray("%.1f dB") + QByteArray(25, '\0'));
    EXPECT_EQ(f.translator->format(), QStringLiteral("%.1f dB"));

    // Writers that only carry a flag or nothing.
    const struct
    {
        std::function<void()> call;
        int type;
        QByteArray bytes;
    } cases[] = {
        { [&] { f.translator->setFlashing(true); }, 1005, hex("01") },
        { [&] { f.translator->setEditable(false); }, 1006, hex("00") },
        { [&] { f.translator->setShowSoft(true); }, 1007, hex("01") },
        { [&] { f.translator->setRange(-1.0f, 2.0f); }, 1008, leFloat(-1.0f) + leFloat(2.0f) },
        { [&] { f.translator->inc(0.5f); }, 1009, leFloat(0.5f) },
        { [&] { f.translator->resetSoftTakeOver(); }, 1010, QByteArray() },
        { [&] { f.translator->loseLock(); }, 1011, QByteArray() },
        { [&] { f.translator->resetNonValueRelated(); }, 1012, QByteArray() },
        { [&] { f.translator->setSoftValue(3.0f); }, 1014, leFloat(1.0f) },
        { [&] { f.translator->setGrid(0.5f); }, 1015, leFloat(0.5f) },
        { [&] { f.translator->setDefaultValue(-2.0f); }, 1002, leFloat(0.0f) },
        { [&] { f.translator->restoreState(); }, 1004, QByteArray() },
    };
    for (const auto& c : cases) {
        c.call();
        sent = f.sent();
        ASSERT_EQ(sent.size(), 1u) << c.type;
        EXPECT_EQ(sent[0].stateType, c.type);
        EXPECT_EQ(sent[0].bytes, c.bytes) << c.type;
    }
}

TEST(NormalizedFloatTranslator, SetValueLimitsAndSnapsToTheGrid)
{
    Fixture f(linear(0.0f));
    const struct
    {
        float in;
        float out;
    } cases[] = { { 1.5f, 1.0f }, { -0.2f, 0.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { 0.3f, 0.3f } };
    for (const auto& c : cases) {
        f.translator->setValue(c.in, 0, 0);
        EXPECT_FLOAT_EQ(valueOf(f), c.out) << c.in;
    }

    Fixture grid(linear(0.0f, 0.0f, 10.0f, 1.0f));
    grid.translator->setValue(0.47f, 0, 0); // 4.7 snaps to 5
    EXPECT_FLOAT_EQ(valueOf(grid), 0.5f);
    EXPECT_FLOAT_EQ(grid.translator->unnormalized(), 5.0f);
    // setUnnormalized snaps too, and a text in either decimal notation is a number.
    grid.translator->setUnnormalized(3.3f);
    EXPECT_FLOAT_EQ(grid.translator->unnormalized(), 3.0f);
    grid.translator->setString(QStringLiteral("7,6"));
    EXPECT_FLOAT_EQ(grid.translator->unnormalized(), 8.0f);
}

TEST(NormalizedFloatTranslator, SoftTakeOverWaitsForTheControlToCrossTheValue)
{
    Fixture f(linear(0.5f));
    const auto report = [&](float position, uint32_t takeOver) { f.translator->setValue(position, takeOver, 0); };
    const auto check = [&](float value, int locked, int showSoft, float soft, int takeOver) {
        const State s = f.property->state();
        EXPECT_FLOAT_EQ(s.readFloat(kValue), value);
        EXPECT_EQ(s.readByte(kLocked), locked);
        EXPECT_EQ(s.readByte(kShowSoft), showSoft);
        EXPECT_FLOAT_EQ(s.readFloat(kSoft), soft);
        EXPECT_EQ(s.readInt32(kLastTakeOver), takeOver);
    };

    // A knob far below the value does not make it jump.
    report(0.1f, 7);
    check(0.5f, 0, 1, 0.1f, 7);
    report(0.3f, 7);
    check(0.5f, 0, 1, 0.3f, 7);
    // It crosses 0.5: from now on it owns the value.
    report(0.6f, 7);
    check(0.6f, 1, 1, 0.6f, 7);
    report(0.65f, 7);
    check(0.65f, 1, 1, 0.65f, 7);

    // A software change unlocks; the knob's next report counts as a new control and is far away.
    f.translator->setValue(0.2f, 0, 0);
    check(0.2f, 0, 1, 0.65f, 0);
    report(0.6f, 7);
    check(0.2f, 0, 1, 0.6f, 7);
    // Coming down from above, it takes over once it reaches the value.
    report(0.2f, 7);
    check(0.2f, 1, 1, 0.2f, 7);

    // A control that starts within 0.05 of the value takes it at once, without the soft display.
    Fixture near(linear(0.5f));
    near.translator->setValue(0.53f, 9, 0);
    EXPECT_FLOAT_EQ(valueOf(near), 0.53f);
    EXPECT_EQ(near.property->state().readByte(kLocked), 1);
    EXPECT_EQ(near.property->state().readByte(kShowSoft), 0);

    // Take-over type 1 and the force bit always take the value.
    Fixture hard(linear(0.5f));
    hard.translator->setValue(0.9f, 1, 0);
    EXPECT_FLOAT_EQ(valueOf(hard), 0.9f);
    EXPECT_EQ(hard.property->state().readByte(kShowSoft), 1);
    hard.translator->setValue(0.1f, 5 | NormalizedFloatTranslator::kForceTakeOver, 0);
    EXPECT_FLOAT_EQ(valueOf(hard), 0.1f);
    EXPECT_EQ(hard.property->state().readInt32(kLastTakeOver), 5);
    // A negative take-over type only moves the soft value of a locked state.
    hard.translator->setValue(0.7f, static_cast<unsigned>(-3), 0);
    EXPECT_FLOAT_EQ(valueOf(hard), 0.1f);
    EXPECT_FLOAT_EQ(hard.property->state().readFloat(kSoft), 0.7f);
}

TEST(NormalizedFloatTranslator, RelativeChanges)
{
    Fixture f(linear(0.9f));
    f.translator->inc(0.2f);
    EXPECT_FLOAT_EQ(valueOf(f), 1.0f);
    EXPECT_EQ(f.translator->lastChangeType(), 1);
    f.translator->dec(0.0f);
    EXPECT_EQ(f.translator->lastChangeType(), 2);

    // Linear curve: the diff is a fraction of the range, snapped to the grid, limited by `limit`.
    Fixture g(linear(0.5f, 0.0f, 100.0f, 10.0f));
    g.translator->incValue(0.12f, 1.0f, 0.0f, true, false, 12.5);
    EXPECT_FLOAT_EQ(g.translator->unnormalized(), 60.0f);
    EXPECT_EQ(g.translator->lastChangeType(), 1);
    EXPECT_DOUBLE_EQ(g.translator->timestamp(), 12.5);
    g.translator->incValue(30.0f, 0.7f, 0.0f, true, true, 0.0);
    EXPECT_FLOAT_EQ(valueOf(g), 0.7f);
    g.translator->decValue(0.5f, 0.2f, 1.0f, true, false, 0.0);
    EXPECT_FLOAT_EQ(valueOf(g), 0.2f);
    EXPECT_EQ(g.translator->lastChangeType(), 2);

    // Other curves work on positions.
    Fixture db(NormalizedFloatTranslator::createInitialState(0.5f, 0.0f, 0.0f, 1.0f, 0.0f, "%.1f", 5));
    db.translator->incValue(0.25f, 0.6f, 0.0f, true, false, 3.0);
    EXPECT_FLOAT_EQ(valueOf(db), 0.6f);
    EXPECT_DOUBLE_EQ(db.translator->timestamp(), 0.0);
}

TEST(NormalizedFloatTranslator, RangeGridDefaultAndStore)
{
    Fixture f(linear(0.5f, 0.0f, 100.0f));
    f.translator->setRange(0.0f, 200.0f);
    EXPECT_FLOAT_EQ(valueOf(f), 0.25f);
    f.translator->setRange(60.0f, 100.0f);
    EXPECT_FLOAT_EQ(valueOf(f), 0.0f);
    f.translator->setMaximum(160.0f);
    EXPECT_FLOAT_EQ(f.translator->minimum(), 60.0f);
    EXPECT_FLOAT_EQ(f.translator->maximum(), 160.0f);

    Fixture g(linear(0.33f, 0.0f, 10.0f));
    g.translator->setGrid(0.0f);
    EXPECT_FLOAT_EQ(valueOf(g), 0.33f);
    g.translator->setGrid(0.5f); // 3.3 snaps to 3.5
    EXPECT_FLOAT_EQ(g.translator->unnormalized(), 3.5f);
    const float snapped = valueOf(g);
    g.translator->setGrid(0.5f);
    EXPECT_FLOAT_EQ(valueOf(g), snapped);

    // Value and grid together: the value is snapped to the new grid first, then the grid is sent.
    RecordingFixture<NormalizedFloatTranslator> both(linear(0.0f, 0.0f, 10.0f));
    both.translator->setValueAndGrid(0.34f, 2.0f, 0, 0);
    const std::vector<SentState> sent = both.sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].stateType, 1001);
    EXPECT_EQ(sent[0].bytes.mid(8, 4), leFloat(0.4f));
    EXPECT_EQ(sent[1].stateType, 1015);
    EXPECT_FLOAT_EQ(both.translator->unnormalized(), 4.0f);
    EXPECT_FLOAT_EQ(both.translator->grid(), 2.0f);

    g.translator->storeState();
    g.translator->setValue(0.9f, 0, 0);
    g.translator->restoreState();
    EXPECT_FLOAT_EQ(valueOf(g), snapped);

    // A default built outside 0..1 is never sent as a value.
    Fixture wild(NormalizedFloatTranslator::createInitialState(0.2f, 1.7f, 0.0f, 1.0f, 0.0f, "%.1f", 0));
    wild.translator->setValueToDefault();
    EXPECT_FLOAT_EQ(valueOf(wild), 1.0f);
    EXPECT_EQ(wild.translator->lastChangeType(), 3);
}

TEST(NormalizedFloatTranslator, MergeJsonAndMalformedModifies)
{
    Fixture f(linear(0.5f, 0.0f, 10.0f));
    const auto valueModify = [](int32_t change, uint32_t takeOver) {
        char* d = nullptr;
        State s(1001, 20, &d);
        statebytes::putInt32(d, 0, change);
        statebytes::putUInt32(d, 4, takeOver);
        return s;
    };
    State later = valueModify(0, 3);
    EXPECT_TRUE(f.translator->merge(valueModify(0, 3), later));
    EXPECT_FALSE(f.translator->merge(valueModify(0, 4), later));
    State other(1005, 1);
    EXPECT_FALSE(f.translator->merge(other, other));

    QJsonObject json;
    f.translator->toJson(json, f.property->state());
    EXPECT_DOUBLE_EQ(json.value("value").toDouble(), 5.0);
    f.sent();
    f.translator->fromJson(json);
    EXPECT_TRUE(f.sent().empty());
    json.insert("value", 8.0);
    f.translator->fromJson(json);
    EXPECT_FLOAT_EQ(f.translator->unnormalized(), 8.0f);
    f.translator->fromJson(QJsonObject());
    EXPECT_FLOAT_EQ(f.translator->unnormalized(), 0.0f);

    // Kinds of other translators, short payloads and foreign states leave the value untouched.
    const State current = f.property->state();
    EXPECT_TRUE(f.translator->modifyState(current, State(1016, 12)).sharesBytesWith(current));
    EXPECT_TRUE(f.translator->modifyState(current, State(1001, 8)).sharesBytesWith(current));
    EXPECT_TRUE(f.translator->modifyState(State(0, 40), valueModify(0, 0)).equals(State(0, 40)));
    // A format modify without a terminator still leaves a terminated field.
    char* d = nullptr;
    State format(1013, 32, &d);
    std::memset(d, 'f', 32);
    const State formatted = f.translator->modifyState(current, format);
    EXPECT_EQ(f.translator->format().size(), 4);
    EXPECT_EQ(bytesOf(formatted).mid(56, 32), QByteArray(31, 'f') + QByteArray(1, '\0'));

    // A format too long for the field is refused with the warning.
    testsupport::LogCapture log;
    f.translator->setFormat(QString(32, QLatin1Char('x')));
    EXPECT_TRUE(log.contains(QtWarningMsg, "Error: Format string to long ( "));
    EXPECT_EQ(f.translator->format(), QStringLiteral("%.2f"));
}

TEST(NormalizedFloatTranslator, ReadersAnswerNothingForAForeignState)
{
    Fixture f(linear(0.5f));
    const State foreign = BiLinearTranslator::createInitialState(0.5f, 0.5f, -8.0f, 0.0f, 8.0f, 0.0f, "%.1f");
    EXPECT_FALSE(f.translator->stateTypeAccepted(foreign));
    EXPECT_TRUE(f.translator->stateTypeAccepted(f.property->state()));
    EXPECT_EQ(f.translator->getType(), std::string("ContinuousValue"));
}

TEST(BiLinearTranslator, TwoSegmentsAroundTheMiddle)
{
    const struct
    {
        float minimum, middle, maximum, value, position;
    } cases[] = {
        { -8, 0, 8, -4, 0.25f }, { -8, 2, 8, 2, 0.5f }, { -8, 2, 8, 5, 0.75f }, { -8, 2, 8, -8, 0.0f },
        { -8, 2, 8, 20, 1.0f }, { -8, 9, 8, 4, 0.75f }, // middle outside the range: linear
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(BiLinearTranslator::normalizeBiLinear(c.value, c.minimum, c.middle, c.maximum), c.position)
            << c.value;
        if (c.value >= c.minimum && c.value <= c.maximum) {
            EXPECT_FLOAT_EQ(
                BiLinearTranslator::unnormalizeBiLinear(c.position, c.minimum, c.middle, c.maximum), c.value);
        }
    }

    RecordingFixture<BiLinearTranslator> f(
        BiLinearTranslator::createInitialState(0.5f, 0.5f, -8.0f, 2.0f, 8.0f, 0.0f, "%.1f"));
    ASSERT_TRUE(f.translator);
    EXPECT_FLOAT_EQ(f.translator->unnormalized(), 2.0f);
    f.translator->setUnnormalized(5.0f);
    EXPECT_FLOAT_EQ(f.translator->value(), 0.75f);
    EXPECT_EQ(f.translator->string(), QStringLiteral("5.0"));
    // Relative changes work on positions, without a timestamp.
    f.translator->incValue(0.1f, 1.0f, 0.0f, true, false, 9.0);
    EXPECT_FLOAT_EQ(f.translator->value(), 0.85f);
    EXPECT_DOUBLE_EQ(f.translator->timestamp(), 0.0);
    // The range change keeps the real value through the plain curve.
    f.translator->setRange(-8.0f, 16.0f);
    EXPECT_EQ(f.property->stateType(), StateTypes::BiLinear);
}

TEST(NormalizedFloatTranslator, DecibelSilenceSurvivesStateFiles)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("QuorinClientState.json");
    {
        vyx::refptr<StateMap> map = statemaptest::makeMap();
        auto mixer = vyx::make<Mixer>(map, 0.0f);
        ASSERT_TRUE(StateSerializer(map, nullptr).saveToFile(file, { "/Mixer/" }));
    }
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray text = saved.readAll();
    saved.close();
    EXPECT_FALSE(text.contains("null")) << text.toStdString();

    // Written by this build, and as files written before held silence.
    const QByteArray older = R"({"data": {"Mixer": {"childorder": ["Gain"],
        "children": {"Gain": {"type": 0, "value": null}}}}})";
    for (const QByteArray& bytes : { text, older }) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
        out.close();
        vyx::refptr<StateMap> map = statemaptest::makeMap();
        map->setStateDeSerializer(file);
        auto mixer = vyx::make<Mixer>(map, 1.0f);
        map->resetStateDeSerializer();
        EXPECT_EQ(mixer->position(), 0.0f) << bytes.toStdString();
        EXPECT_EQ(mixer->gain->translatorAs<NormalizedFloatTranslator>()->string(), QStringLiteral("-inf dB"));
    }

    // Already silent: reading silence again sends nothing.
    Fixture f(decibels(0.0f));
    QJsonObject json;
    f.translator->toJson(json, f.property->state());
    f.sent();
    f.translator->fromJson(json);
    EXPECT_TRUE(f.sent().empty());
}
