#include "StateMap/DoubleTranslator.h"
#include "StateMap/StatePreferences.h"
#include "StateMap/StatePreserver.h"
#include "StateMap/StringTranslator.h"

#include "StateMapTestSupport.h"

#include <gtest/gtest.h>

using namespace statemaptest;

namespace {

State text(const char* value)
{
    return StringTranslator::createInitialState(value, false);
}

} // namespace

TEST(StatePreserver, RestoresOnlyWhatChanged)
{
    vyx::refptr<RecordingPipe> pipe = vyx::make<RecordingPipe>();
    vyx::refptr<StateMap> map = makeMap(vyx::weakptr<PipeWriterInterface>(pipe));
    vyx::refptr<Property> a = map->registerProperty("/View/A", text("a"), true);
    vyx::refptr<Property> b = map->registerProperty("/View/B", DoubleTranslator::createInitialState(1.0), true);
    vyx::refptr<Property> bare = map->getProperty("/View/Bare");
    StatePreserver preserver({ a, b, bare });
    preserver.store();
    pipe->taken();

    preserver.restore();
    EXPECT_TRUE(pipe->taken().isEmpty()); // nothing changed, nothing sent

    b->translatorAs<DoubleTranslator>()->setValue(2.0);
    pipe->taken();
    preserver.restore();
    EXPECT_EQ(b->translatorAs<DoubleTranslator>()->value(), 1.0);
    EXPECT_EQ(a->translatorAs<StringTranslator>()->string(), "a");
    const QList<QByteArray> records = pipe->taken();
    ASSERT_EQ(records.size(), 1); // only B went through the replace path
    EXPECT_EQ(recordPath(records[0]), "/View/B");

    vyx::refptr<Property> never = map->registerProperty("/View/Never", text("n"), true);
    try {
        preserver.restoreState(never.get());
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "map::at");
    }
    preserver.restoreState(map->getProperty("/View/AlsoBare").get()); // no translator: skipped
}

TEST(StatePreferences, TypedReadsWithDefaults)
{
    vyx::refptr<StateMap> map = makeMap();
    auto constant = [&](const char* name, const char* value) {
        map->registerProperty(std::string("/Constants/") + name, text(value), true);
    };
    constant("Int", "42");
    constant("Float", "2.9");
    constant("Negative", "-2.9");
    constant("Word", "abc");
    constant("True", "TRUE");
    constant("One", "1");
    constant("Yes", "yes");
    constant("Error", "0.001");
    constant("Huge", "1e30");
    map->registerProperty("/Constants/NotText", DoubleTranslator::createInitialState(5.0), true);

    StatePreferences prefs(map, "/Constants/");
    EXPECT_EQ(prefs.intValue("Int", 7), 42);
    EXPECT_EQ(prefs.intValue("Float", 7), 2);
    EXPECT_EQ(prefs.intValue("Negative", 7), -2);
    EXPECT_EQ(prefs.intValue("Word", 7), 7);
    EXPECT_EQ(prefs.intValue("Huge", 7), 7);
    EXPECT_EQ(prefs.intValue("Missing", 7), 7);
    EXPECT_TRUE(map->propertyExists("/Constants/Missing")); // asking creates the property
    EXPECT_FLOAT_EQ(prefs.floatValue("Error", 1.0f), 0.001f);
    EXPECT_FLOAT_EQ(prefs.floatValue("Word", 1.5f), 1.5f);
    EXPECT_EQ(prefs.stringValue("Word", "d"), "abc");
    EXPECT_EQ(prefs.stringValue("Missing", "d"), "d");
    EXPECT_TRUE(prefs.stringValue("Missing", nullptr).isNull());
    EXPECT_TRUE(prefs.boolValue("True", false));
    EXPECT_FALSE(prefs.boolValue("One", true));
    EXPECT_FALSE(prefs.boolValue("Yes", true));
    EXPECT_TRUE(prefs.boolValue("Missing", true));
    EXPECT_EQ(prefs.intValue("NotText", 3), 3);
}

TEST(StringTranslator, TextAndFlags)
{
    vyx::refptr<StateMap> map = makeMap();
    vyx::refptr<RecordingObserver> observer = vyx::make<RecordingObserver>();
    vyx::refptr<Property> once = map->registerProperty("/Once", text("same"), true);
    vyx::refptr<Property> resend
        = map->registerProperty("/Resend", StringTranslator::createInitialState("same", true), true);
    once->addObserver(observer.get());
    resend->addObserver(observer.get());
    const int before = observer->stateCalls;
    once->translatorAs<StringTranslator>()->setString("same");
    EXPECT_EQ(observer->stateCalls, before);
    resend->translatorAs<StringTranslator>()->setString("same");
    EXPECT_EQ(observer->stateCalls, before + 1);

    // A new text keeps both flags; setEditable sends even an unchanged flag.
    resend->translatorAs<StringTranslator>()->setString("new");
    EXPECT_EQ(bytesOf(resend->state()), QByteArray("new") + hex("0101"));
    resend->translatorAs<StringTranslator>()->setEditable(true);
    EXPECT_EQ(observer->stateCalls, before + 3);
    resend->translatorAs<StringTranslator>()->setEditable(false);
    EXPECT_FALSE(resend->translatorAs<StringTranslator>()->editable());

    // Embedded zero byte: the text ends there for string(), not for the state readers.
    vyx::refptr<Property> zero
        = map->registerProperty("/Zero", StringTranslator::createInitialState("ab\0cd", 5, false), true);
    EXPECT_EQ(zero->translatorAs<StringTranslator>()->string(), "ab");
    EXPECT_EQ(StringTranslator::stringFromState(zero->state()).size(), 5);
    EXPECT_EQ(StringTranslator::stringFromProperty(map.get(), "/Once"), "same");
    EXPECT_EQ(StringTranslator::stringFromProperty(map.get(), "/Nothing"), "");

    struct Case
    {
        const char* text;
        int asInt;
        float asFloat;
        bool asBool;
    };
    const Case cases[] = { { "TRUE", 1, 0.0f, true }, { "12", 12, 12.0f, true }, { "12abc", 0, 0.0f, false },
        { "1.5f", 0, 1.5f, false }, { "0.5", 0, 0.5f, false }, { "yes", 0, 0.0f, false } };
    vyx::refptr<StringTranslator> t = once->translatorAs<StringTranslator>();
    for (const Case& c : cases) {
        t->setString(c.text);
        EXPECT_EQ(t->toInt(), c.asInt) << c.text;
        EXPECT_FLOAT_EQ(t->toFloat(), c.asFloat) << c.text;
        EXPECT_EQ(t->toBool(), c.asBool) << c.text;
    }

    // JSON: one key; a missing key clears the text.
    QJsonObject json;
    t->toJson(json, once->state());
    EXPECT_EQ(json, QJsonObject({ { "string", "yes" } }));
    t->fromJson(QJsonObject());
    EXPECT_EQ(t->string(), "");

    // A state of another type is read as empty and never written.
    vyx::refptr<Property> number = map->registerProperty("/Number", DoubleTranslator::createInitialState(1.0), true);
    EXPECT_EQ(StringTranslator::stringFromState(number->state()), "");
}
