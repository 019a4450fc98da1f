#pragma once

#include "vyx/INode.h"

#include <list>
#include <string>

namespace vyx {

// The standard tree node. It unlinks itself from its parent and its children when destroyed
// and never destroys either of them. One thread at a time.
class Node : public INode
{
public:
    // The parent pointer is stored in any case; the node joins the parent's children only when
    // addToParent is set.
    explicit Node(INode* parent = nullptr, bool addToParent = true);
    ~Node() override;

    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    INode* parentNode() const override;
    void setParentNode(INode* parent) override;
    std::string path() const override;
    std::string id() const override;
    void setId(const std::string& id) override;
    // Appends without setting the child's parent and without checking for duplicates.
    void addChildNode(INode* child) override;
    // Removes the first occurrence and clears that child's parent.
    bool removeChildNode(INode* child) override;
    bool removeChildNode(const std::string& id) override;
    bool hasChildNode(const std::string& id) const override;
    INode* firstChildNode(const std::string& id) const override;
    std::list<INode*> childNodes(const std::string& id) const override;
    std::list<std::string> attributes() const override;
    const char* attribute(const std::string& name) const override;
    bool hasAttribute(const std::string& name) const override;
    void getChildNodes(std::list<INode*>& nodes, const std::string& id) const override;
    bool removeAllChildNodes() override;

private:
    std::list<INode*> m_children;
    INode* m_parent = nullptr;
    std::string m_id;
};

} // namespace vyx
