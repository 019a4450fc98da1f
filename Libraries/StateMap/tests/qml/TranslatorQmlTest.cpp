// The translators as QML sees them: properties, signals and invokable methods reached from a real
// QML engine, and the class names that qt_metacast answers to.
#include "StateMap/BPCLaneTranslator.h"
#include "StateMap/BiLinearTranslator.h"
#include "StateMap/BufferTranslator.h"
#include "StateMap/ByteArrayTranslator.h"
#include "StateMap/ChildListTranslator.h"
#include "StateMap/ColorTranslator.h"
#include "StateMap/DeltaActionTranslator.h"
#include "StateMap/DoubleTranslator.h"
#include "StateMap/Int64ArrayTranslator.h"
#include "StateMap/IntegerTranslator.h"
#include "StateMap/LockFreeRingBufferTranslator.h"
#include "StateMap/MeterTranslator.h"
#include "StateMap/NormalizedFloatTranslator.h"
#include "StateMap/PingTranslator.h"
#include "StateMap/PlatterMidiTranslator.h"
#include "StateMap/StateTypes.h"

#include "../StateMapTestSupport.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace statemaptest;

namespace {

class QmlTranslators : public ::testing::Test
{
protected:
    QmlTranslators()
        : map(makeMap())
    { }

    template<class T> vyx::refptr<T> expose(const char* name, const State& initial)
    {
        vyx::refptr<Property> property = map->getProperty(std::string("/Qml/") + name);
        property->replace(initial, false);
        vyx::refptr<T> translator = property->translatorAs<T>();
        engine.rootContext()->setContextProperty(QString::fromLatin1(name), translator.get());
        return translator;
    }

    // Runs a script body in the engine and returns its result; a script error fails the test.
    QVariant run(const QString& body)
    {
        QQmlExpression expression(engine.rootContext(), nullptr, QStringLiteral("(function() { %1 })()").arg(body));
        const QVariant result = expression.evaluate();
        EXPECT_FALSE(expression.hasError())
            << expression.error().toString().toStdString() << " in " << body.toStdString();
        return result;
    }

    vyx::refptr<StateMap> map;
    QQmlEngine engine;
};

// Names of the members a meta-object declares itself (not inherited).
std::map<std::string, QMetaMethod::MethodType> ownMethods(const QMetaObject& meta)
{
    std::map<std::string, QMetaMethod::MethodType> methods;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        methods[meta.method(i).name().toStdString()] = meta.method(i).methodType();
    }
    return methods;
}

void expectProperty(const QMetaObject& meta, const char* name, bool writable, const char* notify)
{
    const int index = meta.indexOfProperty(name);
    ASSERT_GE(index, 0) << meta.className() << "." << name;
    const QMetaProperty property = meta.property(index);
    EXPECT_EQ(property.isWritable(), writable) << meta.className() << "." << name;
    if (notify) {
        EXPECT_EQ(property.notifySignal().name(), QByteArray(notify)) << meta.className() << "." << name;
    }
}

} // namespace

