#include "StateMap/StateNode.h"

#include "StateMap/ChildListTranslator.h"
#include "StateMap/Logging.h"
#include "StateMap/StateDeSerializer.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringTranslator.h"

namespace {

vyx::refptr<ChildListTranslator> childList(const vyx::refptr<Property>& children)
{
    return children ? children->translatorAs<ChildListTranslator>() : vyx::refptr<ChildListTranslator>();
}

} // namespace

StateNode::StateNode(
    vyx::INode* parent, const std::string& name, const vyx::refptr<StateMap>& stateMap, bool addToParent)
    : vyx::Node(parent, false)
{
    setId(name);
    if (parent && addToParent) {
        parent->addChildNode(this);
    }
    setStateMap(stateMap);
}

StateNode::StateNode(StateNodeDefinition definition)
    : StateNode(definition.parent, std::move(definition.name), definition.stateMap, true)
{ }

StateNode::~StateNode()
{
    cleanForDestruction(false);
}

void StateNode::setStateMap(const vyx::refptr<StateMap>& stateMap)
{
    m_stateMap = stateMap;
    if (!m_stateMap) {
        return;
    }
    m_children = m_stateMap->getProperty(path() + "/children");
    if (!m_children->translator()) {
        m_children->replace(ChildListTranslator::createInitialState(), true);
    }
}

std::string StateNode::absolutePropertyPath(const std::string& name) const
{
    return name.empty() ? path() : path() + "/" + name;
}

vyx::refptr<Property> StateNode::getProperty(const std::string& name)
{
    if (!m_stateMap) {
        return vyx::refptr<Property>();
    }
    return m_stateMap->getProperty(path() + "/" + name);
}

vyx::refptr<Property> StateNode::registerProperty(
    const std::string& name, const State& initial, bool observe, bool doNotRestore, bool persistent, bool notifyInIdle)
{
    int flags = 0;
    flags |= observe ? Observe : 0;
    flags |= doNotRestore ? DoNotRestore : 0;
    flags |= persistent ? Persistent : 0;
    flags |= notifyInIdle ? NotifyInIdle : 0;
    return registerProperty(name, initial, flags);
}

vyx::refptr<Property> StateNode::registerProperty(const std::string& name, const State& initial, int flags)
{
    const std::string propertyPath = absolutePropertyPath(name);
    if (!m_stateMap) {
        return vyx::refptr<Property>();
    }
    const bool persistent = (flags & Persistent) != 0;
    const bool overwrite = !(persistent && (flags & DoNotRestore) == 0);
    vyx::refptr<Property> property = m_stateMap->registerProperty(propertyPath, initial, overwrite);
    if (persistent) {
        m_persistent.push_back(property);
    }
    if (flags & Observe) {
        property->addObserver(this);
    }
    if (flags & NotifyInIdle) {
        property->setNotifyInIdle(true);
    }
    if (persistent) {
        if (vyx::refptr<ChildListTranslator> list = childList(m_children)) {
            if (!list->hasChild(name)) {
                list->addChild(name);
            }
        }
    }
    if (flags & (UserAssignableAsInput | UserAssignableAsOutput)) {
        property->setIsUserAssignable((flags & UserAssignableAsInput) != 0, (flags & UserAssignableAsOutput) != 0);
    }
    return property;
}

void StateNode::removeProperty(const std::string& name)
{
    const std::string propertyPath = path() + "/" + name;
    for (auto it = m_persistent.begin(); it != m_persistent.end(); ++it) {
        if ((*it)->path() == propertyPath) {
            m_persistent.erase(it);
            break;
        }
    }
    if (vyx::refptr<ChildListTranslator> list = childList(m_children)) {
        list->removeChild(name);
    }
}

void StateNode::addChildNode(vyx::INode* child)
{
    addChildNode(child, std::string("Node"), 0);
}

void StateNode::addChildNode(vyx::INode* child, int quiet)
{
    addChildNode(child, std::string("Node"), quiet);
}

void StateNode::addChildNode(vyx::INode* child, const std::string& typeName, int quiet)
{
    if (!child) {
        return;
    }
    const std::string childId = child->id();
    if (!hasChildNode(childId)) {
        vyx::Node::addChildNode(child);
        vyx::refptr<ChildListTranslator> list = childList(m_children);
        if (list && !list->hasChild(childId)) {
            list->addChild(childId, typeName);
        }
        return;
    }
    if (quiet == 0 && log_vyx_statemap().isWarningEnabled()) {
        qCWarning(log_vyx_statemap).noquote()
            << "virtual void StateNode::addChildNode(vyx::INode*, std::string, int)"
            << "Node" << QString::fromStdString(childId) << "already is a Child of" << QString::fromStdString(id());
    }
}

bool StateNode::removeChildNode(vyx::INode* child)
{
    if (!child) {
        return false;
    }
    if (vyx::refptr<ChildListTranslator> list = childList(m_children)) {
        list->removeChild(child->id());
    }
    return vyx::Node::removeChildNode(child);
}

void StateNode::removeChild(vyx::Node* child)
{
    if (child) {
        removeChildNode(child);
    }
}

