#include "StateMap/Property.h"

#include "StateMap/Logging.h"
#include "StateMap/StateDeSerializer.h"
#include "StateMap/StateMap.h"
#include "StateMap/StateTypes.h"
#include "StateMap/TranslatorFactory.h"

#include <Platform/RealtimeThread.h>

#include <algorithm>
#include <cstring>

using namespace statebytes;

namespace {

constexpr int kMetaDataSize = 12;

State makeFilterCountModify(int32_t delta)
{
    char* d = nullptr;
    State state(StateTypes::MetaRemoteFilterCount, 4, &d);
    putInt32(d, 0, delta);
    return state;
}

} // namespace

// The observers as registered, never changed once published: an edit builds a new list. Each
// entry keeps the observer's address beside its life sign, so that telling it takes a reference
// without a run-time type check.
class Property::ObserverList
{
public:
    struct Entry
    {
        vyx::weakptr<vyx::Irefcounted> life;
        Observer* observer;
    };
    std::vector<Entry> entries;
};

Property::ObserverListRef::ObserverListRef(ObserverList* list, std::atomic<int32_t>* readers)
    : m_list(list)
    , m_readers(readers)
{ }

Property::ObserverListRef::~ObserverListRef()
{
    if (m_readers) {
        m_readers->fetch_sub(1);
    }
}

// ---- SpinLock --------------------------------------------------------------------------------

bool SpinLock::lock()
{
    const std::thread::id self = std::this_thread::get_id();
    for (;;) {
        int32_t expected = 1;
        if (m_word.compare_exchange_strong(expected, 0, std::memory_order_seq_cst)) {
            // The holder is only compared by the thread that wrote it: no ordering needed, and
            // a plain store keeps the lock at one locked instruction each way.
            m_holder.store(self, std::memory_order_relaxed);
            return true;
        }
        // A nested use on the thread that holds the lock proceeds without it.
        if (m_holder.load(std::memory_order_relaxed) == self) {
            return false;
        }
    }
}

void SpinLock::unlock()
{
    m_holder.store(std::thread::id(), std::memory_order_relaxed);
    int32_t expected = 0;
    if (!m_word.compare_exchange_strong(expected, 1, std::memory_order_seq_cst)) {
        throw std::runtime_error("testAndSetOrdered failed in SpinLock::unlock");
    }
}

SpinLockGuard::~SpinLockGuard()
{
    if (m_owned) {
        try {
            m_lock.unlock();
        } catch (const std::exception& error) {
            qCCritical(log_vyx_statemap) << error.what();
        }
    }
}

// ---- Observer and Filter -------------------------------------------------------------------

void Property::Observer::translatorChanged(Property*, const vyx::refptr<Translator>&) { }

bool Property::Filter::unregister()
{
    Property* property = m_property.exchange(nullptr);
    if (!property) {
        return false;
    }
    property->removeFilter(this);
    return true;
}

void Property::Filter::registered(Property* property)
{
    m_property.store(property);
}

void Property::Filter::stateApplied(Property*, const State&, const State&) { }

SimpleFilter::~SimpleFilter() = default;

// ---- Property ------------------------------------------------------------------------------

Property::Property(std::string path, vyx::refptr<TranslatorFactory> factory, vyx::weakptr<StateMap> map)
    : m_map(map)
    , m_factory(std::move(factory))
    , m_path(std::move(path))
    , m_metaData(StateTypes::PropertyMetaData, kMetaDataSize)
{ }

Property::~Property()
{
    delete m_observers.load();
    for (ObserverList* retired : m_retiredObservers) {
        delete retired;
    }
}

vyx::refptr<StateMap> Property::map() const
{
    return m_map.lock();
}

vyx::refptr<Translator> Property::ownTranslator()
{
    SpinLockGuard guard(m_fieldLock);
    return m_translator;
}

int Property::ownStateType()
{
    vyx::refptr<Translator> translator = ownTranslator();
    return translator ? translator->stateType() : -1;
}

void Property::exchangeTranslator(const vyx::refptr<Translator>& translator)
{
    vyx::refptr<Translator> previous;
    {
        SpinLockGuard guard(m_fieldLock);
        previous = m_translator;
        m_translator = translator;
        m_ownTranslator.store(translator.get());
    }
    // `previous` is released here, outside the lock.
}

vyx::refptr<Translator> Property::translator()
{
    return ownTranslator();
}

int Property::stateType()
{
    return ownStateType();
}

const std::string& Property::path()
{
    return m_path;
}

State Property::state()
{
    // Through the virtual accessor: a redirect property reads its target's value.
    vyx::refptr<Translator> translator = this->translator();
    return translator ? translator->propertyState() : State();
}

