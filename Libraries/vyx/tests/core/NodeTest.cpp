#include "vyx/Node.h"
#include "vyx/CInterfaceComponent.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>

using vyx::CInterfaceComponent;
using vyx::INode;
using vyx::Node;

namespace {

std::unique_ptr<Node> makeNode(INode* parent, const std::string& id, bool addToParent = true)
{
    auto node = std::make_unique<Node>(parent, addToParent);
    node->setId(id);
    return node;
}

} // namespace

TEST(Node, PathsJoinIdsAndSkipEmptyOnes)
{
    Node root;
    auto a = makeNode(&root, "A");
    auto b = makeNode(a.get(), "B");
    auto transparent = makeNode(a.get(), "");
    auto belowTransparent = makeNode(transparent.get(), "C");
    EXPECT_EQ(root.path(), "");
    EXPECT_EQ(a->path(), "/A");
    EXPECT_EQ(b->path(), "/A/B");
    EXPECT_EQ(transparent->path(), "/A");
    EXPECT_EQ(belowTransparent->path(), "/A/C");

    // Paths are computed on every call.
    a->setId("X");
    EXPECT_EQ(b->path(), "/X/B");
    EXPECT_EQ(a->parentNode(), &root);
}

TEST(Node, ConstructedWithoutAddingKeepsOnlyTheParentPointer)
{
    Node root;
    root.setId("R");
    auto loose = makeNode(&root, "L", false);
    EXPECT_EQ(loose->parentNode(), &root);
    EXPECT_EQ(loose->path(), "/R/L");
    EXPECT_FALSE(root.hasChildNode(""));
    EXPECT_EQ(root.firstChildNode(""), nullptr);
}

TEST(Node, ChildListsKeepOrderAndDuplicates)
{
    Node root;
    auto a = makeNode(&root, "same");
    auto b = makeNode(&root, "other");
    auto c = makeNode(&root, "same");
    root.addChildNode(a.get());
    EXPECT_EQ(root.childNodes(""), (std::list<INode*> { a.get(), b.get(), c.get(), a.get() }));
    EXPECT_EQ(root.childNodes("same"), (std::list<INode*> { a.get(), c.get(), a.get() }));
    EXPECT_TRUE(root.hasChildNode(""));
    EXPECT_TRUE(root.hasChildNode("other"));
    EXPECT_FALSE(root.hasChildNode("none"));
    EXPECT_EQ(root.firstChildNode("same"), a.get());
    EXPECT_EQ(root.firstChildNode("none"), nullptr);

    // A non-empty id appends; an empty id replaces.
    std::list<INode*> nodes { b.get() };
    root.getChildNodes(nodes, "other");
    EXPECT_EQ(nodes, (std::list<INode*> { b.get(), b.get() }));
    root.getChildNodes(nodes, "");
    EXPECT_EQ(nodes.size(), 4u);

    // One occurrence per call, clearing the child's parent.
    EXPECT_TRUE(root.removeChildNode(a.get()));
    EXPECT_EQ(a->parentNode(), nullptr);
    EXPECT_EQ(root.childNodes(""), (std::list<INode*> { b.get(), c.get(), a.get() }));
    EXPECT_TRUE(root.removeChildNode("same"));
    EXPECT_EQ(c->parentNode(), nullptr);
    EXPECT_EQ(root.childNodes(""), (std::list<INode*> { b.get(), a.get() }));
    EXPECT_FALSE(root.removeChildNode("none"));
    Node stranger;
    EXPECT_FALSE(root.removeChildNode(&stranger));

    EXPECT_TRUE(root.removeAllChildNodes());
    EXPECT_FALSE(root.hasChildNode(""));
    EXPECT_EQ(b->parentNode(), nullptr);
}

TEST(Node, DestructionUnlinksBothWaysAndDestroysNothing)
{
    auto parent = makeNode(nullptr, "P");
    auto child = makeNode(parent.get(), "C");
    auto grandChild = makeNode(child.get(), "G");
    auto sibling = makeNode(parent.get(), "S");

    child.reset();
    EXPECT_EQ(parent->childNodes(""), (std::list<INode*> { sibling.get() }));
    EXPECT_EQ(grandChild->parentNode(), nullptr);
    EXPECT_EQ(grandChild->path(), "/G");

    parent.reset();
    EXPECT_EQ(sibling->parentNode(), nullptr);
    EXPECT_EQ(sibling->path(), "/S");
}

TEST(Node, BaseNodeHasNoAttributes)
{
    Node node;
    EXPECT_TRUE(node.attributes().empty());
    EXPECT_EQ(node.attribute("any"), nullptr);
    EXPECT_FALSE(node.hasAttribute("any"));
}

TEST(CInterfaceComponent, AnswersOnlyForItsOwnUid)
{
    CInterfaceComponent component(7);
    int32_t uid = 7;
    EXPECT_EQ(component.getInterface(uid), &component);
    uid = 8;
    EXPECT_EQ(component.getInterface(uid), nullptr);
    component.setInterfaceUID(8);
    EXPECT_EQ(component.getUID(), 8);
    EXPECT_EQ(component.getInterface(uid), &component);

    CInterfaceComponent other(1);
    EXPECT_FALSE(component.addInterface(&other));
    EXPECT_FALSE(component.removeInterface(&other));
    EXPECT_FALSE(component.removeInterface(1));

    EXPECT_TRUE(component.isRootComponent());
    component.setParentComponent(&other);
    EXPECT_FALSE(component.isRootComponent());
    component.setParentComponent(&component);
    EXPECT_TRUE(component.isRootComponent());
}
