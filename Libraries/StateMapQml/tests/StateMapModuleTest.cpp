// Module "StateMap" as the application declares it: exactly its elements, one version, the refusal
// texts QML reports, and the meta-types that carry property handles.
#include "QmlTestSupport.h"

#include "StateMapQml/MetaTypes.h"
#include "StateMapQml/QObjProperty.h"

#include <TestSupport/QmlRegistry.h>

#include <QQmlComponent>

using namespace statemapqmltest;

namespace {

struct Element
{
    const char* name;
    const char* className;
    const char* refusal; // null: creatable
};

const Element kElements[] = {
    { "Translator", "Translator", "Translators cannot be created" },
    { "QObjProperty", "QObjProperty", "QObjProperty::QObjProperty may never be called!" },
    { "QObjColorProperty", "QObjColorProperty", "QObjProperty::QObjProperty may never be called!" },
    { "QmlPropertyFilter", "QmlPropertyFilter", nullptr },
    { "QmlSimplePropertyFilter", "QmlSimplePropertyFilter", nullptr },
    { "QmlPropertyObserver", "QmlPropertyObserver", nullptr },
    { "StateNode", "QmlStateNodeItem", nullptr },
    { "RedirectStateNode", "QmlRedirectStateNodeItem", nullptr },
    { "StateProperty", "QmlStatePropertyItem", nullptr },
    { "StringListTranslatorPropertyModel", "StringListTranslatorPropertyModel", nullptr },
    { "SelectableStringListTranslatorPropertyModel", "SelectableStringListTranslatorPropertyModel", nullptr },
};

// Loads `body` after the module import; the error text when it does not load, else empty.
QString loadError(QQmlEngine& engine, const QByteArray& body, const char* version = "1.0")
{
    return testsupport::qmlLoadError(
        engine, QByteArray("import QtQuick 2.15\nimport StateMap ") + version + "\n" + body);
}

TEST(StateMapModule, HoldsExactlyItsElementsInVersionOneZero)
{
    useStateMapModule();
    const auto registered = testsupport::registeredQmlTypes("StateMap");
    ASSERT_EQ(registered.size(), std::size(kElements));
    QQmlEngine engine;
    for (const Element& element : kElements) {
        SCOPED_TRACE(element.name);
        const auto found = registered.find(element.name);
        ASSERT_NE(found, registered.end());
        EXPECT_EQ(found->second.className, element.className);
        EXPECT_EQ(found->second.majorVersion, 1);
        EXPECT_EQ(found->second.minorVersion, 0);
        EXPECT_EQ(found->second.creatable, element.refusal == nullptr);
        if (element.refusal) {
            // What a skin author sees when a document tries to make one.
            EXPECT_TRUE(loadError(engine, QByteArray(element.name) + " {}\n").contains(element.refusal));
        } else {
            EXPECT_EQ(loadError(engine, QByteArray(element.name) + " {}\n"), QString());
        }
    }
    for (const char* version : { "1.1", "2.0" }) {
        EXPECT_FALSE(loadError(engine, "Item {}\n", version).isEmpty()) << version;
    }
}

TEST(StateMapModule, TranslatorsReachedThroughAHandleAreUsable)
{
    useStateMapModule();
    auto map = makeMap();
    auto property = map->getProperty("/Deck1/Play");
    property->replace(twoState(false), false);
    QObjProperty handle(property, nullptr);
    QQmlEngine engine;
    engine.rootContext()->setContextProperty("play", &handle);
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nimport StateMap 1.0\n"
                      "Item {\n"
                      "  property QObjProperty held: play\n"
                      "  property Translator translator: held.translator\n"
                      "  property int changes: 0\n"
                      "  Connections { target: translator; function onValueChanged() { changes++ } }\n"
                      "  function press() { translator.setValue(1); return translator.value }\n"
                      "}\n",
        QUrl());
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    QVariant value;
    ASSERT_TRUE(QMetaObject::invokeMethod(root.get(), "press", Q_RETURN_ARG(QVariant, value)));
    EXPECT_EQ(value.toDouble(), 1.0);
    EXPECT_EQ(root->property("changes").toInt(), 1);
    EXPECT_TRUE(property->translatorAs<TwoStateTranslator>()->state());
}

TEST(StateMapModule, HandlesTravelAsNamedMetaTypes)
{
    useStateMapModule();
    for (const char* name :
        { "vyx::refptr<Property>", "Property*", "StateMap*", "QQmlPropertyMap*", "vyx::refptr<Translator>" }) {
        EXPECT_NE(QMetaType::type(name), QMetaType::UnknownType) << name;
    }
    auto map = makeMap();
    vyx::weakptr<Property> weak;
    {
        QVariant variant;
        {
            auto property = map->getProperty("/Held");
            weak = property;
            variant = QVariant::fromValue(property);
            map->removeProperty("/Held");
        }
        EXPECT_TRUE(weak.lock());
        EXPECT_EQ(variant.value<vyx::refptr<Property>>()->path(), "/Held");
    }
    EXPECT_FALSE(weak.lock());
}

} // namespace
