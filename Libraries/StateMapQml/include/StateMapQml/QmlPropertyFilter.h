#pragma once

#include "StateMapQml/QObjProperty.h"

#include <StateMap/Property.h>

#include <QMetaMethod>
#include <QQuickItem>

#include <mutex>
#include <thread>

class QmlPropertyFilter;

// What the filtered property sees of a QmlPropertyFilter; held weakly by it. With the item gone
// every operation passes.
class TheFilter : public Property::Filter
{
public:
    explicit TheFilter(QmlPropertyFilter* owner);
    // Any thread that changes the property.
    bool checkStateOperation(StateChannel::MessageType type, const State& state) override;
    // Blocks while a check is being answered, so the item is never used once this returns.
    void detach();

private:
    // Recursive: a replay from acceptChange() asks this filter again on the same thread.
    std::recursive_mutex m_lock;
    QmlPropertyFilter* m_owner;
};

// A QML item that holds back changes of one property while it is active, asks QML for the
// user's word (userInputRequired) and applies the held change on acceptChange(). A QML function
// isActive(), when the item declares one, decides instead of `active` for checks on the item's
// own thread.
class QmlPropertyFilter : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QObjProperty* filterProperty READ filterProperty WRITE setFilterProperty NOTIFY filterPropertyChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    explicit QmlPropertyFilter(QQuickItem* parent = nullptr);
    ~QmlPropertyFilter() override;

    QObjProperty* filterProperty() const { return m_filterProperty; }
    void setFilterProperty(QObjProperty* property);
    bool active() const { return m_active; }
    void setActive(bool active);

    // Any thread that changes the property; true lets the operation pass.
    bool checkStateOperation(StateChannel::MessageType type, const State& state);
    void addFilter();
    void removeFilter();

public slots:
    // The item's thread.
    void acceptChange();

signals:
    void filterPropertyChanged();
    void activeChanged();
    void userInputRequired();
    void changeAccepted();

private:
    bool askActive();
    void setReplayThread(std::thread::id thread);

    QObjProperty* m_filterProperty = nullptr;
    std::atomic<bool> m_active { false };
    bool m_confirmationLookedUp = false;
    QMetaMethod m_confirmation;
    vyx::refptr<TheFilter> m_filter;
    // Guards the held and the accepted operation, written by checks on any thread.
    std::mutex m_lock;
    int m_heldType = 0;
    State m_heldState;
    int m_acceptedType = 0;
    State m_acceptedState;
    // The thread replaying in acceptChange(), and whether its modify has passed this filter.
    std::thread::id m_replayThread;
    bool m_modifyReplayPassed = false;
};

// A QML object that refuses every change of one property while it is active.
class QmlSimplePropertyFilter : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObjProperty* filterProperty READ filterProperty WRITE setFilterProperty NOTIFY filterPropertyChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
public:
    explicit QmlSimplePropertyFilter(QObject* parent = nullptr);
    ~QmlSimplePropertyFilter() override;

    QObjProperty* filterProperty() const { return m_filterProperty; }
    void setFilterProperty(QObjProperty* property);
    bool active() const { return m_active; }
    void setActive(bool active);

signals:
    void filterPropertyChanged();
    void activeChanged();

private:
    QObjProperty* m_filterProperty = nullptr;
    bool m_active = false;
    vyx::refptr<SimpleFilter> m_filter;
};
