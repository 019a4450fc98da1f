#pragma once

#include "vyx/IObject.h"

#include <list>
#include <string>

namespace vyx {

// A node of a tree that links, but does not own, its parent and children. Nodes are built and
// changed on one thread at a time; nothing here locks.
class INode : public IObject
{
public:
    virtual INode* parentNode() const = 0;
    // Replaces the parent pointer only; no child list changes.
    virtual void setParentNode(INode* parent) = 0;
    // The ids from the root joined by "/"; a node with an empty id is transparent.
    virtual std::string path() const = 0;
    virtual std::string id() const = 0;
    virtual void setId(const std::string& id) = 0;
    virtual void addChildNode(INode* child) = 0;
    virtual bool removeChildNode(INode* child) = 0;
    virtual bool removeChildNode(const std::string& id) = 0;
    // With an empty id: whether there is any child.
    virtual bool hasChildNode(const std::string& id) const = 0;
    virtual INode* firstChildNode(const std::string& id) const = 0;
    virtual std::list<INode*> childNodes(const std::string& id) const = 0;
    virtual std::list<std::string> attributes() const = 0;
    // Null when the node has no such attribute.
    virtual const char* attribute(const std::string& name) const = 0;
    virtual bool hasAttribute(const std::string& name) const = 0;
    // An empty id replaces `nodes` with all children; any other id appends the matching ones.
    virtual void getChildNodes(std::list<INode*>& nodes, const std::string& id) const = 0;
    virtual bool removeAllChildNodes() = 0;
};

} // namespace vyx