bool Property::replace(const State& state, bool announce)
{
    vyx::refptr<StateMap> map = m_map.lock();
    const int previousType = ownStateType();
    if (filter(StateChannel::Replace, state)) {
        if (map && announce) {
            map->sendStateInfo(this, state);
        }
        notify(state, previousType);
        return true;
    }
    if (map) {
        map->sendStateInfo(this, state);
    }
    return false;
}

bool Property::modify(const State& state, bool announce)
{
    if (StateTypes::isMetaDataModify(state.type())) {
        processMetaDataModify(state);
        return true;
    }
    vyx::refptr<StateMap> map = m_map.lock();
    if (!filter(StateChannel::Modify, state)) {
        if (map) {
            map->sendStateInfo(this, state);
        }
        return false;
    }
    vyx::refptr<Translator> translator = ownTranslator();
    if (!translator) {
        // Nothing can merge a delta into a value that does not exist yet.
        qCWarning(log_vyx_statemap) << "Property::modify" << m_path.c_str() << "has no translator; modify refused";
        return false;
    }
    const State current = translator->propertyState();
    return replace(translator->modifyState(current, state), announce);
}

void Property::set(const State& state, bool notifyObservers)
{
    const int previousType = ownStateType();
    if (notifyObservers) {
        notify(state, previousType);
        return;
    }
    if (state.type() == previousType) {
        return;
    }
    vyx::refptr<Translator> translator = createTranslator(state.type());
    exchangeTranslator(translator);
    if (translator) {
        translator->setState(state);
    } else if (state.type() != -1) {
        qCWarning(log_vyx_statemap) << "virtual void Property::set(const State&, bool)"
                                    << "no valid Translator found";
    }
    notifyTranslatorChange();
}

void Property::store(State&& state, Translator* translator, int currentType, StateMap& map)
{
    // Anything but the common case (the translator that computed the value is still the
    // property's own, the type stays, no filter wants to see applied values) takes the general
    // path.
    if (!translator || translator != m_ownTranslator.load() || state.type() != currentType
        || m_tellsAppliedStates.load(std::memory_order_relaxed)) {
        set(state, true);
        return;
    }
    translator->setState(std::move(state));
    if (!map.checkAndDeferStateChange(this)) {
        notifyObservers(map);
    }
}

void Property::notify(const State& state, int previousType)
{
    const bool tellFilters = m_tellsAppliedStates.load(std::memory_order_relaxed);
    State previous;
    if (tellFilters) {
        if (vyx::refptr<Translator> current = ownTranslator()) {
            previous = current->propertyState();
        }
    }
    const bool typeChanged = state.type() != previousType;
    vyx::refptr<Translator> translator;
    if (typeChanged) {
        translator = createTranslator(state.type());
        exchangeTranslator(translator);
    } else {
        translator = ownTranslator();
    }
    if (translator) {
        translator->setState(state);
    } else if (state.type() != -1) {
        qCWarning(log_vyx_statemap) << "virtual void Property::notify(const State&, int)"
                                    << "no valid Translator found";
    }
    if (typeChanged) {
        notifyTranslatorChange();
    }
    if (tellFilters) {
        tellFiltersApplied(previous, state);
    }
    vyx::refptr<StateMap> map = m_map.lock();
    if (map && !map->checkAndDeferStateChange(this)) {
        notifyObservers(*map);
    }
}

vyx::refptr<Translator> Property::createTranslator(int type)
{
    vyx::refptr<StateMap> map = m_map.lock();
    if (map) {
        const std::thread::id idle = map->idleThreadId();
        if (idle != std::thread::id() && idle != std::this_thread::get_id()) {
            qCCritical(log_vyx_statemap).noquote() << QStringLiteral(
                "The Property (%1) tries to create a new Translator in a different Thread than the idle Thread!!!")
                                                          .arg(QString::fromStdString(m_path));
            return vyx::refptr<Translator>();
        }
    }
    if (!m_factory) {
        return vyx::refptr<Translator>();
    }
    return m_factory->createTranslator(vyx::weakptr<Property>(this), type);
}

Property::ObserverListRef Property::observerList()
{
    if (!m_observers.load()) {
        return ObserverListRef();
    }
    // Counted before the list is read (both sequentially consistent): an edit that finds no
    // reader after installing a new list knows that nobody can still read the old one.
    m_observerReaders.fetch_add(1);
    return ObserverListRef(m_observers.load(), &m_observerReaders);
}

void Property::installObservers(ObserverList* next)
{
    if (ObserverList* previous = m_observers.exchange(next)) {
        m_retiredObservers.push_back(previous);
    }
    if (m_observerReaders.load() == 0) {
        for (ObserverList* retired : m_retiredObservers) {
            delete retired;
        }
        m_retiredObservers.clear();
    }
}