bool StateNode::restoreFromState(bool recursive, ProgressHandler* handler)
{
    StateDeSerializer* deSerializer = m_stateMap ? m_stateMap->stateDeSerializer() : nullptr;
    if (!deSerializer) {
        return false;
    }
    m_restoring = true;
    const bool result = deSerializer->restoreNode(this, recursive, handler, false);
    m_restoring = false;
    return result;
}

bool StateNode::restorePropertyState(const QString& absolutePath)
{
    if (!m_stateMap) {
        return false;
    }
    const std::string propertyPath = absolutePath.toUtf8().toStdString();
    vyx::refptr<Property> property = m_stateMap->getProperty(propertyPath);
    return m_stateMap->parsePropertyState(propertyPath, property->state());
}

void StateNode::resetNode()
{
    for (vyx::INode* child : childNodes(std::string())) {
        if (auto* node = dynamic_cast<StateNode*>(child)) {
            node->resetNode();
        }
    }
}

void StateNode::forceStateChanged(bool notifyAll)
{
    const std::vector<vyx::refptr<Property>> properties = m_persistent;
    for (const vyx::refptr<Property>& property : properties) {
        if (notifyAll) {
            property->notifyStateChange();
        } else {
            stateChanged(property.get());
        }
    }
}

void StateNode::forceRecursiveStateChanged()
{
    const std::vector<vyx::refptr<Property>> properties = m_persistent;
    for (const vyx::refptr<Property>& property : properties) {
        property->notifyStateChange();
    }
    for (vyx::INode* child : childNodes(std::string())) {
        if (auto* node = dynamic_cast<StateNode*>(child)) {
            node->forceRecursiveStateChanged();
        }
    }
}

void StateNode::setToDefaultIfPossible(bool clearStrings)
{
    const std::vector<vyx::refptr<Property>> properties = m_persistent;
    for (const vyx::refptr<Property>& property : properties) {
        vyx::refptr<Translator> translator = property->translator();
        if (auto* controller = dynamic_cast<ExternalControllerTranslator*>(translator.get())) {
            controller->setValueToDefault();
        } else if (clearStrings && property->stateType() == StateTypes::String) {
            if (auto* text = dynamic_cast<StringTranslator*>(translator.get())) {
                text->setString(QString());
            }
        }
    }
    for (vyx::INode* child : childNodes(std::string())) {
        if (auto* node = dynamic_cast<StateNode*>(child)) {
            node->setToDefaultIfPossible(clearStrings);
        }
    }
}

void StateNode::cleanForDestruction(bool recursive)
{
    if (m_cleaned) {
        return;
    }
    if (vyx::INode* parent = parentNode()) {
        parent->removeChildNode(this);
        setParentNode(nullptr);
    }
    if (recursive) {
        for (vyx::INode* child : childNodes(std::string())) {
            if (auto* node = dynamic_cast<StateNode*>(child)) {
                node->cleanForDestruction(true);
            }
        }
    }
    removeAllChildNodes();
    if (m_children) {
        m_children->replace(State(StateTypes::ChildList, 4), true);
        m_children.reset();
    }
    m_persistent.clear();
    m_cleaned = true;
}

void StateNode::stateChanged(Property*) { }

// ---- RefcountedStateNode -------------------------------------------------------------------------

RefcountedStateNode::RefcountedStateNode(
    vyx::INode* parent, const std::string& name, const vyx::refptr<StateMap>& stateMap, bool)
    : StateNode(parent, name, stateMap, false)
{ }

// ---- StateNodeProxy --------------------------------------------------------------------------------

StateNodeProxy::StateNodeProxy(StateNodeDefinition definition, StateNodeProxyReceiver* receiver)
    : StateNode(std::move(definition))
    , m_receiver(receiver)
{ }

void StateNodeProxy::stateChanged(Property* property)
{
    if (m_receiver) {
        m_receiver->stateChanged(property);
    }
}

vyx::refptr<Property> StateNodeProxy::registerProperty(
    const std::string& name, const State& initial, bool observe, bool doNotRestore, bool persistent, bool notifyInIdle)
{
    return StateNode::registerProperty(name, initial, observe, doNotRestore, persistent, notifyInIdle);
}

vyx::refptr<Property> StateNodeProxy::registerProperty(const std::string& name, const State& initial, int flags)
{
    return StateNode::registerProperty(name, initial, flags);
}

vyx::refptr<Property> StateNodeProxy::getProperty(const std::string& absolutePath)
{
    return stateMap() ? stateMap()->getProperty(absolutePath) : vyx::refptr<Property>();
}

vyx::refptr<Property> StateNodeProxy::getAndObserveProperty(const std::string& absolutePath)
{
    vyx::refptr<Property> property = getProperty(absolutePath);
    if (property) {
        property->addObserver(this);
    }
    return property;
}

StateNodeProxyReceiver::StateNodeProxyReceiver(StateNodeDefinition definition)
    : m_proxy(vyx::make<StateNodeProxy>(std::move(definition), this))
{ }

StateNodeProxyReceiver::~StateNodeProxyReceiver()
{
    if (m_proxy) {
        m_proxy->setReceiver(nullptr);
        // Detach here, on the owner's thread: the released proxy may be destroyed later on the
        // collector's thread, which must not touch the tree the owner's thread is using.
        m_proxy->cleanForDestruction(false);
    }
}
