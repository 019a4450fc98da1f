#pragma once

#include "StateMapQml/MetaTypes.h"

#include <StateMap/RedirectProperty.h>
#include <StateMap/StateNode.h>

#include <QMap>
#include <QPointer>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QSharedPointer>
#include <QStringList>

// An invisible item that declares one node of the tree: its path is that of the nearest node
// item among its QML ancestors, "/" and its nodeId. The node is made anew on every change of
// id, tree or parent node, and child node items follow. The QML engine's thread only.
class QmlStateNodeItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QString nodeId READ getNodeId WRITE setNodeId NOTIFY nodeIdChanged)
    Q_PROPERTY(StateMap* stateMap READ getStateMap WRITE setStateMap NOTIFY stateMapChanged)
public:
    explicit QmlStateNodeItem(QQuickItem* parent = nullptr);
    ~QmlStateNodeItem() override;

    QString getNodeId() const { return m_nodeId; }
    void setNodeId(const QString& nodeId);
    // The own tree, else the node's, else the nearest parent node item's.
    StateMap* getStateMap() const;
    void setStateMap(StateMap* map);
    vyx::refptr<StateNode> getStateNode() const { return m_stateNode; }
    void setStateNode(const vyx::refptr<StateNode>& node);
    QmlStateNodeItem* getParentNodeItem() const { return qobject_cast<QmlStateNodeItem*>(m_parentNodeItem.data()); }
    void setParentNodeItem(QmlStateNodeItem* item);
    void findParentNodeItem(QQuickItem* item);
    void connectParentNode();

signals:
    void nodeIdChanged(QString nodeId);
    void stateMapChanged(StateMap* stateMap);
    void stateNodeChanged(vyx::refptr<StateNode> stateNode);
    void parentNodeItemChanged(QmlStateNodeItem* parentNodeItem);

public slots:
    void updateStateNode();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void componentComplete() override;
    // Called after every change of the node, before stateNodeChanged.
    virtual void onStateNodeChanged();

private:
    void retireStateNode();

    QString m_nodeId;
    vyx::refptr<StateMap> m_stateMap;
    vyx::refptr<StateNode> m_stateNode;
    // Kept untyped: while the parent item is being destroyed it is no longer a node item, and
    // the cast in getParentNodeItem() then answers none.
    QPointer<QObject> m_parentNodeItem;
};

// A node item that also owns redirect properties directly under its node; QML retargets each
// through a key of `redirectedProperties` ("Index" is written through the key "index").
class QmlRedirectStateNodeItem : public QmlStateNodeItem
{
    Q_OBJECT
    Q_PROPERTY(QStringList redirectedPropertyNames READ getRedirectedPropertyNames WRITE setRedirectedPropertyNames
            NOTIFY redirectedPropertyNamesChanged)
    Q_PROPERTY(
        QQmlPropertyMap* redirectedProperties READ getRedirectedPropertiesMap NOTIFY redirectedPropertiesMapChanged)
public:
    explicit QmlRedirectStateNodeItem(QQuickItem* parent = nullptr);
    ~QmlRedirectStateNodeItem() override;

    QStringList getRedirectedPropertyNames() const { return m_names; }
    void setRedirectedPropertyNames(const QStringList& names);
    QQmlPropertyMap* getRedirectedPropertiesMap() const { return m_map.data(); }
    void setRedirectedPropertiesMap(const QSharedPointer<QQmlPropertyMap>& map);
    void createRedirectedProperties();

signals:
    void redirectedPropertyNamesChanged(QStringList redirectedPropertyNames);
    void redirectedPropertiesMapChanged(QQmlPropertyMap* redirectedProperties);

public slots:
    void onRedirectPropertyPathChanged(const QString& key, const QVariant& value);

protected:
    void onStateNodeChanged() override;

private:
    QStringList m_names;
    QMap<QString, vyx::refptr<RedirectProperty>> m_redirects;
    QSharedPointer<QQmlPropertyMap> m_map;
};
