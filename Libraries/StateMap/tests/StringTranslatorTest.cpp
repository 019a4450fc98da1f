// Texts, URLs and parameters: golden bytes of their layouts, the re-send rule and the JSON forms.
#include "StateMap/StringTranslator.h"
#include "StateMap/QhParamTranslator.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringListTranslator.h"
#include "StateMap/UrlTranslator.h"

#include "TextTranslatorTestSupport.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace statemaptest;

namespace {

using Text = TranslatorFixture<StringTranslator>;
using Url = TranslatorFixture<UrlTranslator>;
using Param = TranslatorFixture<QhParamTranslator>;

float floatAt(const State& state, int offset)
{
    return state.readFloat(offset);
}

} // namespace

TEST(StringTranslator, GoldenBytesAndResend)
{
    EXPECT_EQ(bytesOf(StringTranslator::createInitialState()), hex("0001"));
    EXPECT_EQ(bytesOf(StringTranslator::createInitialState("abc", true)), QByteArray("abc\x01\x01", 5));
    EXPECT_EQ(bytesOf(StringTranslator::createInitialState("abcdef", 2u, false)), QByteArray("ab\x00\x01", 4));

    Text quiet(StringTranslator::createInitialState("same", false));
    QSignalSpy quietSpy(quiet.translator().get(), &StringTranslator::stringChanged);
    quiet.translator()->setString(QStringLiteral("same"));
    EXPECT_EQ(quietSpy.count(), 0);

    Text loud(StringTranslator::createInitialState("same", true), "/Loud");
    QSignalSpy loudSpy(loud.translator().get(), &StringTranslator::stringChanged);
    loud.translator()->setString(QStringLiteral("same"));
    EXPECT_EQ(loudSpy.count(), 1);

    // A new text keeps both flags; setEditable sends even when unchanged.
    loud.translator()->setEditable(false);
    loud.translator()->setString(QStringLiteral("new"));
    EXPECT_EQ(loud.bytes(), QByteArray("new\x01\x00", 5));
    loud.translator()->setEditable(false);
    EXPECT_EQ(loudSpy.count(), 3 + 1);
}

TEST(StringTranslator, EmbeddedZeroAndJson)
{
    Text f(StringTranslator::createInitialState(std::string("ab\0cd", 5), false));
    auto t = f.translator();
    EXPECT_EQ(t->string(), QStringLiteral("ab"));
    EXPECT_EQ(StringTranslator::stringFromState(f.state()), QString::fromUtf8("ab\0cd", 5));
    EXPECT_EQ(StringTranslator::stringFromProperty(f.map.get(), "/Test/Value"), QString::fromUtf8("ab\0cd", 5));
    EXPECT_EQ(StringTranslator::stringFromProperty(f.map.get(), "/Nowhere"), QString());
    QJsonObject json;
    t->toJson(json, f.state());
    EXPECT_EQ(json.value("string").toString(), QString::fromUtf8("ab\0cd", 5));

    t->fromJson(QJsonObject { { "string", "restored" } });
    EXPECT_EQ(t->string(), QStringLiteral("restored"));
    t->fromJson(QJsonObject());
    EXPECT_EQ(t->string(), QString());
    EXPECT_EQ(f.bytes(), hex("0001"));

    QJsonObject other;
    t->toJson(other, StateTypes::doubleValue(1.0));
    EXPECT_EQ(other.value("string").toString(), QString());
}

TEST(StringTranslator, Conversions)
{
    struct Case
    {
        const char* text;
        int asInt;
        float asFloat;
        bool asBool;
    };
    const Case cases[] = { { "TRUE", 1, 0.0f, true }, { "12", 12, 12.0f, true }, { "12abc", 0, 0.0f, false },
        { "1.5f", 0, 1.5f, false }, { "0.5", 0, 0.5f, false }, { "2", 2, 2.0f, true }, { "yes", 0, 0.0f, false } };
    for (const Case& c : cases) {
        Text f(StringTranslator::createInitialState(c.text, false));
        EXPECT_EQ(f.translator()->toInt(), c.asInt) << c.text;
        EXPECT_FLOAT_EQ(f.translator()->toFloat(), c.asFloat) << c.text;
        EXPECT_EQ(f.translator()->toBool(), c.asBool) << c.text;
    }
    QTemporaryDir dir;
    Text path(StringTranslator::createInitialState((dir.path() + "/./").toStdString(), false));
    EXPECT_TRUE(path.translator()->pathExists());
    EXPECT_TRUE(path.translator()->fileExists());
    EXPECT_EQ(path.translator()->getTranslatedString(), QStringLiteral("StateTranslator"));
}

TEST(StringTranslator, ShortStatesAreReadAndRewrittenSafely)
{
    Text f(StringTranslator::createInitialState());
    f.property->set(State(StateTypes::String, 1), true);
    auto t = f.translator();
    EXPECT_EQ(t->string(), QString());
    t->setEditable(false);
    EXPECT_EQ(f.bytes(), hex("0000"));
    t->setString(QStringLiteral("x"));
    EXPECT_EQ(f.bytes(), QByteArray("x\x00\x00", 3));
}

