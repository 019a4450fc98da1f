// What one change costs until a QML binding has its new value: through the tree (Property::replace,
// the translator's signals, a binding on QObjProperty.translator) beside a plain Q_PROPERTY whose
// NOTIFY drives the same binding, for a switch, a text and a continuous value. The tree's cost
// without any QML, and without the translator's signals, shows where the difference goes.
#include "StateMapQml/QObjProperty.h"

#include <StateMap/NormalizedFloatTranslator.h>
#include <StateMap/StateMap.h>
#include <StateMap/StringTranslator.h>
#include <StateMap/TranslatorFactory.h>
#include <StateMap/TwoStateTranslator.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

class PlainSource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
public:
    double value() const { return m_value; }
    void setValue(double value)
    {
        if (value != m_value) {
            m_value = value;
            emit valueChanged();
        }
    }
    QString text() const { return m_text; }
    void setText(const QString& text)
    {
        if (text != m_text) {
            m_text = text;
            emit textChanged();
        }
    }

signals:
    void valueChanged();
    void textChanged();

private:
    double m_value = 0;
    QString m_text;
};

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "statemapqml_bench";
    static char* argv[] = { name, nullptr };
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

enum class Kind
{
    TwoState,
    Text,
    Continuous
};

struct Setup
{
    // First: the engine below needs the application object.
    const bool hasApplication = (ensureApplication(), true);
    vyx::refptr<StateMap> map;
    vyx::refptr<Property> property;
    std::unique_ptr<QObjProperty> handle;
    PlainSource plain;
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    State states[2];

    explicit Setup(Kind kind, bool withQml = true)
    {
        map = vyx::make<StateMap>(vyx::make<TranslatorFactory>(), vyx::weakptr<PipeWriterInterface>(), true);
        map->captureIdleThreadId();
        property = map->getProperty("/Bench/Value");
        const char* member = "value";
        switch (kind) {
        case Kind::TwoState:
            states[0] = TwoStateTranslator::createInitialState(false, false, "Off", "On", true);
            states[1] = TwoStateTranslator::createInitialState(true, false, "Off", "On", true);
            break;
        case Kind::Text:
            states[0] = StringTranslator::createInitialState("Deck 1", false);
            states[1] = StringTranslator::createInitialState("Deck 2", false);
            member = "string";
            break;
        case Kind::Continuous:
            states[0] = NormalizedFloatTranslator::createInitialState(0.25f, 0.5f, 0.0f, 100.0f, 0.0f, "%.1f", 0);
            states[1] = NormalizedFloatTranslator::createInitialState(0.75f, 0.5f, 0.0f, 100.0f, 0.0f, "%.1f", 0);
            break;
        }
        property->replace(states[0], false);
        handle = std::make_unique<QObjProperty>(property, nullptr);
        if (!withQml) {
            return;
        }
        engine.rootContext()->setContextProperty("handle", handle.get());
        engine.rootContext()->setContextProperty("plain", &plain);
        const QByteArray type = kind == Kind::Text ? "string" : "real";
        const QByteArray plainMember = kind == Kind::Text ? "text" : "value";
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.15\nQtObject {\n  property " + type + " tree: handle.translator." + member
                + "\n  property " + type + " fromPlain: plain." + plainMember + "\n}\n",
            QUrl());
        root.reset(component.create());
        if (!root) {
            qFatal("%s", qPrintable(component.errorString()));
        }
    }
};

void treeToBinding(benchmark::State& state, Kind kind)
{
    Setup setup(kind);
    int i = 0;
    for (auto _ : state) {
        setup.property->replace(setup.states[++i & 1], true);
    }
    // The binding must have followed every change, or the figure means nothing.
    const QVariant shown = setup.root->property("tree");
    const bool followed = kind == Kind::Text ? shown.toString() == QLatin1String((i & 1) ? "Deck 2" : "Deck 1")
                                             : (shown.toDouble() > 0.5) == ((i & 1) == 1);
    if (!followed) {
        state.SkipWithError("the binding did not follow");
    }
}

void plainToBinding(benchmark::State& state, Kind kind)
{
    Setup setup(kind);
    int i = 0;
    const QString texts[2] = { QStringLiteral("Deck 1"), QStringLiteral("Deck 2") };
    for (auto _ : state) {
        ++i;
        if (kind == Kind::Text) {
            setup.plain.setText(texts[i & 1]);
        } else {
            setup.plain.setValue((i & 1) ? 0.75 : 0.25);
        }
    }
    if (kind != Kind::Text && (setup.root->property("fromPlain").toDouble() > 0.5) != ((i & 1) == 1)) {
        state.SkipWithError("the binding did not follow");
    }
}

void treeWithoutQml(benchmark::State& state, Kind kind)
{
    Setup setup(kind, false);
    int i = 0;
    for (auto _ : state) {
        setup.property->replace(setup.states[++i & 1], true);
    }
}

// The same without the translator's signals: what remains is the tree's own work for a change.
void treeSignalsBlocked(benchmark::State& state, Kind kind)
{
    Setup setup(kind, false);
    setup.property->translator()->blockSignals(true);
    int i = 0;
    for (auto _ : state) {
        setup.property->replace(setup.states[++i & 1], true);
    }
}

} // namespace

BENCHMARK_CAPTURE(treeToBinding, twoState, Kind::TwoState);
BENCHMARK_CAPTURE(plainToBinding, twoState, Kind::TwoState);
BENCHMARK_CAPTURE(treeWithoutQml, twoState, Kind::TwoState);
BENCHMARK_CAPTURE(treeSignalsBlocked, twoState, Kind::TwoState);
BENCHMARK_CAPTURE(treeToBinding, text, Kind::Text);
BENCHMARK_CAPTURE(plainToBinding, text, Kind::Text);
BENCHMARK_CAPTURE(treeWithoutQml, text, Kind::Text);
BENCHMARK_CAPTURE(treeSignalsBlocked, text, Kind::Text);
BENCHMARK_CAPTURE(treeToBinding, continuous, Kind::Continuous);
BENCHMARK_CAPTURE(plainToBinding, continuous, Kind::Continuous);
BENCHMARK_CAPTURE(treeWithoutQml, continuous, Kind::Continuous);
BENCHMARK_CAPTURE(treeSignalsBlocked, continuous, Kind::Continuous);

#include "QmlBindingBench.moc"
