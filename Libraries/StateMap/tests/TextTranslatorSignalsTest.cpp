// The factory creates each text, list, switch and time class for its type code, and each class
// announces a state change with its own signals in a fixed order before `stateChanged`.
#include "StateMap/QhParamTranslator.h"
#include "StateMap/SelectableStringListTranslator.h"
#include "StateMap/StringListTranslator.h"
#include "StateMap/StringMapTranslator.h"
#include "StateMap/TimeCodeTranslator.h"
#include "StateMap/TimeTranslator.h"
#include "StateMap/TranslatorFactory.h"
#include "StateMap/TwoStateTranslator.h"
#include "StateMap/UrlTranslator.h"

#include "StateMap/StringTranslator.h"

#include "TextTranslatorTestSupport.h"

#include <TestSupport/ChildProcess.h>
#include <TestSupport/LogCapture.h>

#include <QLoggingCategory>

#include <QMetaMethod>

#include <gtest/gtest.h>

using namespace statemaptest;

namespace {

// Notes the name of every signal it receives, in order.
class SignalRecorder : public QObject
{
    Q_OBJECT
public:
    QStringList emitted;
public slots:
    void hit() { emitted.append(QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name())); }
};

QStringList signalsOf(Translator* translator, const std::function<void()>& change)
{
    SignalRecorder recorder;
    const QMetaObject* meta = translator->metaObject();
    const QMetaMethod slot = recorder.metaObject()->method(recorder.metaObject()->indexOfSlot("hit()"));
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal || method.parameterCount() != 0 || method.name() == "destroyed"
            || method.name() == "objectNameChanged") {
            continue;
        }
        QObject::connect(translator, method, &recorder, slot);
    }
    change();
    return recorder.emitted;
}

} // namespace

TEST(TextTranslators, FactoryCreatesEachClass)
{
    auto factory = vyx::make<TranslatorFactory>();
    const std::pair<int, const char*> table[]
        = { { 1, "TwoStateTranslator" }, { 2, "ActionHoldTranslator" }, { 3, "ActionTriggerTranslator" },
              { 4, "StringListTranslator" }, { 5, "SelectableStringListTranslator" }, { 8, "StringTranslator" },
              { 12, "TimeTranslator" }, { 18, "TimeCodeTranslator" }, { 19, "TimeCodeLengthTranslator" },
              { 21, "QhParamTranslator" }, { 25, "StringMapTranslator" }, { 27, "UrlTranslator" } };
    for (const auto& entry : table) {
        vyx::refptr<Translator> translator = factory->createTranslator({}, entry.first);
        ASSERT_TRUE(translator) << entry.first;
        EXPECT_STREQ(translator->metaObject()->className(), entry.second);
    }
    EXPECT_EQ(bytesOf(factory->createInitialState(4)),
        bytesOf(StringListTranslator::createInitialState(0, 0, QStringList(), 0, true)));
    EXPECT_EQ(bytesOf(factory->createInitialState(27)), hex("0001"));
    EXPECT_EQ(factory->createInitialState(5).type(), -1);
    EXPECT_EQ(factory->createInitialState(12).type(), -1);
}

TEST(TextTranslators, ChangeSignalsInOrder)
{
    {
        TranslatorFixture<TwoStateTranslator> f(TwoStateTranslator::createInitialState(false, false, "", "", false));
        EXPECT_EQ(signalsOf(f.translator().get(), [&] { f.translator()->toggle(true); }),
            QStringList({ "valueChanged", "toggled", "flashChanged", "editableChanged", "stateChanged" }));
    }
    {
        TranslatorFixture<SelectableStringListTranslator> f(
            SelectableStringListTranslator::createInitialState(0, 0, {}, { "A", "B" }, true));
        EXPECT_EQ(signalsOf(f.translator().get(), [&] { f.translator()->setCurrentIdx(1); }),
            QStringList({ "selectionChanged", "valueChanged", "toggled", "stringChanged", "flashChanged",
                "editableChanged", "stateChanged" }));
    }
    {
        TranslatorFixture<UrlTranslator> f(UrlTranslator::createInitialState(QUrl(), false));
        EXPECT_EQ(signalsOf(f.translator().get(), [&] { f.translator()->setUrl(QUrl("http://a/")); }),
            QStringList({ "urlChanged", "editableChanged", "stateChanged" }));
    }
    {
        TranslatorFixture<QhParamTranslator> f(QhParamTranslator::createInitialState(0.5f));
        EXPECT_EQ(signalsOf(f.translator().get(), [&] { f.translator()->setValue(0.25f); }),
            QStringList({ "valueChanged", "stringChanged", "editableChanged", "defaultValueChanged", "stepsChanged",
                "stateChanged" }));
    }
    {
        TranslatorFixture<TimeTranslator> f(TimeTranslator::createInitialState());
        EXPECT_EQ(signalsOf(f.translator().get(), [&] { f.translator()->setFlashing(true); }),
            QStringList({ "timeChanged", "flashingChanged", "stateChanged" }));
    }
    {
        TranslatorFixture<TimeCodeTranslator> f(TimeCodeTranslator::createInitialState(TimeCode {}));
        EXPECT_EQ(signalsOf(f.translator().get(),
                      [&] {
                          f.translator()->setTime(TimeCode { 1, 2, 3 });
                      }),
            QStringList({ "timeChanged", "stateChanged" }));
    }
}

