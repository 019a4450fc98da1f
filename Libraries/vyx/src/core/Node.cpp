#include "vyx/Node.h"

#include <algorithm>

namespace vyx {

Node::Node(INode* parent, bool addToParent)
    : m_parent(parent)
{
    if (parent && addToParent) {
        parent->addChildNode(this);
    }
}

Node::~Node()
{
    if (m_parent) {
        m_parent->removeChildNode(this);
    }
    while (!m_children.empty()) {
        INode* child = m_children.front();
        child->setParentNode(nullptr);
        m_children.pop_front();
    }
}

INode* Node::parentNode() const
{
    return m_parent;
}

void Node::setParentNode(INode* parent)
{
    m_parent = parent;
}

std::string Node::path() const
{
    std::string result = m_parent ? m_parent->path() : std::string();
    if (m_id.empty()) {
        return result;
    }
    result += '/';
    result += m_id;
    return result;
}

std::string Node::id() const
{
    return m_id;
}

void Node::setId(const std::string& id)
{
    m_id = id;
}

void Node::addChildNode(INode* child)
{
    m_children.push_back(child);
}

bool Node::removeChildNode(INode* child)
{
    const auto it = std::find(m_children.begin(), m_children.end(), child);
    if (it == m_children.end()) {
        return false;
    }
    child->setParentNode(nullptr);
    m_children.erase(it);
    return true;
}

bool Node::removeChildNode(const std::string& id)
{
    const auto it
        = std::find_if(m_children.begin(), m_children.end(), [&id](INode* child) { return child->id() == id; });
    if (it == m_children.end()) {
        return false;
    }
    INode* child = *it;
    child->setParentNode(nullptr);
    m_children.erase(it);
    return true;
}

void Node::getChildNodes(std::list<INode*>& nodes, const std::string& id) const
{
    if (id.empty()) {
        nodes = m_children;
        return;
    }
    for (INode* child : m_children) {
        if (child->id() == id) {
            nodes.push_back(child);
        }
    }
}

std::list<INode*> Node::childNodes(const std::string& id) const
{
    std::list<INode*> nodes;
    getChildNodes(nodes, id);
    return nodes;
}

bool Node::hasChildNode(const std::string& id) const
{
    return !childNodes(id).empty();
}

INode* Node::firstChildNode(const std::string& id) const
{
    const std::list<INode*> nodes = childNodes(id);
    return nodes.empty() ? nullptr : nodes.front();
}

bool Node::removeAllChildNodes()
{
    const std::list<INode*> all = childNodes(std::string());
    for (INode* child : all) {
        removeChildNode(child);
    }
    return true;
}

std::list<std::string> Node::attributes() const
{
    return {};
}

const char* Node::attribute(const std::string&) const
{
    return nullptr;
}

bool Node::hasAttribute(const std::string&) const
{
    return false;
}

} // namespace vyx
