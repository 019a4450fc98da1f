#pragma once

#include "StateMapQml/QmlStateNodeItem.h"

#include <QPointer>
#include <QQuickItem>

class QmlStatePropertyItem;

// Ties a StateProperty item to its property; the property holds it weakly, the item by a counted
// reference, so releasing it ends the observation.
class QmlStatePropertyPropertyObserver : public Property::Observer, public virtual vyx::refcounted
{
public:
    QmlStatePropertyPropertyObserver(const vyx::refptr<Property>& property, QmlStatePropertyItem* item);

    // Called on whatever thread changes the property's translator.
    void translatorChanged(Property* property, const vyx::refptr<Translator>& translator) override;
    void stateChanged(Property*) override { }

    int getTranslatorType() const;
    Translator* getTranslator() const;
    void setPropertyState(const State& state);

private:
    vyx::refptr<Property> m_property;
    QPointer<QmlStatePropertyItem> m_item;
};

// An invisible item with which QML declares one property below the nearest node item: once a
// name, a translator type and a parent node with a node are known, the property exists at the
// node's path, "/" and the name, with the type's initial state when it had none. The item then
// observes that property for good. The QML engine's thread only.
class QmlStatePropertyItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QString name READ getName WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int translatorType READ getTranslatorType WRITE setTranslatorType NOTIFY translatorTypeChanged)
    Q_PROPERTY(Translator* translator READ getTranslator NOTIFY translatorChanged)
public:
    explicit QmlStatePropertyItem(QQuickItem* parent = nullptr);
    ~QmlStatePropertyItem() override;

    QString getName() const { return m_name; }
    void setName(const QString& name);
    int getTranslatorType() const;
    void setTranslatorType(int type);
    Translator* getTranslator() const;

    void createProperty();
    void connectParentNode();
    void findParentNode(QQuickItem* item);
    void onParentItemChanged(QQuickItem* item);

signals:
    void nameChanged(QString name);
    void translatorTypeChanged(int translatorType);
    void translatorChanged();

public slots:
    void onParentNodeChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    void componentComplete() override;

private:
    QString m_name;
    int32_t m_translatorType = -1;
    vyx::refptr<QmlStatePropertyPropertyObserver> m_observer;
    // Untyped for the same reason as the node item's parent pointer.
    QPointer<QObject> m_parentNode;
    QmlStateNodeItem* parentNode() const { return qobject_cast<QmlStateNodeItem*>(m_parentNode.data()); }
};
