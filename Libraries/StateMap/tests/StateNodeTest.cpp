#include "StateMap/StateNode.h"
#include "StateMap/ChildListTranslator.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringTranslator.h"

#include "StateMapTestSupport.h"

#include <TestSupport/LogCapture.h>

#include <gtest/gtest.h>

using namespace statemaptest;

namespace {

// A node that counts its own notifications.
class CountingNode : public StateNode
{
public:
    using StateNode::StateNode;
    void stateChanged(Property* property) override
    {
        ++calls;
        last = property;
    }
    int calls = 0;
    Property* last = nullptr;
};

class ProxyOwner : public StateNodeProxyReceiver
{
public:
    explicit ProxyOwner(StateNodeDefinition definition)
        : StateNodeProxyReceiver(std::move(definition))
    { }
    ~ProxyOwner() = default;
    void stateChanged(Property*) override { ++calls; }
    int calls = 0;
};

State text(const char* value)
{
    return StringTranslator::createInitialState(value, false);
}

QStringList childNames(const vyx::refptr<Property>& children)
{
    return children->translatorAs<ChildListTranslator>()->children();
}

} // namespace

class StateNodeTest : public ::testing::Test
{
protected:
    vyx::refptr<StateMap> map = makeMap();
    vyx::refptr<CountingNode> root = vyx::make<CountingNode>(nullptr, "Root", map, true);
};

TEST_F(StateNodeTest, PathsAndTheChildrenProperty)
{
    EXPECT_EQ(root->path(), "/Root");
    EXPECT_EQ(root->absolutePropertyPath("X"), "/Root/X");
    EXPECT_EQ(root->absolutePropertyPath(""), "/Root");
    EXPECT_EQ(root->getProperty("")->path(), "/Root/");
    ASSERT_TRUE(root->childrenProperty());
    EXPECT_EQ(root->childrenProperty()->path(), "/Root/children");
    EXPECT_EQ(bytesOf(root->childrenProperty()->state()), hex("00000000"));
}

TEST_F(StateNodeTest, RegistrationFlags)
{
    vyx::refptr<Property> observed = root->registerProperty("Observed", text("a"), StateNode::Observe);
    EXPECT_EQ(root->calls, 1); // an observer added late sees the value at once
    observed->translatorAs<StringTranslator>()->setString("b");
    EXPECT_EQ(root->calls, 2);
    EXPECT_EQ(root->last, observed.get());

    vyx::refptr<Property> persistent = root->registerProperty("Saved", text("s"), StateNode::Persistent);
    root->registerProperty("Saved", text("s"), StateNode::Persistent);
    EXPECT_EQ(root->persistentProperties().size(), 2u); // listed twice
    EXPECT_EQ(childNames(root->childrenProperty()), QStringList({ "Saved" })); // named once

    vyx::refptr<Property> assignable = root->registerProperty("Knob", text("k"),
        StateNode::UserAssignableAsInput | StateNode::UserAssignableAsOutput | StateNode::NotifyInIdle);
    EXPECT_TRUE(assignable->isUserAssignableAsInput());
    EXPECT_TRUE(assignable->isUserAssignableAsOutput());
    EXPECT_TRUE(assignable->notifyInIdle());

    // The boolean form maps onto the same flags.
    vyx::refptr<Property> viaBools = root->registerProperty("Bools", text("b"), true, false, true, true);
    EXPECT_TRUE(viaBools->notifyInIdle());
    EXPECT_EQ(childNames(root->childrenProperty()), QStringList({ "Saved", "Bools" }));

    root->removeProperty("Saved");
    EXPECT_EQ(childNames(root->childrenProperty()), QStringList({ "Bools" }));
    EXPECT_EQ(root->persistentProperties().size(), 2u); // one of the two "Saved" entries went
    EXPECT_TRUE(map->propertyExists("/Root/Saved"));

    StateNode detached(nullptr, "Detached", vyx::refptr<StateMap>(), false);
    EXPECT_FALSE(detached.registerProperty("X", text("x"), 0));
}

