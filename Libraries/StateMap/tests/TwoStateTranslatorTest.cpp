// The two-state record and its modifies go byte for byte into channel records; the golden bytes
// below are written from the record's field table.
#include "StateMap/TwoStateTranslator.h"
#include "StateMap/StateTypes.h"
#include "StateMap/TranslatorFactory.h"

#include "TextTranslatorTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace statemaptest;

namespace {

QByteArray field(const char* text, int width)
{
    QByteArray bytes(text);
    bytes.append(QByteArray(width - bytes.size(), '\0'));
    return bytes;
}

using TwoState = TranslatorFixture<TwoStateTranslator>;

} // namespace

TEST(TwoStateTranslator, InitialRecordGoldenBytes)
{
    const State state = TwoStateTranslator::createInitialState(true, false, "Off", "On", true);
    EXPECT_EQ(state.type(), 1);
    const QByteArray expected = hex("00000000"
                                    "00000000"
                                    "00"
                                    "01"
                                    "01"
                                    "00")
        + QByteArray(12, '\0')
        + hex("01"
              "00"
              "00"
              "01")
        + field("Off", 32) + field("On", 32) + field("Unassigned", 64) + le32(1);
    EXPECT_EQ(bytesOf(state), expected);

    // A 40-byte label keeps its first 31 bytes and its terminator.
    const QByteArray longLabel(40, 'x');
    const State cut = TwoStateTranslator::createInitialState(false, false, longLabel.constData(), "", false);
    EXPECT_EQ(bytesOf(cut).mid(28, 32), QByteArray(31, 'x') + QByteArray(1, '\0'));
    EXPECT_EQ(bytesOf(cut).mid(156, 4), le32(0));

    EXPECT_EQ(ActionHoldTranslator::createInitialState(false, false, "Idle", "Held", false).type(), 2);
    EXPECT_EQ(ActionTriggerTranslator::createInitialState().type(), 3);
    EXPECT_EQ(bytesOf(ActionTriggerTranslator::createInitialState()).mid(28, 64), QByteArray(64, '\0'));
}

TEST(TwoStateTranslator, FactoryCreatesTheFamily)
{
    auto factory = vyx::make<TranslatorFactory>();
    auto plain = factory->createTranslator({}, 1);
    auto hold = factory->createTranslator({}, 2);
    auto trigger = factory->createTranslator({}, 3);
    ASSERT_TRUE(plain && hold && trigger);
    EXPECT_STREQ(dynamic_cast<TwoStateTranslator*>(plain.get())->getType(), "TwoStateValue");
    EXPECT_STREQ(dynamic_cast<ActionHoldTranslator*>(hold.get())->getType(), "HoldAction");
    EXPECT_STREQ(dynamic_cast<ActionTriggerTranslator*>(trigger.get())->getType(), "Action");
    EXPECT_NE(dynamic_cast<ExternalControllerTranslator*>(trigger.get()), nullptr);
}

TEST(TwoStateTranslator, ValueChangesRecordTypesAndCountSwitchesOn)
{
    TwoState f(TwoStateTranslator::createInitialState(false, false, "No", "Yes", false));
    auto t = f.translator();
    ASSERT_TRUE(t);

    t->setValue(0.25f, 2, 9);
    EXPECT_TRUE(t->state());
    EXPECT_EQ(t->lastChangeType(), 9);
    EXPECT_EQ(f.state().readUInt32(4), 2u);
    EXPECT_EQ(t->stateTrueCount(), 1);

    t->setValue(0.0f, 300, 0);
    EXPECT_FALSE(t->state());
    EXPECT_EQ(f.state().readUInt32(4), 44u); // 300 keeps its low 8 bits
    t->setValue(-1.0f, 0, 0);
    EXPECT_TRUE(t->state());
    EXPECT_EQ(t->stateTrueCount(), 2);

    // Already on: still a change (types recorded) but no further count.
    t->toggle(true);
    EXPECT_EQ(t->stateTrueCount(), 2);
    EXPECT_EQ(t->lastChangeType(), 0);
    EXPECT_EQ(f.state().readUInt32(4), 0u);

    for (int i = 0; i < 3; ++i) {
        t->toggle(false);
        t->toggle(true);
    }
    EXPECT_EQ(t->stateTrueCount(), 5);
    EXPECT_EQ(t->string(), QStringLiteral("Yes"));
    EXPECT_EQ(t->value(), 1.0f);
}

