// The text, list, switch, parameter and time translators as skins meet them: one property of each
// type declared with StateProperty in a real engine; QML writes a member (the signals come in the
// translator's order), reads members, calls invokables leaving out their defaulted arguments, and
// C++ reads the resulting state back from the tree.
#include "QmlTestSupport.h"

#include "StateMapQml/QmlStatePropertyItem.h"

#include <StateMap/QhParamTranslator.h>
#include <StateMap/SelectableStringListTranslator.h>
#include <StateMap/StringListTranslator.h>
#include <StateMap/StringMapTranslator.h>
#include <StateMap/TimeCodeTranslator.h>
#include <StateMap/TimeTranslator.h>
#include <StateMap/UrlTranslator.h>

#include <QMetaMethod>
#include <QQmlComponent>

using namespace statemapqmltest;

namespace {

class SignalRecorder : public QObject
{
    Q_OBJECT
public:
    QStringList emitted;
public slots:
    void hit() { emitted.append(QString::fromLatin1(sender()->metaObject()->method(senderSignalIndex()).name())); }
};

void recordSignals(QObject* translator, SignalRecorder& recorder)
{
    const QMetaObject* meta = translator->metaObject();
    const QMetaMethod slot = recorder.metaObject()->method(recorder.metaObject()->indexOfSlot("hit()"));
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && method.parameterCount() == 0 && method.name() != "destroyed"
            && method.name() != "objectNameChanged") {
            QObject::connect(translator, method, &recorder, slot);
        }
    }
}

struct Row
{
    const char* name;
    int type;
    // Given to the property before the item declares it, for types without an initial state.
    std::function<State()> initial;
    // One write, whose signals are recorded; null for a read-only type.
    const char* write;
    // Null: only that stateChanged comes last.
    std::vector<const char*> signalOrder;
    // Further reads and calls; the script's result must equal `expected`.
    const char* calls;
    QVariant expected;
    std::function<void(Property*)> readBack;
};

class TranslatorsInQml : public ::testing::Test
{
protected:
    TranslatorsInQml()
        : map(makeMap())
    {
        useStateMapModule();
        engine.rootContext()->setContextProperty("theMap", QVariant::fromValue(map.get()));
    }

    vyx::refptr<StateMap> map;
    QQmlEngine engine;
};