TEST_F(StateNodeTest, ChildNodesAreListedOnceWithTheirType)
{
    testsupport::LogCapture log;
    vyx::refptr<StateNode> child = vyx::make<StateNode>(StateNodeDefinition { root.get(), map, "Child" });
    EXPECT_EQ(child->path(), "/Root/Child");
    EXPECT_TRUE(root->hasChildNode("Child"));
    EXPECT_EQ(root->childrenProperty()->translatorAs<ChildListTranslator>()->childTypeAt(0), "Node");

    root->addChildNode(child.get());
    EXPECT_EQ(root->childNodes("").size(), 1u);
    EXPECT_EQ(log.count("virtual void StateNode::addChildNode(vyx::INode*, std::string, int) Node Child already is a "
                        "Child of Root"),
        1);
    root->addChildNode(child.get(), 1); // quiet
    EXPECT_EQ(log.count("already is a Child of"), 1);

    vyx::refptr<RefcountedStateNode> control = vyx::make<RefcountedStateNode>(root.get(), "Control", map, true);
    EXPECT_FALSE(root->hasChildNode("Control")); // its creator adds it
    root->addChildNode(control.get(), "Deck", 0);
    EXPECT_EQ(root->childrenProperty()->translatorAs<ChildListTranslator>()->childTypeAt(1), "Deck");

    EXPECT_TRUE(root->removeChildNode(child.get()));
    EXPECT_FALSE(root->hasChildNode("Child"));
    EXPECT_EQ(childNames(root->childrenProperty()), QStringList({ "Control" }));
    EXPECT_EQ(child->parentNode(), nullptr);
    EXPECT_FALSE(root->removeChildNode(child.get()));
}

TEST_F(StateNodeTest, CleanForDestructionDetachesEverything)
{
    vyx::refptr<StateNode> child = vyx::make<StateNode>(StateNodeDefinition { root.get(), map, "Child" });
    vyx::refptr<StateNode> grandChild = vyx::make<StateNode>(StateNodeDefinition { child.get(), map, "Leaf" });
    child->registerProperty("P", text("p"), StateNode::Persistent);
    vyx::refptr<Property> childList = child->childrenProperty();

    child->cleanForDestruction(true);
    EXPECT_FALSE(root->hasChildNode("Child"));
    EXPECT_FALSE(child->hasChildNode(""));
    EXPECT_EQ(bytesOf(childList->state()), hex("00000000"));
    EXPECT_FALSE(child->childrenProperty());
    EXPECT_TRUE(child->persistentProperties().empty());
    EXPECT_EQ(grandChild->parentNode(), nullptr);
    child->cleanForDestruction(true); // a second call does nothing
}

TEST_F(StateNodeTest, ForceStateChangedAndDefaults)
{
    vyx::refptr<RecordingObserver> other = vyx::make<RecordingObserver>();
    vyx::refptr<Property> saved = root->registerProperty("Name", text("typed"), StateNode::Persistent);
    saved->addObserver(other.get());
    const int otherBefore = other->stateCalls;

    root->forceStateChanged(false);
    EXPECT_EQ(root->calls, 1);
    EXPECT_EQ(other->stateCalls, otherBefore);
    root->forceStateChanged(true);
    EXPECT_EQ(other->stateCalls, otherBefore + 1);

    vyx::refptr<StateNode> child = vyx::make<StateNode>(StateNodeDefinition { root.get(), map, "Child" });
    vyx::refptr<Property> childText = child->registerProperty("Label", text("label"), StateNode::Persistent);
    root->setToDefaultIfPossible(false);
    EXPECT_EQ(saved->translatorAs<StringTranslator>()->string(), "typed");
    root->setToDefaultIfPossible(true);
    EXPECT_EQ(saved->translatorAs<StringTranslator>()->string(), "");
    EXPECT_EQ(childText->translatorAs<StringTranslator>()->string(), "");

    const int before = other->stateCalls;
    root->forceRecursiveStateChanged();
    EXPECT_EQ(other->stateCalls, before + 1);
}

TEST_F(StateNodeTest, ProxyForwardsToItsReceiver)
{
    ProxyOwner owner(StateNodeDefinition { root.get(), map, "Proxy" });
    ASSERT_NE(owner.getStateNode(), nullptr);
    EXPECT_EQ(owner.getStateNode()->path(), "/Root/Proxy");
    EXPECT_EQ(owner.getStateNode()->getMap(), map.get());
    vyx::refptr<Property> watched = owner.getStateNode()->getAndObserveProperty("/Elsewhere");
    EXPECT_EQ(watched->path(), "/Elsewhere");
    watched->replace(text("x"), false);
    EXPECT_EQ(owner.calls, 1);
    vyx::refptr<Property> own = owner.getStateNode()->registerProperty("Own", text("o"), StateNode::Observe);
    const int before = owner.calls;
    own->replace(text("p"), false);
    EXPECT_EQ(owner.calls, before + 1);
}
