// Nodes and redirect properties declared by a skin's item tree, built in a real QML engine.
#include "StateMapQml/QmlStateNodeItem.h"
#include "StateMapQml/QObjProperty.h"

#include "QmlTestSupport.h"

#include <QQmlComponent>
#include <QSignalSpy>

using namespace statemapqmltest;

namespace {

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

class SkinNodes : public ::testing::Test
{
protected:
    SkinNodes()
        : map(makeMap())
    {
        useStateMapModule();
        engine.rootContext()->setContextProperty("theMap", QVariant::fromValue(map.get()));
    }

    // The shape the skins use: a root node "Qml" with a redirect node "ControlFocus" a few items
    // further down.
    void load(const char* names = "[\"Index\", \"Action\", \"\", \"Index\"]")
    {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick 2.15\nimport StateMap 1.0\n"
                                     "StateNode {\n"
                                     "  nodeId: \"Qml\"\n"
                                     "  stateMap: theMap\n"
                                     "  Item { Item {\n"
                                     "    RedirectStateNode {\n"
                                     "      objectName: \"focus\"\n"
                                     "      nodeId: \"ControlFocus\"\n"
                                     "      redirectedPropertyNames: ")
                + names
                + "\n"
                  "      function point(key, path) { redirectedProperties[key] = path }\n"
                  "    }\n"
                  "  } }\n"
                  "}\n",
            QUrl());
        root.reset(qobject_cast<QmlStateNodeItem*>(component.create()));
        ASSERT_TRUE(root) << component.errorString().toStdString();
        focus = root->findChild<QmlRedirectStateNodeItem*>("focus");
        ASSERT_TRUE(focus);
    }
    void point(const char* key, const char* path)
    {
        QMetaObject::invokeMethod(focus, "point", Q_ARG(QVariant, key), Q_ARG(QVariant, path));
    }
    std::string nodePath(QmlStateNodeItem* item) { return item->getStateNode() ? item->getStateNode()->path() : ""; }

    vyx::refptr<StateMap> map;
    QQmlEngine engine;
    std::unique_ptr<QmlStateNodeItem> root;
    QmlRedirectStateNodeItem* focus = nullptr;
};

TEST_F(SkinNodes, NestedItemsGiveNestedNodesInTheRootsTree)
{
    load();
    EXPECT_EQ(nodePath(root.get()), "/Qml");
    EXPECT_EQ(nodePath(focus), "/Qml/ControlFocus");
    EXPECT_EQ(focus->getStateMap(), map.get());
    EXPECT_EQ(focus->getParentNodeItem(), root.get());

    // The same id keeps the node; another id makes a new one, signalled before the id.
    const vyx::refptr<StateNode> before = focus->getStateNode();
    QSignalSpy nodeChanged(focus, &QmlStateNodeItem::stateNodeChanged);
    QList<QString> order;
    QObject::connect(focus, &QmlStateNodeItem::stateNodeChanged, [&] { order << "node"; });
    QObject::connect(focus, &QmlStateNodeItem::nodeIdChanged, [&] { order << "id"; });
    focus->setNodeId("ControlFocus");
    EXPECT_EQ(nodeChanged.count(), 0);
    EXPECT_EQ(focus->getStateNode(), before);
    focus->setNodeId("Focus");
    EXPECT_EQ(order, QList<QString>({ "node", "id" }));
    EXPECT_EQ(nodePath(focus), "/Qml/Focus");
    focus->setNodeId("ControlFocus");

    // Without the root's node the child rebuilds at the top, in the tree of its former node.
    root->setNodeId("");
    EXPECT_EQ(root->getStateNode(), nullptr);
    EXPECT_EQ(nodePath(focus), "/ControlFocus");
    EXPECT_EQ(focus->getStateMap(), map.get());
    root->setNodeId("Qml");
    EXPECT_EQ(nodePath(focus), "/Qml/ControlFocus");
}

