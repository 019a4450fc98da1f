#include "StateMapQml/QmlPropertyFilter.h"

#include <StateMap/StateMap.h>

#include <QThread>

#include <thread>

namespace {

constexpr int kReplace = 1;
constexpr int kModify = 2;

Property* propertyOf(QObjProperty* handle)
{
    return handle ? handle->prop() : nullptr;
}

} // namespace

TheFilter::TheFilter(QmlPropertyFilter* owner)
    : m_owner(owner)
{ }

bool TheFilter::checkStateOperation(StateChannel::MessageType type, const State& state)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_owner ? m_owner->checkStateOperation(type, state) : true;
}

void TheFilter::detach()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_owner = nullptr;
}

QmlPropertyFilter::QmlPropertyFilter(QQuickItem* parent)
    : QQuickItem(parent)
    , m_filter(vyx::make<TheFilter>(this))
{ }

QmlPropertyFilter::~QmlPropertyFilter()
{
    m_filter->detach();
    removeFilter();
    m_filter.reset();
}

void QmlPropertyFilter::addFilter()
{
    if (Property* property = propertyOf(m_filterProperty)) {
        property->addFilter(m_filter.get());
    }
}

void QmlPropertyFilter::removeFilter()
{
    if (Property* property = propertyOf(m_filterProperty)) {
        property->removeFilter(m_filter.get());
    }
}

void QmlPropertyFilter::setFilterProperty(QObjProperty* property)
{
    if (property == m_filterProperty) {
        return;
    }
    removeFilter();
    m_filterProperty = property;
    addFilter();
    emit filterPropertyChanged();
}

void QmlPropertyFilter::setActive(bool active)
{
    if (active == m_active.load()) {
        return;
    }
    m_active = active;
    emit activeChanged();
}

bool QmlPropertyFilter::askActive()
{
    bool answer = m_active.load();
    // A QML function can answer only on the item's own thread: a queued call returns nothing.
    if (QThread::currentThread() != thread()) {
        return answer;
    }
    if (!m_confirmationLookedUp) {
        m_confirmationLookedUp = true;
        const int index = metaObject()->indexOfMethod("isActive()");
        if (index >= 0) {
            m_confirmation = metaObject()->method(index);
        }
    }
    if (m_confirmation.isValid()) {
        QVariant result;
        if (m_confirmation.invoke(this, Qt::AutoConnection, Q_RETURN_ARG(QVariant, result))) {
            answer = result.toBool();
        }
    }
    return answer;
}

bool QmlPropertyFilter::checkStateOperation(StateChannel::MessageType type, const State& state)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (static_cast<int>(type) == m_acceptedType && state.equals(m_acceptedState)) {
            m_acceptedType = -1;
            m_acceptedState = State();
            m_modifyReplayPassed = type == kModify && m_replayThread == std::this_thread::get_id();
            return true;
        }
        // The tree applies a modify by replacing the merged value, which asks the filters once
        // more; that second question belongs to the replay that just passed.
        if (type == kReplace && m_modifyReplayPassed && m_replayThread == std::this_thread::get_id()) {
            m_modifyReplayPassed = false;
            return true;
        }
    }
    if (!askActive()) {
        return true;
    }
    if (type != kReplace && type != kModify) {
        return true;
    }
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_heldType = static_cast<int>(type);
        m_heldState = State::clone(state);
    }
    emit userInputRequired();
    return false;
}

void QmlPropertyFilter::acceptChange()
{
    Property* property = propertyOf(m_filterProperty);
    if (!m_filterProperty) {
        return;
    }
    int type = 0;
    State held;
    {
        // Released before the replay, which asks this filter again on this thread.
        std::lock_guard<std::mutex> guard(m_lock);
        m_acceptedType = m_heldType;
        m_acceptedState = m_heldState;
        type = m_heldType;
        held = m_heldState;
    }
    vyx::refptr<StateMap> map = property ? property->map() : vyx::refptr<StateMap>();
    if (map) {
        setReplayThread(std::this_thread::get_id());
        if (type == kModify) {
            map->stateModify(property->path(), held);
        } else if (type == kReplace) {
            map->stateReplace(property->path(), held);
        }
        setReplayThread(std::thread::id());
    }
    emit changeAccepted();
}

QmlSimplePropertyFilter::QmlSimplePropertyFilter(QObject* parent)
    : QObject(parent)
    , m_filter(vyx::make<SimpleFilter>(false))
{ }

QmlSimplePropertyFilter::~QmlSimplePropertyFilter()
{
    if (m_active) {
        if (Property* property = propertyOf(m_filterProperty)) {
            property->removeFilter(m_filter.get());
        }
    }
}

void QmlPropertyFilter::setReplayThread(std::thread::id thread)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_replayThread = thread;
    m_modifyReplayPassed = false;
}

void QmlSimplePropertyFilter::setActive(bool active)
{
    if (active == m_active) {
        return;
    }
    if (Property* property = propertyOf(m_filterProperty)) {
        if (active) {
            property->addFilter(m_filter.get());
        } else {
            property->removeFilter(m_filter.get());
        }
    }
    m_active = active;
    emit activeChanged();
}

void QmlSimplePropertyFilter::setFilterProperty(QObjProperty* property)
{
    if (property == m_filterProperty) {
        return;
    }
    if (m_active) {
        if (Property* old = propertyOf(m_filterProperty)) {
            old->removeFilter(m_filter.get());
        }
    }
    m_filterProperty = property;
    if (m_active) {
        if (Property* now = propertyOf(m_filterProperty)) {
            now->addFilter(m_filter.get());
        }
    }
    emit filterPropertyChanged();
}
