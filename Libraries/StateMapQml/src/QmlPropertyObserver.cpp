#include "StateMapQml/QmlPropertyObserver.h"

QmlPropertyObserverInternal::QmlPropertyObserverInternal(QmlPropertyObserver* owner)
    : m_owner(owner)
{ }

void QmlPropertyObserverInternal::stateChanged(Property* property)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_owner && m_owner->isEnabled()) {
        emit m_owner->propertyStateChanged(QString::fromStdString(property->path()));
    }
}

void QmlPropertyObserverInternal::detach()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_owner = nullptr;
}

QmlPropertyObserver::QmlPropertyObserver(QQuickItem* parent)
    : QQuickItem(parent)
    , m_internal(vyx::make<QmlPropertyObserverInternal>(this))
{ }

QmlPropertyObserver::~QmlPropertyObserver()
{
    m_internal->detach();
    m_internal.reset();
}

QStringList QmlPropertyObserver::removeDuplicates(const QStringList& paths)
{
    QStringList unique;
    for (const QString& path : paths) {
        if (!unique.contains(path, Qt::CaseInsensitive)) {
            unique.append(path);
        }
    }
    return unique;
}

void QmlPropertyObserver::setPaths(const QStringList& paths)
{
    if (paths == m_paths) {
        return;
    }
    const QStringList unique = removeDuplicates(paths);
    updateObservedPaths(unique);
    m_paths = unique;
    emit pathsChanged();
}

void QmlPropertyObserver::updateObservedPaths(const QStringList& paths)
{
    if (!m_stateMap) {
        return;
    }
    // Paths name properties exactly: two that differ in case are two properties.
    QStringList removed = m_paths;
    for (const QString& path : paths) {
        if (m_paths.contains(path, Qt::CaseSensitive)) {
            removed.removeAll(path);
            continue;
        }
        m_stateMap->getProperty(path.toStdString())->addObserver(m_internal.get());
    }
    for (const QString& path : removed) {
        m_stateMap->getProperty(path.toStdString())->removeObserver(m_internal.get());
    }
}

void QmlPropertyObserver::setStateMap(StateMap* map)
{
    if (map == m_stateMap.get()) {
        return;
    }
    m_stateMap = vyx::refptr<StateMap>(map);
    emit stateMapChanged();
}
