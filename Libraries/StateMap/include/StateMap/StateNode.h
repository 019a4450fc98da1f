#pragma once

#include "StateMap/Property.h"
#include "StateMap/StateMap.h"

#include <vyx/Node.h>
#include <vyx/refcounted.h>

#include <QString>

#include <string>
#include <vector>

// What a new node needs: where it hangs, the map it registers in, and its id (one path segment).
struct StateNodeDefinition
{
    vyx::INode* parent = nullptr;
    vyx::refptr<StateMap> stateMap;
    std::string name;
};

// A node of the property tree: it owns a place in the path hierarchy, registers and observes its
// properties there, and keeps a child list (its path + "/children") of its child nodes and its
// persistent properties, which the state files save and restore. All operations run on the
// thread that owns this part of the tree; the node has no lock of its own.
class StateNode : public vyx::Node, public Property::Observer, public vyx::refcounted
{
public:
    enum RegistrationFlag
    {
        Observe = 1,
        DoNotRestore = 2,
        Persistent = 4,
        UserAssignableAsInput = 8,
        UserAssignableAsOutput = 16,
        NotifyInIdle = 32,
    };

    // Told by the state file reader and writer; `done` is the handler's own business.
    class ProgressHandler
    {
    public:
        virtual ~ProgressHandler() = default;
        virtual void progress(const QString& text, float step) = 0;
        float done = 0.0f;
        float total = 0.0f;
    };

    StateNode(vyx::INode* parent, const std::string& name, const vyx::refptr<StateMap>& stateMap, bool addToParent);
    explicit StateNode(StateNodeDefinition definition);
    ~StateNode() override;

    void addChildNode(vyx::INode* child) override;
    bool removeChildNode(vyx::INode* child) override;
    using vyx::Node::removeChildNode;

    virtual vyx::refptr<Property> registerProperty(const std::string& name, const State& initial, bool observe,
        bool doNotRestore, bool persistent, bool notifyInIdle);
    virtual vyx::refptr<Property> registerProperty(const std::string& name, const State& initial, int flags);
    virtual bool restoreFromState(bool recursive, ProgressHandler* handler);
    virtual void addChildNode(vyx::INode* child, int quiet);
    virtual void addChildNode(vyx::INode* child, const std::string& typeName, int quiet);
    virtual void removeChild(vyx::Node* child);
    virtual bool restorePropertyState(const QString& absolutePath);
    virtual void resetNode();
    virtual void forceRecursiveStateChanged();
    virtual void setToDefaultIfPossible(bool clearStrings);
    virtual void cleanForDestruction(bool recursive);

    void stateChanged(Property* property) override;

    void setStateMap(const vyx::refptr<StateMap>& stateMap);
    const vyx::refptr<StateMap>& stateMap() const { return m_stateMap; }
    std::string absolutePropertyPath(const std::string& name) const;
    vyx::refptr<Property> getProperty(const std::string& name);
    void removeProperty(const std::string& name);
    void forceStateChanged(bool notifyAll);
    const vyx::refptr<Property>& childrenProperty() const { return m_children; }
    const std::vector<vyx::refptr<Property>>& persistentProperties() const { return m_persistent; }
    bool isRestoring() const { return m_restoring; }

private:
    vyx::refptr<StateMap> m_stateMap;
    vyx::refptr<Property> m_children;
    bool m_restoring = false;
    std::vector<vyx::refptr<Property>> m_persistent;
    bool m_cleaned = false;
};

// The node from which the audio side's controls derive: never added to its parent by its own
// constructor; its creator adds it with addChildNode.
class RefcountedStateNode : public StateNode
{
public:
    RefcountedStateNode(
        vyx::INode* parent, const std::string& name, const vyx::refptr<StateMap>& stateMap, bool addToParent = false);
};

class StateNodeProxyReceiver;

// Lets a class that cannot derive from StateNode (a QObject controller) own a node and receive its
// property notifications.
class StateNodeProxy : public StateNode
{
public:
    StateNodeProxy(StateNodeDefinition definition, StateNodeProxyReceiver* receiver);

    void stateChanged(Property* property) override;
    vyx::refptr<Property> registerProperty(const std::string& name, const State& initial, bool observe,
        bool doNotRestore, bool persistent, bool notifyInIdle) override;
    vyx::refptr<Property> registerProperty(const std::string& name, const State& initial, int flags) override;

    StateMap* getMap() const { return stateMap().get(); }
    // Absolute paths, not put under the node's path.
    vyx::refptr<Property> getProperty(const std::string& absolutePath);
    vyx::refptr<Property> getAndObserveProperty(const std::string& absolutePath);
    void setReceiver(StateNodeProxyReceiver* receiver) { m_receiver = receiver; }

private:
    StateNodeProxyReceiver* m_receiver;
};

class StateNodeProxyReceiver
{
public:
    explicit StateNodeProxyReceiver(StateNodeDefinition definition);
    virtual void stateChanged(Property* property) = 0;
    StateNodeProxy* getStateNode() const { return m_proxy.get(); }

protected:
    // Not virtual: owners destroy the concrete class. Detaches the proxy from the receiver and
    // from the tree, so a late notification finds no receiver.
    ~StateNodeProxyReceiver();

    vyx::refptr<StateNodeProxy> m_proxy;
};