TEST_F(SkinNodes, AKeyWrittenFromQmlRetargetsTheRedirectProperty)
{
    load();
    QQmlPropertyMap* keys = focus->getRedirectedPropertiesMap();
    ASSERT_TRUE(keys);
    EXPECT_EQ(sorted(keys->keys()), QStringList({ "action", "index" }));
    EXPECT_EQ(keys->value("index").toString(), QString());

    auto target = map->getProperty("/Client/Librarian/FileBrowserController/CurrentIndex");
    target->replace(text("row 3"), false);
    QObjProperty index(map->getRedirectProperty("/Qml/ControlFocus/Index"), nullptr);
    point("index", "/Client/Librarian/FileBrowserController/CurrentIndex");
    EXPECT_EQ(index.path(), "/Client/Librarian/FileBrowserController/CurrentIndex");
    EXPECT_EQ(index.realPath(), "/Qml/ControlFocus/Index");
    EXPECT_EQ(index.translator()->string(), "row 3");

    // A QML binding follows the redirect to its target's value.
    engine.rootContext()->setContextProperty("focusIndex", &index);
    EXPECT_EQ(run(engine, "return focusIndex.translator.string").toString(), "row 3");

    point("index", "");
    EXPECT_EQ(index.path(), "/Qml/ControlFocus/Index");
    point("nothing", "/Client/X"); // no such redirect: ignored
    EXPECT_FALSE(map->propertyExists("/Client/X"));

    // A rebuild hands QML a new, empty map; the targets stay.
    point("action", "/Client/Action");
    QSignalSpy rebuilt(focus, &QmlRedirectStateNodeItem::redirectedPropertiesMapChanged);
    root->setNodeId("Qml");
    root->updateStateNode();
    EXPECT_GE(rebuilt.count(), 1);
    EXPECT_NE(focus->getRedirectedPropertiesMap(), nullptr);
    EXPECT_EQ(focus->getRedirectedPropertiesMap()->value("action").toString(), QString());
    EXPECT_EQ(map->getRedirectProperty("/Qml/ControlFocus/Action")->path(), "/Client/Action");
}

TEST_F(SkinNodes, KeysAreNamesWithALowerCaseFirstLetter)
{
    load("[\"index\", \"Back\", \"back\", \"7th\"]");
    EXPECT_EQ(sorted(focus->getRedirectedPropertiesMap()->keys()), QStringList({ "7th", "back", "index" }));
    // "index" is only reachable as "Index", which is not listed.
    point("index", "/Somewhere");
    EXPECT_EQ(map->getRedirectProperty("/Qml/ControlFocus/index")->path(), "/Qml/ControlFocus/index");
    point("back", "/Client/Back");
    EXPECT_EQ(map->getRedirectProperty("/Qml/ControlFocus/Back")->path(), "/Client/Back");
    EXPECT_EQ(map->getRedirectProperty("/Qml/ControlFocus/back")->path(), "/Qml/ControlFocus/back");
    point("7th", "/Client/Seventh");
    EXPECT_EQ(map->getRedirectProperty("/Qml/ControlFocus/7th")->path(), "/Client/Seventh");
}

TEST(StateNodeItem, NamesSetBeforeTheNodeExistGiveKeysOnceItDoes)
{
    useStateMapModule();
    auto map = makeMap();
    QmlRedirectStateNodeItem item;
    item.setRedirectedPropertyNames({ "Index" });
    ASSERT_NE(item.getRedirectedPropertiesMap(), nullptr);
    EXPECT_TRUE(item.getRedirectedPropertiesMap()->keys().isEmpty());
    item.setNodeId("Focus");
    EXPECT_EQ(item.getStateNode(), nullptr);
    item.setStateMap(map.get());
    EXPECT_EQ(item.getStateNode()->path(), "/Focus");
    EXPECT_EQ(item.getRedirectedPropertiesMap()->keys(), QStringList({ "index" }));
}

} // namespace