std::vector<vyx::weakptr<Property::Observer>> Property::observerSnapshot()
{
    std::vector<vyx::weakptr<Observer>> snapshot;
    if (ObserverListRef list = observerList()) {
        snapshot.reserve(list->entries.size());
        for (const ObserverList::Entry& entry : list->entries) {
            snapshot.emplace_back(entry.life);
        }
    }
    return snapshot;
}

void Property::notifyStateChange()
{
    if (vyx::refptr<StateMap> map = m_map.lock()) {
        notifyObservers(*map);
    }
}

void Property::notifyObservers(StateMap& map)
{
    // While a state file is restored nobody is told; the owner calls updateObservers afterwards.
    if (map.stateDeSerializer()) {
        return;
    }
    if (ObserverListRef list = observerList()) {
        for (const ObserverList::Entry& entry : list->entries) {
            if (vyx::refptr<vyx::Irefcounted> alive = entry.life.lock()) {
                entry.observer->stateChanged(this);
            }
        }
    }
    if (map.notifyTranslatorsOnStateChange()) {
        // A real-time thread emits no signal: a queued receiver would make it post an event.
        // The translator's signals follow in the map's idle pass.
        if (platform::realtime::isCurrentThreadMarked()) {
            map.queueTranslatorSignals(this);
        } else if (vyx::refptr<Translator> translator = ownTranslator()) {
            translator->onStateChanged();
        }
    }
}

void Property::setNotifyInIdle(bool notifyInIdle)
{
    m_notifyInIdle.store(notifyInIdle);
}

void Property::notifyTranslatorChange()
{
    vyx::refptr<Translator> current = translator();
    if (ObserverListRef list = observerList()) {
        for (const ObserverList::Entry& entry : list->entries) {
            if (vyx::refptr<vyx::Irefcounted> alive = entry.life.lock()) {
                entry.observer->translatorChanged(this, current);
            }
        }
    }
}

bool Property::setInitialState(const State& state, bool force)
{
    vyx::refptr<Translator> translator = ownTranslator();
    if (!translator) {
        return false;
    }
    if (!force) {
        vyx::refptr<StateMap> map = m_map.lock();
        if (map && map->deserializerContainsState(m_path)) {
            return false;
        }
    }
    translator->setState(state);
    return true;
}

bool Property::filter(int messageType, const State& state)
{
    vyx::refptr<Translator> translator = ownTranslator();
    if (!translator) {
        return true;
    }
    // Walk a copy, so filters added or removed meanwhile on other threads cannot disturb us.
    std::vector<vyx::weakptr<Filter>> filters;
    {
        SpinLockGuard guard(m_lock);
        filters = m_filters;
    }
    for (const vyx::weakptr<Filter>& entry : filters) {
        vyx::refptr<Filter> filter = entry.lock();
        if (!filter) {
            continue;
        }
        if (!filter->checkStateOperation(static_cast<StateChannel::MessageType>(messageType), state)) {
            translator->onStateRejected();
            return false;
        }
    }
    return true;
}

void Property::tellFiltersApplied(const State& previous, const State& applied)
{
    std::vector<vyx::weakptr<Filter>> filters;
    {
        SpinLockGuard guard(m_lock);
        filters = m_filters;
    }
    for (const vyx::weakptr<Filter>& entry : filters) {
        if (vyx::refptr<Filter> filter = entry.lock()) {
            if (filter->wantsAppliedStates()) {
                filter->stateApplied(this, previous, applied);
            }
        }
    }
}

void Property::replaceMetaData(int localDelta, const State* modify)
{
    SpinLockGuard guard(m_fieldLock);
    char* d = nullptr;
    State next = State::clone(m_metaData, &d);
    if (localDelta != 0) {
        putInt32(d, 0, getInt32(d, 0) + localDelta);
    }
    if (modify) {
        if (modify->type() == StateTypes::MetaRemoteFilterCount && modify->hasBytes(0, 4)) {
            putInt32(d, 4, getInt32(d, 4) + modify->readInt32(0));
        } else if (modify->type() == StateTypes::MetaUserAssignable && modify->hasBytes(0, 2)) {
            d[8] = static_cast<char>(modify->readByte(0));
            d[9] = static_cast<char>(modify->readByte(1));
        }
    }
    m_metaData = next;
    m_localFilters.store(getInt32(d, 0));
    m_remoteFilters.store(getInt32(d, 4));
}

State Property::metaData()
{
    SpinLockGuard guard(m_fieldLock);
    return m_metaData;
}

