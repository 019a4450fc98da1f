#include "StateMapQml/QmlStatePropertyItem.h"

#include <StateMap/StateMap.h>
#include <StateMap/TranslatorFactory.h>

#include <QDebug>

#include <stdexcept>

QmlStatePropertyPropertyObserver::QmlStatePropertyPropertyObserver(
    const vyx::refptr<Property>& property, QmlStatePropertyItem* item)
    : m_property(property)
    , m_item(item)
{
    if (m_property) {
        m_property->addObserver(this);
    }
}

void QmlStatePropertyPropertyObserver::translatorChanged(Property*, const vyx::refptr<Translator>&)
{
    if (m_item) {
        emit m_item->translatorChanged();
    }
}

int QmlStatePropertyPropertyObserver::getTranslatorType() const
{
    return m_property ? m_property->stateType() : -1;
}

Translator* QmlStatePropertyPropertyObserver::getTranslator() const
{
    // The property keeps its translator alive; QML never owns it.
    return m_property ? m_property->translator().get() : nullptr;
}

void QmlStatePropertyPropertyObserver::setPropertyState(const State& state)
{
    if (m_property) {
        m_property->replace(state, true);
    }
}

QmlStatePropertyItem::QmlStatePropertyItem(QQuickItem* parent)
    : QQuickItem(parent)
{ }

QmlStatePropertyItem::~QmlStatePropertyItem() = default;

void QmlStatePropertyItem::setName(const QString& name)
{
    if (name == m_name) {
        return;
    }
    m_name = name;
    createProperty();
    emit nameChanged(m_name);
}

int QmlStatePropertyItem::getTranslatorType() const
{
    if (m_observer && m_observer->getTranslator()) {
        return m_observer->getTranslator()->stateType();
    }
    return m_translatorType;
}

void QmlStatePropertyItem::setTranslatorType(int type)
{
    if (type == m_translatorType) {
        return;
    }
    m_translatorType = type;
    createProperty();
    emit translatorTypeChanged(m_translatorType);
}

Translator* QmlStatePropertyItem::getTranslator() const
{
    return m_observer ? m_observer->getTranslator() : nullptr;
}

void QmlStatePropertyItem::findParentNode(QQuickItem* item)
{
    while (item && !qobject_cast<QmlStateNodeItem*>(item)) {
        item = item->parentItem();
    }
    m_parentNode = qobject_cast<QmlStateNodeItem*>(item);
    if (!parentNode() && window()) {
        qCritical() << "QmlStatePropertyItem not instantiated within QmlStateNodeItem";
    }
}

void QmlStatePropertyItem::connectParentNode()
{
    if (QmlStateNodeItem* node = parentNode()) {
        connect(node, &QmlStateNodeItem::stateNodeChanged, this, &QmlStatePropertyItem::onParentNodeChanged,
            Qt::UniqueConnection);
    }
}

void QmlStatePropertyItem::itemChange(ItemChange change, const ItemChangeData& value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemParentHasChanged) {
        findParentNode(value.item);
        connectParentNode();
        createProperty();
    }
}

void QmlStatePropertyItem::componentComplete()
{
    QQuickItem::componentComplete();
    // QML gives an item its parent before that parent has one of its own: search once more now
    // that the whole tree is built.
    onParentItemChanged(parentItem());
}

void QmlStatePropertyItem::onParentNodeChanged()
{
    onParentItemChanged(parentItem());
}

void QmlStatePropertyItem::onParentItemChanged(QQuickItem* item)
{
    findParentNode(item);
    connectParentNode();
    createProperty();
}

void QmlStatePropertyItem::createProperty()
{
    // A name given by a later binding must not leave the property at the node's path and "/".
    QmlStateNodeItem* nodeItem = parentNode();
    if (!nodeItem || m_observer || m_translatorType < 0 || m_name.isEmpty()) {
        return;
    }
    vyx::refptr<StateNode> node = nodeItem->getStateNode();
    if (!node) {
        return;
    }
    const std::string path = node->path() + "/" + m_name.toStdString();
    const vyx::refptr<StateMap>& map = node->stateMap();
    if (!map) {
        return;
    }
    try {
        vyx::refptr<Property> property = map->getProperty(path);
        m_observer = vyx::make<QmlStatePropertyPropertyObserver>(property, this);
        const int existing = property ? property->stateType() : -1;
        if (existing != m_translatorType) {
            if (existing != -1) {
                throw std::logic_error(QStringLiteral("The path %1 could not be created because it already exists")
                                           .arg(QString::fromStdString(path))
                                           .toStdString());
            }
            const State initial = map->translatorFactory()->createInitialState(m_translatorType);
            if (initial.type() == -1) {
                throw std::logic_error(QStringLiteral("Couldn't create state of type %1 for path %2")
                                           .arg(m_translatorType)
                                           .arg(QString::fromStdString(path))
                                           .toStdString());
            }
            m_observer->setPropertyState(initial);
        }
        emit translatorChanged();
    } catch (const std::logic_error& error) {
        qWarning().noquote() << error.what();
    }
}
