// Clock times and musical time codes: record bytes and the text forms the screens show.
#include "StateMap/TimeTranslator.h"
#include "StateMap/StateTypes.h"
#include "StateMap/TimeCodeTranslator.h"

#include "TextTranslatorTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace statemaptest;

namespace {

using Time = TranslatorFixture<TimeTranslator>;

} // namespace

TEST(TimeTranslator, FreshRecordIsBlank)
{
    EXPECT_EQ(bytesOf(TimeTranslator::createInitialState(true)), QByteArray(20, '\0'));
    Time f(TimeTranslator::createInitialState());
    auto t = f.translator();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->getText(), QString());
    EXPECT_EQ(t->getShortText(), QString());
    EXPECT_EQ(t->getShortTextOptionalHour(), QString());
    EXPECT_EQ(t->getShortTextOptionalHourNormalized(), QString());
    EXPECT_EQ(t->getHours(), QStringLiteral("00"));
    EXPECT_EQ(t->seconds(), 0.0f);
    EXPECT_EQ(t->hundredth(), 0.0f);
    EXPECT_NE(qobject_cast<ExternalTimeControllerTranslator*>(t.get()), nullptr);
}

TEST(TimeTranslator, TextForms)
{
    struct Case
    {
        int h, m, s, c;
        const char* full;
        const char* shortText;
        const char* optionalHour;
        const char* normalized;
        const char* minutes;
        const char* hundredths;
        float seconds;
        float hundredth;
    };
    const Case cases[] = {
        { 1, 2, 3, 4, "01:02:03:04", "01:02:03", "01:02:03", "01:02:03", "02", "04", 3723.0f, 372304.0f },
        { 0, 0, 125, 50, "00:00:125:50", "00:00:125", "00:125", "02:05", "00", "50", 125.0f, 12550.0f },
        { 0, 0, 59, 150, "00:00:59:150", "00:00:59", "00:59", "01:00", "00", "150", 59.0f, 6050.0f },
        { 0, -1, 30, 0, "-00:01:30:00", "-00:01:30", "-01:30", "-01:30", "-1", "00", -30.0f, -3000.0f },
    };
    Time f(TimeTranslator::createInitialState());
    auto t = f.translator();
    for (const Case& c : cases) {
        t->setTime(c.h, c.m, c.s, c.c);
        EXPECT_EQ(t->getText(), QString::fromLatin1(c.full));
        EXPECT_EQ(t->getShortText(), QString::fromLatin1(c.shortText));
        EXPECT_EQ(t->getShortTextOptionalHour(), QString::fromLatin1(c.optionalHour));
        EXPECT_EQ(t->getShortTextOptionalHourNormalized(), QString::fromLatin1(c.normalized));
        EXPECT_EQ(t->getMinutes(), QString::fromLatin1(c.minutes));
        EXPECT_EQ(t->getMilliseconds(), QString::fromLatin1(c.hundredths));
        EXPECT_FLOAT_EQ(t->seconds(), c.seconds);
        EXPECT_FLOAT_EQ(t->hundredth(), c.hundredth);
    }
    int h = 0, m = 0, s = 0, c = 0;
    t->getTime(&h, &m, &s, &c);
    EXPECT_EQ(h * 1000 + m * 100 + s, -100 + 30);
    EXPECT_EQ(bytesOf(f.state()), le32(0) + le32(-1) + le32(30) + le32(0) + hex("00010000"));
}

TEST(TimeTranslator, EnabledFlashingAndJson)
{
    Time f(TimeTranslator::createInitialState());
    auto t = f.translator();
    t->setTime(1, 2, 3, 4);
    t->setEnabled(false);
    EXPECT_EQ(t->getText(), QString());
    EXPECT_EQ(t->getHours(), QStringLiteral("01"));
    QJsonObject json;
    t->toJson(json, State());
    EXPECT_EQ(json.value("time").toString(), QString());
    t->setTime(1, 2, 3, 4);
    EXPECT_EQ(t->getText(), QStringLiteral("01:02:03:04"));

    QSignalSpy times(t.get(), &TimeTranslator::timeChanged);
    t->setFlashing(true);
    EXPECT_TRUE(t->flashing());
    EXPECT_EQ(times.count(), 1);
    EXPECT_EQ(f.bytes().mid(16, 2), hex("0101"));

    const State before = f.state();
    t->setText(QStringLiteral("99:99"));
    t->fromJson(QJsonObject { { "time", "00:00:01:00" } });
    t->toJson(json, State());
    EXPECT_EQ(json.value("time").toString(), QStringLiteral("01:02:03:04"));
    EXPECT_TRUE(f.state().sharesBytesWith(before));

    // Short records and short modifies are left alone.
    TimeTranslator raw { vyx::weakptr<Property>() };
    const State shortRecord(12, 10);
    EXPECT_TRUE(raw.modifyState(shortRecord, State(1041, 16)).sharesBytesWith(shortRecord));
    EXPECT_TRUE(raw.modifyState(before, State(1041, 15)).sharesBytesWith(before));
}

TEST(TimeCodeTranslator, PositionsAndLengths)
{
    TranslatorFixture<TimeCodeTranslator> position(TimeCodeTranslator::createInitialState(0, 0u, 0u));
    TranslatorFixture<TimeCodeLengthTranslator> length(TimeCodeLengthTranslator::createInitialState(0, 0u, 0u), "/Len");
    ASSERT_TRUE(position.translator() && length.translator());
    EXPECT_EQ(position.translator()->getText(), QStringLiteral("1| 1| 000"));
    EXPECT_EQ(length.translator()->getText(), QStringLiteral("0| 0| 000"));
    QJsonObject json;
    position.translator()->toJson(json, State());
    EXPECT_EQ(json.value("time").toString(), QStringLiteral("1| 1| 000"));

    const State carried = TimeCodeTranslator::createInitialState(0, 5u, 2000u);
    EXPECT_EQ(bytesOf(carried), le32(1) + le32(3) + le32(80));
    EXPECT_EQ(TimeCodeLengthTranslator::createInitialState(0, 5u, 2000u).type(), 19);
    position.property->replace(carried, true);
    auto t = position.translator();
    EXPECT_EQ(t->getText(), QStringLiteral("2| 4| 080"));
    EXPECT_EQ(t->getBarText(), QStringLiteral("2"));
    EXPECT_EQ(t->getBeatText(), QStringLiteral("4"));
    EXPECT_EQ(t->getTickText(), QStringLiteral("080"));

    t->setTime(TimeCode { 0, 7, 1000 });
    EXPECT_EQ(bytesOf(position.state()), le32(0) + le32(7) + le32(1000));
    EXPECT_EQ(t->getText(), QStringLiteral("1| 8| 1000"));
    EXPECT_EQ(position.state().type(), 18);

    // Modifies and JSON leave the value alone.
    const State before = position.state();
    position.map->sendStateModify(position.property.get(), State(1041, 16));
    t->fromJson(QJsonObject { { "time", "9| 9| 999" } });
    EXPECT_TRUE(position.state().equals(before));

    length.translator()->setTime(TimeCode { 2, 1, -5 });
    EXPECT_EQ(length.state().type(), 19);
    EXPECT_EQ(length.translator()->getText(), QStringLiteral("2| 1| 0-5"));
}