TEST_F(QmlTranslators, ContinuousValue)
{
    auto nf = expose<NormalizedFloatTranslator>(
        "nf", NormalizedFloatTranslator::createInitialState(0.0f, 0.5f, 0.0f, 100.0f, 0.0f, "%.1f", 0));
    EXPECT_DOUBLE_EQ(run("nf.value = 0.25; return nf.unnormalized;").toDouble(), 25.0);
    EXPECT_EQ(run("nf.unnormalized = 40; return nf.string;").toString(), QStringLiteral("40.0"));
    EXPECT_DOUBLE_EQ(run("nf.string = '60'; return nf.value;").toDouble(), 0.6f);
    run("nf.incValue(0.1, 1, 0, true); nf.decValue(0.05, 0, 1, true, false); nf.inc(0.1); nf.dec(0.1);");
    EXPECT_NEAR(nf->value(), 0.65f, 1e-6f);
    run("nf.setValue(0.9, 7); nf.setValue(0.2, 7, 2);");
    EXPECT_EQ(run("return nf.lastTakeOverType();").toInt(), 7);
    EXPECT_EQ(run("nf.setSoftValue(0.3); return nf.softValue;").toDouble(), 0.3f);
    run("nf.setValueToDefault(); nf.minimum = -100; nf.format = '%.2f dB';");
    EXPECT_EQ(nf->format(), QStringLiteral("%.2f dB"));
    EXPECT_FLOAT_EQ(nf->minimum(), -100.0f);
    EXPECT_DOUBLE_EQ(run("return nf.zeroValue;").toDouble(), 0.5);
    QString text;
    QString value;
    ASSERT_TRUE(QMetaObject::invokeMethod(nf.get(), "toString", Q_RETURN_ARG(QString, text)));
    ASSERT_TRUE(QMetaObject::invokeMethod(nf.get(), "valueOf", Q_RETURN_ARG(QString, value)));
    EXPECT_EQ(text, value);

    const QMetaObject& meta = NormalizedFloatTranslator::staticMetaObject;
    for (const char* name :
        { "valueChanged", "defaultValueChanged", "stringChanged", "softValueChanged", "flashChanged", "editableChanged",
            "showSoftChanged", "minimumChanged", "maximumChanged", "formatChanged", "gridChanged" }) {
        EXPECT_EQ(ownMethods(meta)[name], QMetaMethod::Signal) << name;
    }
    expectProperty(meta, "flashing", false, "flashChanged");
    expectProperty(meta, "editable", false, "editableChanged");
    expectProperty(meta, "zeroValue", false, "minimumChanged");
    expectProperty(meta, "grid", false, "gridChanged");
    expectProperty(meta, "defaultValue", true, "defaultValueChanged");

    // The eleven signals of a change come in their order, defaultValueChanged ninth, then stateChanged.
    QStringList order;
    for (const char* name : { "valueChanged", "stringChanged", "softValueChanged", "flashChanged", "editableChanged",
             "showSoftChanged", "minimumChanged", "maximumChanged", "defaultValueChanged", "formatChanged",
             "gridChanged", "stateChanged" }) {
        const QMetaMethod signal = meta.method(meta.indexOfSignal(QByteArray(name) + "()"));
        ASSERT_TRUE(signal.isValid()) << name;
        EXPECT_EQ(signal.methodType(), QMetaMethod::Signal) << name;
    }
    const std::vector<std::pair<const char*, void (NormalizedFloatTranslator::*)()>> signalTable = {
        { "valueChanged", &NormalizedFloatTranslator::valueChanged },
        { "stringChanged", &NormalizedFloatTranslator::stringChanged },
        { "softValueChanged", &NormalizedFloatTranslator::softValueChanged },
        { "flashChanged", &NormalizedFloatTranslator::flashChanged },
        { "editableChanged", &NormalizedFloatTranslator::editableChanged },
        { "showSoftChanged", &NormalizedFloatTranslator::showSoftChanged },
        { "minimumChanged", &NormalizedFloatTranslator::minimumChanged },
        { "maximumChanged", &NormalizedFloatTranslator::maximumChanged },
        { "defaultValueChanged", &NormalizedFloatTranslator::defaultValueChanged },
        { "formatChanged", &NormalizedFloatTranslator::formatChanged },
        { "gridChanged", &NormalizedFloatTranslator::gridChanged },
    };
    for (const auto& entry : signalTable) {
        const QString name = QString::fromLatin1(entry.first);
        QObject::connect(nf.get(), entry.second, &engine, [&order, name] { order << name; });
    }
    QObject::connect(nf.get(), &Translator::stateChanged, &engine, [&order] { order << "stateChanged"; });
    run("nf.value = 0.5;");
    EXPECT_EQ(order,
        QStringList({ "valueChanged", "stringChanged", "softValueChanged", "flashChanged", "editableChanged",
            "showSoftChanged", "minimumChanged", "maximumChanged", "defaultValueChanged", "formatChanged",
            "gridChanged", "stateChanged" }));

    auto bl = expose<BiLinearTranslator>(
        "bl", BiLinearTranslator::createInitialState(0.5f, 0.5f, -8.0f, 2.0f, 8.0f, 0.0f, "%.1f"));
    EXPECT_DOUBLE_EQ(run("return bl.unnormalized;").toDouble(), 2.0);
    run("bl.incValue(0.25, 1, 0, true);");
    EXPECT_FLOAT_EQ(bl->value(), 0.75f);
    EXPECT_NE(nf->qt_metacast("ExternalControllerTranslator"), nullptr);
    EXPECT_NE(bl->qt_metacast("NormalizedFloatTranslator"), nullptr);
}