TEST(UrlTranslator, GoldenBytesRoundTripAndResend)
{
    EXPECT_EQ(bytesOf(UrlTranslator::createInitialState(QUrl(), false)), hex("0001"));
    const QUrl web(QStringLiteral("https://example.org/a b?x=1"));
    EXPECT_EQ(bytesOf(UrlTranslator::createInitialState(web, true)), web.toString().toUtf8() + hex("0101"));

    Url f(UrlTranslator::createInitialState(QUrl(), false));
    auto t = f.translator();
    ASSERT_TRUE(t);
    t->setUrl(web);
    EXPECT_EQ(t->url(), web);
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/Track 1.flac"));
    t->setUrl(file);
    EXPECT_TRUE(t->isLocalFile());
    EXPECT_EQ(t->url(), file);
    EXPECT_EQ(t->string(), file.toString());

    QSignalSpy spy(t.get(), &UrlTranslator::urlChanged);
    t->setUrl(file); // re-send off
    EXPECT_EQ(spy.count(), 0);
    Url loud(UrlTranslator::createInitialState(file, true), "/Loud");
    QSignalSpy loudSpy(loud.translator().get(), &UrlTranslator::urlChanged);
    loud.translator()->setUrl(file);
    EXPECT_EQ(loudSpy.count(), 1);

    QJsonObject json;
    t->toJson(json, f.state());
    EXPECT_EQ(json.value("url").toString(), file.toString());
    t->fromJson(QJsonObject());
    EXPECT_TRUE(t->url().isEmpty());
    t->fromJson(json);
    EXPECT_EQ(t->url(), file);

    t->setEditable(false);
    EXPECT_FALSE(t->editable());
    EXPECT_EQ(f.bytes().right(2), hex("0000"));
}

TEST(QhParamTranslator, GoldenBytesAndQuantisedValues)
{
    const State initial = QhParamTranslator::createInitialState(0.25f);
    EXPECT_EQ(bytesOf(initial),
        hex("0000803e"
            "0000803e"
            "00000000"
            "00000000"
            "00000000"));
    const State labelled = QhParamTranslator::createInitialState(0.5f, 0.0f, "Gain", 4);
    EXPECT_EQ(bytesOf(labelled),
        hex("0000003f"
            "00000000"
            "04000000"
            "04000000")
            + QByteArray("Gain\0\0\0\0", 8));

    struct Case
    {
        int steps;
        float input;
        float stored;
    };
    const Case cases[] = { { 4, 0.3f, 0.25f }, { 4, 0.4f, 0.5f }, { 0, 0.3f, 0.3f }, { 0, 0.4f, 0.4f },
        { 0, 2.0f, 1.0f }, { 0, -1.0f, 0.0f } };
    for (const Case& c : cases) {
        Param f(QhParamTranslator::createInitialState(0.6f, 0.0f, "", c.steps));
        f.translator()->setValue(c.input);
        EXPECT_FLOAT_EQ(floatAt(f.state(), 0), c.stored) << c.steps << " " << c.input;
    }

    Param f(QhParamTranslator::createInitialState(0.3f, 0.1f, "Gain", 0));
    auto t = f.translator();
    QSignalSpy spy(t.get(), &QhParamTranslator::valueChanged);
    t->setValue(0.3f);
    EXPECT_EQ(spy.count(), 0);
    t->setSteps(4);
    EXPECT_FLOAT_EQ(t->value(), 0.3f);
    EXPECT_EQ(t->steps(), 4);
    t->setDefaultValue(2.0f);
    EXPECT_FLOAT_EQ(t->defaultValue(), 2.0f);
    t->setString(QStringLiteral("Gain"));
    EXPECT_EQ(spy.count(), 2);
    t->setString(QStringLiteral("Lautstärke"));
    EXPECT_EQ(t->string(), QStringLiteral("Lautstärke"));
    EXPECT_EQ(f.state().size(), 20 + QStringLiteral("Lautstärke").toUtf8().size());

    QJsonObject json;
    t->toJson(json, State());
    EXPECT_DOUBLE_EQ(json.value("value").toDouble(), static_cast<double>(0.3f));
    t->fromJson(QJsonObject());
    EXPECT_EQ(t->value(), 0.0f);
}

TEST(QhParamTranslator, OnlyACompleteRecordReplacesTheValue)
{
    Param f(QhParamTranslator::createInitialState(0.5f, 0.5f, "Mix", 0));
    const State before = f.state();
    // A list's index modify must not become the parameter's value.
    f.map->sendStateModify(f.property.get(), State(1046, 12));
    EXPECT_EQ(f.state().type(), 21);
    EXPECT_TRUE(f.state().equals(before));
    ASSERT_TRUE(f.translator());

    // A record whose text length runs past its end is refused too.
    QByteArray bytes = bytesOf(before);
    statebytes::putInt32(bytes.data(), 12, 500);
    char* d = nullptr;
    State lying(21, bytes.size(), &d);
    std::memcpy(d, bytes.constData(), static_cast<size_t>(bytes.size()));
    f.map->sendStateModify(f.property.get(), lying);
    EXPECT_TRUE(f.state().equals(before));

    // A whole record sent as a modify replaces it.
    f.map->sendStateModify(f.property.get(), QhParamTranslator::createInitialState(0.75f));
    EXPECT_FLOAT_EQ(f.translator()->value(), 0.75f);
    EXPECT_EQ(f.translator()->string(), QString());
}
