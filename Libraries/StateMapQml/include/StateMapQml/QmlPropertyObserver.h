#pragma once

#include "StateMapQml/MetaTypes.h"
#include <StateMap/Property.h>

#include <vyx/refcounted.h>

#include <QQuickItem>
#include <QStringList>

#include <mutex>

class QmlPropertyObserver;

// What the watched properties see of a QmlPropertyObserver; held weakly by them.
class QmlPropertyObserverInternal : public Property::Observer, public vyx::refcounted
{
public:
    explicit QmlPropertyObserverInternal(QmlPropertyObserver* owner);

    // Any thread the tree reports on; translator changes are of no interest here.
    void translatorChanged(Property*, const vyx::refptr<Translator>&) override { }
    void stateChanged(Property* property) override;
    // Blocks while a report is being passed on, so the item is never used once this returns.
    void detach();

private:
    std::recursive_mutex m_lock;
    QmlPropertyObserver* m_owner;
};

// A QML item that watches a list of paths of one tree and tells QML which of them changed.
class QmlPropertyObserver : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QStringList paths READ getPaths WRITE setPaths NOTIFY pathsChanged)
    Q_PROPERTY(StateMap* stateMap READ getStateMap WRITE setStateMap NOTIFY stateMapChanged)
public:
    explicit QmlPropertyObserver(QQuickItem* parent = nullptr);
    ~QmlPropertyObserver() override;

    void setPaths(const QStringList& paths);
    QStringList getPaths() const { return m_paths; }
    void setStateMap(StateMap* map);
    StateMap* getStateMap() const { return m_stateMap.get(); }

    // Keeps the first of several paths that differ only in letter case.
    static QStringList removeDuplicates(const QStringList& paths);
    void updateObservedPaths(const QStringList& paths);

signals:
    void pathsChanged();
    void stateMapChanged();
    void propertyStateChanged(QString path);

private:
    vyx::refptr<StateMap> m_stateMap;
    QStringList m_paths;
    vyx::refptr<QmlPropertyObserverInternal> m_internal;
};