TEST_F(QmlTranslators, IntegerDeltaAndMeter)
{
    auto integer = expose<IntegerTranslator>("integer", IntegerTranslator::createInitialState(3, 0, 10));
    EXPECT_EQ(run("integer.unnormalized = 7; return integer.string;").toString(), QStringLiteral("7"));
    run("integer.incValue(0.1, 10, 0); integer.incValue(0.1, 10, 0, false);");
    EXPECT_EQ(integer->getUnnormalized(), 9);
    run("integer.decValue(0.1, 0, 10, true, false, 0);");
    EXPECT_EQ(integer->getUnnormalized(), 8);
    EXPECT_EQ(run("integer.setRange(2, 5); return integer.unnormalized + ':' + integer.minimum + ':' + "
                  "integer.maximum + ':' + integer.valueType + ':' + integer.getValueType();")
                  .toString(),
        QStringLiteral("5:2:5:IntegerValue:IntegerValue"));
    EXPECT_EQ(run("integer.setValueToDefault(); return integer.unnormalized;").toInt(), 3);
    EXPECT_DOUBLE_EQ(run("integer.value = 1; return integer.unnormalized;").toDouble(), 5.0);
    expectProperty(IntegerTranslator::staticMetaObject, "defaultValue", false, "defaultValueChanged");
    expectProperty(IntegerTranslator::staticMetaObject, "flashing", false, "flashingChanged");

    auto delta = expose<DeltaActionTranslator>("delta", DeltaActionTranslator::createInitialState());
    run("delta.incValue(0.5, 1); delta.decValue(0.25, 0, 1, true, false, 4.5);");
    EXPECT_FLOAT_EQ(delta->value(), -0.25f);
    EXPECT_DOUBLE_EQ(delta->timestamp(), 4.5);
    EXPECT_EQ(run("delta.string = 'ignored'; return delta.string;").toString(), QStringLiteral("-0.25"));
    run("delta.editable = false; delta.value = 2; delta.setValueToDefault(); delta.restoreState(); "
        "delta.storeState();");
    EXPECT_FALSE(delta->editable());
    expectProperty(DeltaActionTranslator::staticMetaObject, "editable", true, "valueChanged");

    auto meter = expose<MeterTranslator>("meter", MeterTranslator::createInitialState());
    meter->setValue(1.0f, 0.5f, 0.25f, 0, 0);
    EXPECT_NEAR(run("return meter.leftUnnormalized;").toDouble(), -6.0206, 1e-3);
    EXPECT_NEAR(run("return meter.rightUnnormalized;").toDouble(), -12.041, 1e-3);
    EXPECT_DOUBLE_EQ(run("return meter.value + meter.unnormalized;").toDouble(), 0.0);
    expectProperty(MeterTranslator::staticMetaObject, "value", false, "valueChanged");
}