TEST(TextTranslators, WrongTypeAnswersNeutralValuesWithItsMessage)
{
    QLoggingCategory::setFilterRules(QStringLiteral("vyx.statemap.translator.debug=true"));
    testsupport::LogCapture log;
    TranslatorFixture<StringListTranslator> f(StringTranslator::createInitialState("text", false));
    // The property holds a text now; translators of the list family built for it see a wrong type.
    StringListTranslator list(vyx::weakptr<Property>(f.property.get()));
    list.setState(f.state());
    EXPECT_EQ(list.currentIdx(), -1);
    EXPECT_EQ(list.value(), 0.0f);
    EXPECT_TRUE(list.editable());
    EXPECT_EQ(list.string(), QString());
    EXPECT_TRUE(log.contains(QStringLiteral("StringList: Wrong Type")));

    StringMapTranslator map(vyx::weakptr<Property>(f.property.get()));
    map.setState(f.state());
    EXPECT_EQ(map.maxEntries(), -1);
    EXPECT_EQ(map.key(0), QString());
    EXPECT_TRUE(log.contains(QStringLiteral("StringMap: Wrong Type")));

    UrlTranslator url(vyx::weakptr<Property>(f.property.get()));
    url.setState(f.state());
    EXPECT_TRUE(url.url().isEmpty());
    EXPECT_FALSE(url.editable());
    EXPECT_TRUE(log.contains(QStringLiteral("Url: Wrong Type")));

    TimeTranslator time(vyx::weakptr<Property>(f.property.get()));
    time.setState(f.state());
    int hours = 7;
    time.getTime(&hours, nullptr, nullptr, nullptr);
    EXPECT_EQ(hours, 7);
    EXPECT_EQ(time.getText(), QString());
    EXPECT_EQ(time.seconds(), 0.0f);
    EXPECT_TRUE(log.contains(QStringLiteral("Time: Wrong Type")));
    EXPECT_TRUE(log.contains(QStringLiteral("Time: Wrong state type")));

    StringTranslator text(vyx::weakptr<Property>(f.property.get()));
    text.setState(TimeTranslator::createInitialState());
    EXPECT_EQ(text.string(), QString());
    EXPECT_TRUE(log.contains(QStringLiteral("String: Wrong Type")));
    QLoggingCategory::setFilterRules(QString());

    // Writers of a wrong-typed list send nothing: the text stays as it was.
    list.setValue(1.0f);
    list.incValue(1, 1, 0, true);
    list.setCurrentIdx(0);
    EXPECT_EQ(StringTranslator::stringFromState(f.state()), QStringLiteral("text"));
}

TEST(TextTranslators, ConstructorsWithoutPropertyEndTheProgram)
{
    const std::function<void()> bodies[] = { [] { TwoStateTranslator t; }, [] { StringListTranslator t; },
        [] { StringMapTranslator t; }, [] { UrlTranslator t; }, [] { QhParamTranslator t; }, [] { TimeTranslator t; },
        [] { TimeCodeLengthTranslator t; } };
    for (const auto& body : bodies) {
        const testsupport::ChildResult result = testsupport::runInChild(body);
        EXPECT_FALSE(result.exited);
        EXPECT_NE(result.output.find("WARNING: A SURPRISINGLY FATAL ERROR OCCURRED"), std::string::npos);
    }
}

#include "TextTranslatorSignalsTest.moc"