TEST(TwoStateTranslator, IncDecFollowTheTogglesFlag)
{
    {
        TwoState f(TwoStateTranslator::createInitialState(true, false, "Off", "On", false));
        auto t = f.translator();
        t->incValue(1, 1, 0, true, false, 0);
        EXPECT_TRUE(t->state());
        EXPECT_EQ(t->lastChangeType(), 1);
        t->decValue(1, 0);
        EXPECT_FALSE(t->state());
        t->decValue(1, 0);
        EXPECT_FALSE(t->state());
        EXPECT_EQ(t->lastChangeType(), 2);
    }
    {
        TwoState f(TwoStateTranslator::createInitialState(false, false, "Off", "On", true));
        auto t = f.translator();
        t->incValue(1, 1);
        EXPECT_TRUE(t->state());
        t->incValue(1, 1);
        EXPECT_FALSE(t->state());
        t->decValue(1, 0);
        EXPECT_TRUE(t->state());
    }
}

TEST(TwoStateTranslator, FlagsLabelsAndExpression)
{
    TwoState f(TwoStateTranslator::createInitialState(false, true, "Off", "On", false));
    auto t = f.translator();
    t->setFlashing(true);
    EXPECT_TRUE(t->flashing());
    EXPECT_EQ(t->lastChangeType(), 8);
    t->setEditable(false);
    EXPECT_FALSE(t->editable());
    EXPECT_EQ(t->lastChangeType(), 5);
    t->setShowSoft(true);
    EXPECT_EQ(f.state().readByte(11), 1);
    EXPECT_EQ(t->lastChangeType(), 6);

    t->setStringForState(QStringLiteral("Running"), true);
    t->toggle(true);
    EXPECT_EQ(t->string(), QStringLiteral("Running"));
    EXPECT_EQ(t->getQStringList(), QStringList({ "Off", "Running" }));
    EXPECT_EQ(t->numEntries(), 2);
    t->setStringForState(QString(), true);
    EXPECT_EQ(t->string(), QString());
    t->setStringForState(QString(40, QLatin1Char('y')), false);
    EXPECT_EQ(t->stringForState(false), QString(31, QLatin1Char('y')));

    EXPECT_EQ(t->learnedExpression(), QStringLiteral("Unassigned"));
    t->setLearnedExpression(QString(70, QLatin1Char('e')));
    EXPECT_EQ(t->learnedExpression(), QString(64, QLatin1Char('e')));
    EXPECT_EQ(t->lastChangeType(), 7);

    t->setValueToDefault();
    EXPECT_TRUE(t->state());
    EXPECT_EQ(t->lastChangeType(), 3);
    EXPECT_EQ(t->defaultValue(), 1.0f);

    // Store and restore are whole-record replaces that keep the count and the change type.
    t->storeState();
    t->toggle(false);
    const int count = t->stateTrueCount();
    t->restoreState();
    EXPECT_TRUE(t->state());
    EXPECT_EQ(t->stateTrueCount(), count);
    EXPECT_EQ(t->lastChangeType(), 0);

    t->resetNonValueRelated();
    const QByteArray reset = f.bytes();
    EXPECT_EQ(reset.left(12),
        hex("00000000"
            "00000000"
            "01"
            "00"
            "01"
            "00"));
    EXPECT_TRUE(t->state());
}

TEST(TwoStateTranslator, ModifyGoldenAndHostileInputs)
{
    TwoStateTranslator t { vyx::weakptr<Property>() };
    const State current = TwoStateTranslator::createInitialState(false, false, "Off", "On", false);

    char* m = nullptr;
    State value(1023, 6, &m);
    statebytes::putInt32(m, 0, 4);
    m[4] = 7;
    m[5] = 1;
    const State next = t.modifyState(current, value);
    EXPECT_FALSE(next.sharesBytesWith(current));
    EXPECT_EQ(bytesOf(next).left(8),
        hex("04000000"
            "07000000"));
    EXPECT_EQ(next.readByte(24), 1);
    EXPECT_EQ(next.readInt32(156), 1);
    EXPECT_EQ(bytesOf(current).mid(24, 1), hex("00")); // the input is never written

    // A label modify whose 32 text bytes hold no terminator keeps one all the same.
    char* l = nullptr;
    State label(1029, 33, &l);
    l[0] = 1;
    std::memset(l + 1, 'z', 32);
    const State labelled = t.modifyState(current, label);
    EXPECT_EQ(bytesOf(labelled).mid(60, 32), QByteArray(31, 'z') + QByteArray(1, '\0'));

    // Short modifies, short records and unknown codes change nothing.
    EXPECT_TRUE(t.modifyState(current, State(1023, 5)).sharesBytesWith(current));
    EXPECT_TRUE(t.modifyState(current, State(1028, 10)).sharesBytesWith(current));
    EXPECT_TRUE(t.modifyState(current, State(1046, 12)).sharesBytesWith(current));
    const State shortRecord(1, 30);
    EXPECT_TRUE(t.modifyState(shortRecord, value).sharesBytesWith(shortRecord));

    State pending(1023, 6);
    EXPECT_TRUE(t.merge(State(1023, 6), pending));
    State flash(1025, 1);
    EXPECT_FALSE(t.merge(State(1023, 6), flash));
}