TEST_F(QmlTranslators, SmallValuesListsAndLanes)
{
    auto dbl = expose<DoubleTranslator>("dbl", DoubleTranslator::createInitialState(1.5));
    EXPECT_EQ(run("dbl.unnormalized = 4; return dbl.value;").toDouble(), 4.0);
    auto color = expose<ColorTranslator>("color", ColorTranslator::createInitialState(QStringLiteral("#ff00ff00")));
    EXPECT_EQ(run("color.string = '#80112233'; return color.string;").toString(), QStringLiteral("#80112233"));
    EXPECT_EQ(color->color().alpha(), 0x80);
    auto bytes = expose<ByteArrayTranslator>("bytes", ByteArrayTranslator::createInitialState());
    bytes->setByteArray(QByteArray("abc"));
    EXPECT_EQ(run("return bytes.size;").toInt(), 3);
    auto array = expose<Int64ArrayTranslator>("array", Int64ArrayTranslator::createInitialState());
    array->setArray({ 5, 6 });
    expectProperty(Int64ArrayTranslator::staticMetaObject, "array", true, "arrayChanged");
    auto buffer = expose<BufferTranslator>("buffer", BufferTranslator::createInitialState(12, nullptr, 0));
    EXPECT_EQ(run("return buffer.subType;").toInt(), 12);
    auto ping = expose<PingTranslator>("ping", PingTranslator::createInitialState());
    EXPECT_EQ(run("ping.ping(); return ping.toTime + ':' + ping.fromTime;").toString(), QStringLiteral("0:1"));
    auto platter = expose<PlatterMidiTranslator>("platter", PlatterMidiTranslator::createInitialState());
    EXPECT_DOUBLE_EQ(run("platter.setValue(1.5, 20, 3); return platter.diff() + platter.timeStampMs() + "
                         "platter.motorTimeStampDiffMs();")
                         .toDouble(),
        24.5);
    auto ring = expose<LockFreeRingBufferTranslator>("ring", LockFreeRingBufferTranslator::createInitialState(64));
    EXPECT_EQ(ownMethods(LockFreeRingBufferTranslator::staticMetaObject)["changed"], QMetaMethod::Signal);

    auto list = expose<ChildListTranslator>("list", ChildListTranslator::createInitialState({ "a", "b", "a" }));
    EXPECT_EQ(run("return list.numEntries + ':' + list.children.join(',');").toString(), QStringLiteral("3:a,b,a"));
    run("list.removeChild('a');");
    EXPECT_EQ(list->children(), QStringList({ "b" }));
    EXPECT_EQ(run("return list.entries.length;").toInt(), 1);

    auto lane = expose<BPCLaneTranslator>("lane", BPCLaneTranslator::createInitialState());
    EXPECT_EQ(run("var s = lane.step(3); s.on = true; return s.on + ':' + s.velocity + ':' + "
                  "lane.step(0).stepLenToShowStraight;")
                  .toString(),
        QStringLiteral("true:127:2"));
    EXPECT_TRUE(run("return lane.step(128) === null;").toBool());
    run("lane.step(3).velocity = 64;");
    EXPECT_EQ(lane->stepVelocity(3), 64);
    // The steps stay owned by the lane however QML treats them.
    engine.collectGarbage();
    EXPECT_EQ(QQmlEngine::objectOwnership(lane->step(3)), QQmlEngine::CppOwnership);

    for (const QMetaObject* meta : { &DoubleTranslator::staticMetaObject, &ColorTranslator::staticMetaObject,
             &ByteArrayTranslator::staticMetaObject, &PlatterMidiTranslator::staticMetaObject }) {
        EXPECT_EQ(ownMethods(*meta)["valueChanged"], QMetaMethod::Signal) << meta->className();
        EXPECT_EQ(ownMethods(*meta)["toJson"], QMetaMethod::Slot) << meta->className();
    }
    EXPECT_STREQ(Step::staticMetaObject.className(), "Step");
    EXPECT_NE(ping->qt_metacast("vyx::refcounted"), nullptr);
}