void Property::addFilter(Filter* filter)
{
    if (!filter) {
        return;
    }
    const vyx::weakptr<Filter> ref(filter);
    SpinLockGuard guard(m_lock);
    for (const vyx::weakptr<Filter>& entry : m_filters) {
        if (entry == ref) {
            return;
        }
    }
    m_filters.push_back(ref);
    filter->registered(this);
    if (filter->wantsAppliedStates()) {
        m_tellsAppliedStates.store(true);
    }
    replaceMetaData(+1, nullptr);
    if (vyx::refptr<StateMap> map = m_map.lock()) {
        map->sendStateModify(this, makeFilterCountModify(+1));
    }
}

void Property::removeFilter(Filter* filter)
{
    const vyx::weakptr<Filter> ref(filter);
    SpinLockGuard guard(m_lock);
    int removed = 0;
    auto keep = m_filters.begin();
    for (auto it = m_filters.begin(); it != m_filters.end(); ++it) {
        if ((filter && *it == ref) || !it->lock()) {
            ++removed;
            continue;
        }
        if (keep != it) {
            *keep = std::move(*it);
        }
        ++keep;
    }
    m_filters.erase(keep, m_filters.end());
    // The count follows the entries really removed (this filter, and any that died without
    // unregistering): a stray call must not make the routing believe the property has fewer
    // filters than it has, nor tell the other side so.
    if (removed == 0) {
        return;
    }
    replaceMetaData(-removed, nullptr);
    if (vyx::refptr<StateMap> map = m_map.lock()) {
        map->sendStateModify(this, makeFilterCountModify(-removed));
    }
}

int Property::localFilterCount()
{
    return m_localFilters.load();
}

int Property::remoteFilterCount()
{
    return m_remoteFilters.load();
}

bool Property::hasLocalFilter()
{
    return localFilterCount() > 0;
}

bool Property::hasRemoteFilter()
{
    return remoteFilterCount() > 0;
}

bool Property::hasFilter()
{
    return hasLocalFilter() || hasRemoteFilter();
}

void Property::addObserver(Observer* observer)
{
    const vyx::weakptr<vyx::Irefcounted> ref(static_cast<vyx::Irefcounted*>(observer));
    {
        SpinLockGuard guard(m_lock);
        const ObserverList* current = m_observers;
        if (current) {
            for (const ObserverList::Entry& entry : current->entries) {
                if (entry.life == ref) {
                    return;
                }
            }
        }
        auto* next = new ObserverList;
        if (current) {
            next->entries = current->entries;
        }
        next->entries.push_back({ ref, observer });
        installObservers(next);
    }
    if (!observer) {
        return;
    }
    // An observer added late sees the current value at once.
    vyx::refptr<Translator> current = translator();
    if (current && current->stateType() != -1) {
        observer->translatorChanged(this, current);
        observer->stateChanged(this);
    }
}

void Property::removeObserver(Observer* observer)
{
    const vyx::weakptr<vyx::Irefcounted> ref(static_cast<vyx::Irefcounted*>(observer));
    SpinLockGuard guard(m_lock);
    const ObserverList* current = m_observers;
    if (!current) {
        return;
    }
    std::vector<ObserverList::Entry> kept;
    for (const ObserverList::Entry& entry : current->entries) {
        if ((observer && entry.life == ref) || !entry.life.lock()) {
            continue;
        }
        kept.push_back(entry);
    }
    if (kept.size() == current->entries.size()) {
        return;
    }
    ObserverList* next = nullptr;
    if (!kept.empty()) {
        next = new ObserverList;
        next->entries = std::move(kept);
    }
    installObservers(next);
}

void Property::setIsUserAssignable(bool asInput, bool asOutput)
{
    char* d = nullptr;
    State state(StateTypes::MetaUserAssignable, 2, &d);
    d[0] = asInput ? 1 : 0;
    d[1] = asOutput ? 1 : 0;
    modify(state, false);
}

bool Property::isUserAssignableAsInput()
{
    return metaData().readByte(8) != 0;
}

bool Property::isUserAssignableAsOutput()
{
    return metaData().readByte(9) != 0;
}

void Property::processMetaDataModify(const State& state)
{
    replaceMetaData(0, &state);
}

bool Property::hasBeenSet()
{
    vyx::refptr<StateMap> map = m_map.lock();
    if (!map || !map->stateDeSerializer()) {
        return false;
    }
    return map->deserializerContainsState(m_path);
}

QVariant Property::getQVariant(StateMap* map, const std::string& path)
{
    if (!map) {
        return QVariant();
    }
    vyx::refptr<Property> property = map->findProperty(path);
    if (!property) {
        return QVariant();
    }
    vyx::refptr<Translator> translator = property->translator();
    if (!translator) {
        return QVariant();
    }
    return QVariant(translator->string());
}