TEST_F(TranslatorsInQml, EachTypeDeclaredReadWrittenAndCalledFromQml)
{
    const Row rows[] = {
        { "two-state", 1, nullptr, "t.state = true",
            { "valueChanged", "toggled", "flashChanged", "editableChanged", "stateChanged" },
            "t.incValue(1, 1); var on = t.state; t.decValue(1, 0); return [on, t.state, t.numEntries].join()",
            "true,false,2", [](Property* p) { EXPECT_FALSE(p->translatorAs<TwoStateTranslator>()->state()); } },
        { "string list", 4,
            [] {
                return StringListTranslator::createInitialState(0, 0, QStringList { "A", "B", "C" }, 0, false);
            },
            "t.index = 1", {}, "t.incValue(1, 2, 0, true); return t.string + t.index", "C2",
            [](Property* p) { EXPECT_EQ(p->translatorAs<StringListTranslator>()->currentIdx(), 2); } },
        { "selectable string list", 5,
            [] {
                return SelectableStringListTranslator::createInitialState(0, 0, { 0 }, { "A", "B" }, true);
            },
            "t.index = 1",
            { "selectionChanged", "valueChanged", "toggled", "stringChanged", "flashChanged", "editableChanged",
                "stateChanged" },
            "t.selection = [0, 1]; return t.selectedEntries.join()", "A,B",
            [](Property* p) {
                EXPECT_EQ(p->translatorAs<SelectableStringListTranslator>()->selection(), (QList<int> { 0, 1 }));
            } },
        { "text", 8, nullptr, "t.string = 'Deck 2'", {}, "return t.string + '/' + t.translatedString",
            // Without an installed translation the lookup answers its fixed source word.
            "Deck 2/StateTranslator",
            [](Property* p) { EXPECT_EQ(p->translatorAs<StringTranslator>()->string(), QStringLiteral("Deck 2")); } },
        { "time", 12, [] { return TimeTranslator::createInitialState(); }, "t.flashing = true",
            { "timeChanged", "flashingChanged", "stateChanged" }, "return t.flashing + ' ' + t.seconds", "true 0",
            [](Property* p) { EXPECT_TRUE(p->translatorAs<TimeTranslator>()->flashing()); } },
        // Nothing of a time code is writable from QML.
        { "time code", 18, [] { return TimeCodeTranslator::createInitialState(3, 2, 1); }, nullptr, {},
            "return [t.bar, t.beat, t.tick].join()", "4,3,001",
            [](Property* p) {
                auto time = p->translatorAs<TimeCodeTranslator>();
                EXPECT_EQ(QStringList({ time->getBarText(), time->getBeatText(), time->getTickText() }).join(','),
                    QStringLiteral("4,3,001"));
            } },
        { "parameter", 21, [] { return QhParamTranslator::createInitialState(0.5f); }, "t.value = 0.25",
            { "valueChanged", "stringChanged", "editableChanged", "defaultValueChanged", "stepsChanged",
                "stateChanged" },
            "t.steps = 4; return t.steps", 4,
            [](Property* p) {
                EXPECT_FLOAT_EQ(p->translatorAs<QhParamTranslator>()->value(), 0.25f);
                EXPECT_EQ(p->translatorAs<QhParamTranslator>()->steps(), 4);
            } },
        { "string map", 25,
            [] {
                return StringMapTranslator::createInitialState({ { "Name", "Deck" } });
            },
            "t.setValueString(0, 'Booth')", {},
            "t.addEntry(); t.setKey(1, 'Slot'); return t.key(0) + '=' + t.valueString(0)", "Name=Booth",
            [](Property* p) {
                auto map = p->translatorAs<StringMapTranslator>();
                EXPECT_EQ(map->valueString(0), QStringLiteral("Booth"));
                EXPECT_EQ(map->key(1), QStringLiteral("Slot"));
            } },
        { "url", 27, nullptr, "t.url = 'http://a/'", { "urlChanged", "editableChanged", "stateChanged" },
            "return t.string", "http://a/",
            [](Property* p) { EXPECT_EQ(p->translatorAs<UrlTranslator>()->url(), QUrl("http://a/")); } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = std::string("/Gap/") + row.name;
        if (row.initial) {
            map->getProperty(path)->replace(row.initial(), false);
        }
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import QtQuick 2.15\nimport StateMap 1.0\n"
                                         "StateNode {\n  nodeId: \"Gap\"\n  stateMap: theMap\n"
                                         "  StateProperty { id: p; name: \"%1\"; translatorType: %2 }\n"
                                         "  function write() { var t = p.translator; %3 }\n"
                                         "  function calls() { var t = p.translator; %4 }\n"
                                         "}\n")
                              .arg(QLatin1String(row.name))
                              .arg(row.type)
                              .arg(QLatin1String(row.write ? row.write : ""), QLatin1String(row.calls))
                              .toUtf8(),
            QUrl());
        std::unique_ptr<QObject> root(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        vyx::refptr<Property> property = map->findProperty(path);
        ASSERT_TRUE(property);
        ASSERT_EQ(property->stateType(), row.type);

        SignalRecorder recorder;
        recordSignals(property->translator().get(), recorder);
        ASSERT_TRUE(QMetaObject::invokeMethod(root.get(), "write"));
        if (row.write) {
            ASSERT_FALSE(recorder.emitted.isEmpty());
            EXPECT_EQ(recorder.emitted.last(), QStringLiteral("stateChanged"));
        }
        if (!row.signalOrder.empty()) {
            QStringList order;
            for (const char* name : row.signalOrder) {
                order.append(QLatin1String(name));
            }
            EXPECT_EQ(recorder.emitted, order);
        }
        QVariant result;
        ASSERT_TRUE(QMetaObject::invokeMethod(root.get(), "calls", Q_RETURN_ARG(QVariant, result)));
        EXPECT_EQ(result.toString(), row.expected.toString());
        row.readBack(property.get());
    }
}

} // namespace

#include "TranslatorsInQmlTest.moc"