TEST(TwoStateTranslator, CleanSerializedCopy)
{
    State state = TwoStateTranslator::createInitialState(true, true, "A", "B", false);
    QByteArray copy = bytesOf(state);
    statebytes::putInt32(copy.data(), 0, 1);
    statebytes::putInt32(copy.data(), 4, 3);
    copy[10] = 0;
    copy[11] = 1;
    statebytes::putInt32(copy.data(), 156, 7);
    TwoStateTranslator::cleanSerializedState(&state, copy.data());
    QByteArray expected = bytesOf(state);
    statebytes::putInt32(expected.data(), 156, 0);
    EXPECT_EQ(copy, expected);
}

TEST(TwoStateTranslator, JsonFormIsTheValue)
{
    TwoState f(TwoStateTranslator::createInitialState(false, false, "Off", "On", false));
    auto t = f.translator();
    QJsonObject json;
    t->toJson(json, TwoStateTranslator::createInitialState(true, false, "", "", false));
    EXPECT_EQ(json.value("state"), QJsonValue(true));

    QSignalSpy changes(t.get(), &TwoStateTranslator::valueChanged);
    t->fromJson(json);
    EXPECT_TRUE(t->state());
    t->fromJson(json); // already on: nothing is sent
    EXPECT_EQ(changes.count(), 1);
    t->fromJson(QJsonObject()); // no "state" switches off
    EXPECT_FALSE(t->state());
}

TEST(ActionTranslators, TriggerAndHold)
{
    TranslatorFixture<ActionTriggerTranslator> f(
        ActionTriggerTranslator::createInitialState(false, false, "Off", "On"));
    auto trigger = f.translator();
    ASSERT_TRUE(trigger);
    QSignalSpy changes(trigger.get(), &TwoStateTranslator::valueChanged);
    trigger->trigger();
    EXPECT_FALSE(trigger->state());
    EXPECT_EQ(trigger->stateTrueCount(), 1);
    EXPECT_EQ(changes.count(), 2);

    trigger->toggle(true);
    trigger->toggle(true);
    EXPECT_EQ(trigger->stateTrueCount(), 2);
    trigger->trigger();
    EXPECT_EQ(trigger->stateTrueCount(), 2);
    EXPECT_FALSE(trigger->state());

    EXPECT_EQ(ActionTriggerTranslator::stateFromState(f.state()), 0);
    EXPECT_EQ(ActionTriggerTranslator::stateFromState(TwoStateTranslator::createInitialState(true, 0, "", "", 0)), -1);
    EXPECT_EQ(ActionTriggerTranslator::stateFromState(State(3, 150)), -1);
    char* m = nullptr;
    State modify(1023, 6, &m);
    m[5] = 1;
    EXPECT_EQ(ActionTriggerTranslator::stateFromStateModify(modify), 1);
    EXPECT_EQ(ActionTriggerTranslator::stateFromStateModify(State(1025, 1)), -1);

    TranslatorFixture<ActionHoldTranslator> h(
        ActionHoldTranslator::createInitialState(false, false, "Idle", "Held", false), "/Test/Hold");
    auto hold = h.translator();
    ASSERT_TRUE(hold);
    for (int i = 0; i < 3; ++i) {
        hold->setValue(1.0f, 0, 0);
        hold->setValue(0.0f, 0, 0);
    }
    EXPECT_FALSE(hold->state());
    EXPECT_EQ(hold->stateTrueCount(), 3);
    EXPECT_EQ(static_cast<QObject*>(hold.get())->property("valueType").toString(), QStringLiteral("HoldAction"));
}
