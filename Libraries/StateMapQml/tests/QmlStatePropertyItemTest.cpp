// Properties declared by a skin below its node items, built in a real QML engine.
#include "StateMapQml/QmlStatePropertyItem.h"

#include "QmlTestSupport.h"

#include <TestSupport/LogCapture.h>

#include <QQmlComponent>
#include <QSignalSpy>

using namespace statemapqmltest;

namespace {

class SkinProperties : public ::testing::Test
{
protected:
    SkinProperties()
        : map(makeMap())
    {
        useStateMapModule();
        engine.rootContext()->setContextProperty("theMap", QVariant::fromValue(map.get()));
    }

    void load(const QByteArray& body)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.15\nimport StateMap 1.0\n"
                          "StateNode {\n  nodeId: \"Qml\"\n  stateMap: theMap\n"
                          "  RedirectStateNode {\n    objectName: \"focus\"\n    nodeId: \"ControlFocus\"\n"
                          "    redirectedPropertyNames: [\"Index\"]\n"
                          "    Item {\n"
                + body + "\n    }\n  }\n}\n",
            QUrl());
        root.reset(qobject_cast<QmlStateNodeItem*>(component.create()));
        ASSERT_TRUE(root) << component.errorString().toStdString();
    }
    QmlStatePropertyItem* item(const char* name) { return root->findChild<QmlStatePropertyItem*>(name); }

    vyx::refptr<StateMap> map;
    QQmlEngine engine;
    std::unique_ptr<QmlStateNodeItem> root;
};

TEST_F(SkinProperties, DeclaresThePropertyBelowTheNearestNodeWithTheTypesInitialState)
{
    load("StateProperty { objectName: \"focusArea\"; name: \"FocusArea\"; translatorType: 8 }\n"
         "StateProperty { objectName: \"up\"; name: \"FolderUp\"; translatorType: 1 }");
    ASSERT_TRUE(map->propertyExists("/Qml/ControlFocus/FocusArea"));
    auto focusArea = map->getProperty("/Qml/ControlFocus/FocusArea");
    EXPECT_EQ(focusArea->stateType(), 8);
    EXPECT_EQ(item("focusArea")->getTranslator(), focusArea->translator().get());
    EXPECT_EQ(map->getProperty("/Qml/ControlFocus/FolderUp")->stateType(), 1);
    EXPECT_FALSE(map->propertyExists("/Qml/ControlFocus/"));

    // QML reads and writes through the item's translator.
    engine.rootContext()->setContextProperty("focusArea", item("focusArea"));
    run(engine, "focusArea.translator.string = 'Browser'");
    EXPECT_EQ(StringTranslator::stringFromState(focusArea->state()), "Browser");

    // The item stays on its property: renames and node rebuilds change nothing, and each
    // rebuild reaches the item once.
    QSignalSpy names(item("focusArea"), &QmlStatePropertyItem::nameChanged);
    item("focusArea")->setName("Other");
    EXPECT_EQ(names.count(), 1);
    EXPECT_FALSE(map->propertyExists("/Qml/ControlFocus/Other"));
    for (int i = 0; i < 3; ++i) {
        root->setNodeId(i % 2 == 0 ? "Qml2" : "Qml");
    }
    EXPECT_FALSE(map->propertyExists("/Qml2/ControlFocus/Other"));
    EXPECT_EQ(item("focusArea")->getTranslator(), focusArea->translator().get());
}

// The name arrives by a binding evaluated after the type and the parent: the property must wait
// for it instead of settling at the node's path and "/".
TEST_F(SkinProperties, ANameFromALaterBindingIsWaitedFor)
{
    load("property string late: \"\"\n"
         "StateProperty { objectName: \"late\"; name: parent.late; translatorType: 8 }");
    EXPECT_FALSE(map->propertyExists("/Qml/ControlFocus/"));
    EXPECT_EQ(item("late")->getTranslator(), nullptr);
    root->findChild<QmlRedirectStateNodeItem*>("focus")->childItems().first()->setProperty("late", "LoadToDeck");
    EXPECT_TRUE(map->propertyExists("/Qml/ControlFocus/LoadToDeck"));
    EXPECT_NE(item("late")->getTranslator(), nullptr);
}

TEST_F(SkinProperties, ExistingPropertiesAreKeptAndBadTypesReported)
{
    auto same = map->getProperty("/Qml/ControlFocus/Same");
    same->replace(text("kept"), false);
    map->getProperty("/Qml/ControlFocus/Other")->replace(twoState(true), false);
    testsupport::LogCapture log;
    load("StateProperty { objectName: \"same\"; name: \"Same\"; translatorType: 8 }\n"
         "StateProperty { objectName: \"other\"; name: \"Other\"; translatorType: 8 }\n"
         "StateProperty { objectName: \"bad\"; name: \"Bad\"; translatorType: 99 }\n"
         "StateProperty { objectName: \"none\"; name: \"None\" }");
    EXPECT_EQ(StringTranslator::stringFromState(same->state()), "kept");
    EXPECT_EQ(item("other")->getTranslatorType(), 1);
    EXPECT_NE(item("other")->getTranslator(), nullptr);
    EXPECT_EQ(item("bad")->getTranslator(), nullptr);
    EXPECT_EQ(item("none")->getTranslatorType(), -1);
    EXPECT_FALSE(map->propertyExists("/Qml/ControlFocus/None"));
    EXPECT_TRUE(log.contains("The path /Qml/ControlFocus/Other could not be created because it already exists"));
    EXPECT_TRUE(log.contains("Couldn't create state of type 99 for path /Qml/ControlFocus/Bad"));
}

} // namespace
