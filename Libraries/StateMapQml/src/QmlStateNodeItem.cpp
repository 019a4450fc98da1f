#include "StateMapQml/QmlStateNodeItem.h"

#include <StateMap/StateMap.h>

#include <QDebug>

QmlStateNodeItem::QmlStateNodeItem(QQuickItem* parent)
    : QQuickItem(parent)
{ }

QmlStateNodeItem::~QmlStateNodeItem()
{
    retireStateNode();
}

StateMap* QmlStateNodeItem::getStateMap() const
{
    for (const QmlStateNodeItem* item = this; item; item = item->getParentNodeItem()) {
        if (item->m_stateMap) {
            return item->m_stateMap.get();
        }
        if (item->m_stateNode) {
            return item->m_stateNode->stateMap().get();
        }
    }
    return nullptr;
}

void QmlStateNodeItem::setNodeId(const QString& nodeId)
{
    if (nodeId == m_nodeId) {
        return;
    }
    m_nodeId = nodeId;
    updateStateNode();
    emit nodeIdChanged(m_nodeId);
}

void QmlStateNodeItem::setStateMap(StateMap* map)
{
    if (map == m_stateMap.get()) {
        return;
    }
    m_stateMap = vyx::refptr<StateMap>(map);
    updateStateNode();
    emit stateMapChanged(m_stateMap.get());
}

void QmlStateNodeItem::setStateNode(const vyx::refptr<StateNode>& node)
{
    if (node == m_stateNode) {
        return;
    }
    m_stateNode = node;
    onStateNodeChanged();
    emit stateNodeChanged(m_stateNode);
}

void QmlStateNodeItem::setParentNodeItem(QmlStateNodeItem* item)
{
    if (item == getParentNodeItem()) {
        return;
    }
    // A former parent node item's rebuilds no longer concern this item.
    if (QmlStateNodeItem* former = getParentNodeItem()) {
        disconnect(former, &QmlStateNodeItem::stateNodeChanged, this, &QmlStateNodeItem::updateStateNode);
    }
    m_parentNodeItem = item;
    connectParentNode();
    updateStateNode();
    emit parentNodeItemChanged(getParentNodeItem());
}

void QmlStateNodeItem::findParentNodeItem(QQuickItem* item)
{
    while (item && !qobject_cast<QmlStateNodeItem*>(item)) {
        item = item->parentItem();
    }
    setParentNodeItem(qobject_cast<QmlStateNodeItem*>(item));
}

void QmlStateNodeItem::connectParentNode()
{
    if (QmlStateNodeItem* parent = getParentNodeItem()) {
        connect(parent, &QmlStateNodeItem::stateNodeChanged, this, &QmlStateNodeItem::updateStateNode,
            Qt::UniqueConnection);
    }
}

void QmlStateNodeItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemParentHasChanged) {
        findParentNodeItem(value.item);
    }
}

void QmlStateNodeItem::componentComplete()
{
    QQuickItem::componentComplete();
    // QML gives an item its parent before that parent has one of its own, so an ancestor node
    // item more than one level up is reachable only once the whole tree is built.
    findParentNodeItem(parentItem());
}

void QmlStateNodeItem::updateStateNode()
{
    vyx::refptr<StateMap> map(getStateMap());
    if (m_nodeId.isEmpty() || !map) {
        if (m_stateNode) {
            retireStateNode();
            onStateNodeChanged();
            emit stateNodeChanged(m_stateNode);
        }
        return;
    }
    vyx::INode* parentNode = nullptr;
    if (QmlStateNodeItem* parent = getParentNodeItem(); parent && parent->m_stateNode) {
        parentNode = parent->m_stateNode.get();
    }
    retireStateNode();
    m_stateNode = vyx::make<StateNode>(parentNode, m_nodeId.toStdString(), map, true);
    onStateNodeChanged();
    emit stateNodeChanged(m_stateNode);
}

void QmlStateNodeItem::onStateNodeChanged() { }

void QmlStateNodeItem::retireStateNode()
{
    // A parent node refuses a second child of the same id, yet that child would keep pointing at
    // it; so the former node leaves its parent before its successor is made, even while a signal
    // argument or another holder still keeps it alive.
    if (m_stateNode) {
        m_stateNode->cleanForDestruction(false);
        m_stateNode.reset();
    }
}

QmlRedirectStateNodeItem::QmlRedirectStateNodeItem(QQuickItem* parent)
    : QmlStateNodeItem(parent)
{ }

QmlRedirectStateNodeItem::~QmlRedirectStateNodeItem()
{
    if (m_map) {
        disconnect(m_map.data(), nullptr, this, nullptr);
    }
}

void QmlRedirectStateNodeItem::setRedirectedPropertyNames(const QStringList& names)
{
    if (names == m_names) {
        return;
    }
    m_names = names;
    createRedirectedProperties();
    emit redirectedPropertyNamesChanged(m_names);
}

void QmlRedirectStateNodeItem::createRedirectedProperties()
{
    m_redirects.clear();
    QSharedPointer<QQmlPropertyMap> map(new QQmlPropertyMap());
    vyx::refptr<StateNode> node = getStateNode();
    StateMap* stateMap = getStateMap();
    if (node && stateMap) {
        for (const QString& name : qAsConst(m_names)) {
            if (name.isEmpty()) {
                continue;
            }
            const std::string path = node->path() + "/" + name.toStdString();
            vyx::refptr<RedirectProperty> redirect = stateMap->getRedirectProperty(path);
            if (!redirect) {
                qCritical() << "Redirected property is null" << path.c_str();
                continue;
            }
            m_redirects.insert(name, redirect);
            QString key = name;
            key[0] = key[0].toLower();
            map->insert(key, QVariant(QString()));
        }
    }
    setRedirectedPropertiesMap(map);
}

void QmlRedirectStateNodeItem::setRedirectedPropertiesMap(const QSharedPointer<QQmlPropertyMap>& map)
{
    if (m_map) {
        disconnect(m_map.data(), nullptr, this, nullptr);
    }
    m_map = map;
    if (m_map) {
        connect(m_map.data(), &QQmlPropertyMap::valueChanged, this,
            &QmlRedirectStateNodeItem::onRedirectPropertyPathChanged);
    }
    emit redirectedPropertiesMapChanged(m_map.data());
}

void QmlRedirectStateNodeItem::onRedirectPropertyPathChanged(const QString& key, const QVariant& value)
{
    if (key.isEmpty()) {
        return;
    }
    QString name = key;
    name[0] = name[0].toUpper();
    auto entry = m_redirects.find(name);
    if (entry == m_redirects.end()) {
        return;
    }
    entry.value()->setupRedirectedProperty(value.toString().toStdString());
}

void QmlRedirectStateNodeItem::onStateNodeChanged()
{
    createRedirectedProperties();
}
