#pragma once

#include "StateMap/State.h"
#include "StateMap/StateChannel.h"
#include "StateMap/Translator.h"
#include "StateMap/WeakHandle.h"

#include <vyx/refcounted.h>

#include <QVariant>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class StateMap;
class TranslatorFactory;

// A small lock for the property's lists: spins without sleeping, and lets a nested use on the
// thread that already holds it pass without taking it.
class SpinLock
{
public:
    // True when this call took the lock (and must release it); false for a nested use.
    bool lock();
    void unlock();

private:
    std::atomic<int32_t> m_word { 1 };
    std::atomic<std::thread::id> m_holder {};
};

class SpinLockGuard
{
public:
    explicit SpinLockGuard(SpinLock& lock)
        : m_lock(lock)
        , m_owned(lock.lock())
    { }
    ~SpinLockGuard();
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    SpinLock& m_lock;
    bool m_owned;
};

// One value of the property tree at a slash-separated path. Its Translator holds and interprets
// the current State; observers are told about changes on the thread that made them (or on the
// map's idle thread when the map defers them); filters may refuse changes. Observers and filters
// are held weakly: the property never keeps them alive. Created only by the StateMap.
class Property : public vyx::refcounted
{
public:
    class Observer : public virtual vyx::Irefcounted
    {
    public:
        ~Observer() override = default;
        virtual void translatorChanged(Property* property, const vyx::refptr<Translator>& translator);
        virtual void stateChanged(Property* property) = 0;
    };

    class Filter : public vyx::refcounted
    {
    public:
        ~Filter() override = default;
        // True allows the change; the state is read-only here. Asked with Replace or Modify.
        virtual bool checkStateOperation(StateChannel::MessageType type, const State& state) = 0;
        // Removes the filter from its property; false when it was not registered.
        virtual bool unregister();
        virtual void registered(Property* property);
        Property* filteredProperty() const { return m_property.load(); }

        // A filter that answers true here is told, once a state it and every other filter
        // allowed has become the property's value (`previous` the value before), on the changing
        // thread and before any observer; also while a state file is being restored, when
        // observers are not told. Asked once, when the filter is added.
        virtual bool wantsAppliedStates() const { return false; }
        virtual void stateApplied(Property* property, const State& previous, const State& applied);

    protected:
        std::atomic<Property*> m_property { nullptr };
    };

    Property(std::string path, vyx::refptr<TranslatorFactory> factory, vyx::weakptr<StateMap> map);
    ~Property() override;

    virtual vyx::refptr<Translator> translator();
    virtual int stateType();
    virtual const std::string& path();
    virtual bool replace(const State& state, bool announce);
    virtual bool modify(const State& state, bool announce);
    virtual void set(const State& state, bool notify);
    virtual void notifyStateChange();
    virtual void setNotifyInIdle(bool notifyInIdle);
    virtual void notifyTranslatorChange();
    virtual void notify(const State& state, int previousType);

    // The current value (sharing its bytes), or the empty state without translator.
    State state();
    // Stores a start value without notifying; a saved value of the installed state file wins
    // unless `force` is set. False when nothing was stored.
    bool setInitialState(const State& state, bool force);
    vyx::refptr<Translator> createTranslator(int type);

    bool filter(int messageType, const State& state);
    void addFilter(Filter* filter);
    void removeFilter(Filter* filter);
    bool hasFilter();
    bool hasLocalFilter();
    bool hasRemoteFilter();
    int localFilterCount();
    int remoteFilterCount();

    void addObserver(Observer* observer);
    void removeObserver(Observer* observer);

    void incRemoteUsage() { ++m_remoteUsage; }
    void decRemoteUsage() { --m_remoteUsage; }
    int remoteUsageCount() const { return m_remoteUsage.load(); }

    void setIsUserAssignable(bool asInput, bool asOutput);
    bool isUserAssignableAsInput();
    bool isUserAssignableAsOutput();
    void processMetaDataModify(const State& state);
    State metaData();

    bool hasBeenSet();
    bool notifyInIdle() const { return m_notifyInIdle.load(); }

    static QVariant getQVariant(StateMap* map, const std::string& path);

    vyx::refptr<StateMap> map() const;
    const vyx::refptr<TranslatorFactory>& factory() const { return m_factory; }

    template<class T> vyx::refptr<T> translatorAs() { return vyx::dynamic_pointer_cast<T>(translator()); }

protected:
    // The property's own translator and type; a redirect property's overrides of `translator`
    // and `stateType` answer for its target, but its change operations act on its own.
    vyx::refptr<Translator> ownTranslator();
    int ownStateType();
    void exchangeTranslator(const vyx::refptr<Translator>& translator);

    std::vector<vyx::weakptr<Observer>> observerSnapshot();

    SpinLock m_lock;
    // Set by a property whose translator() answers for another property: a change then looks
    // the translator up instead of taking the one that made it.
    bool m_forwardsTranslator = false;

private:
    friend class StateMap;
    class ObserverList;
    // The current observer list, read while the property's reader count holds every list that
    // an edit replaces: notifying walks it without copying or locking, and an edit installs a new
    // list and frees replaced ones only once no reader is left.
    class ObserverListRef
    {
    public:
        ObserverListRef() = default;
        ObserverListRef(ObserverList* list, std::atomic<int32_t>* readers);
        ObserverListRef(const ObserverListRef&) = delete;
        ObserverListRef& operator=(const ObserverListRef&) = delete;
        ~ObserverListRef();
        const ObserverList* operator->() const { return m_list; }
        explicit operator bool() const { return m_list != nullptr; }

    private:
        ObserverList* m_list = nullptr;
        std::atomic<int32_t>* m_readers = nullptr;
    };
    ObserverListRef observerList();
    // Installs `next`; the caller holds the lock.
    void installObservers(ObserverList* next);
    // What `set` (state, true) does, for the map that computed `state` with `translator` from a
    // value of `currentType`: no second look at the translator and the map on the path every
    // audio-thread change takes.
    void store(State&& state, Translator* translator, int currentType, StateMap& map);
    // The notification proper; the map is the live one this property belongs to.
    void notifyObservers(StateMap& map);
    void replaceMetaData(int localDelta, const State* modify);
    void tellFiltersApplied(const State& previous, const State& applied);

    WeakHandle<StateMap> m_map;
    std::vector<vyx::weakptr<Filter>> m_filters;
    std::atomic<ObserverList*> m_observers { nullptr };
    std::atomic<int32_t> m_observerReaders { 0 };
    // Lists replaced while a reader may still walk them; guarded by the lock.
    std::vector<ObserverList*> m_retiredObservers;
    vyx::refptr<TranslatorFactory> m_factory;
    vyx::refptr<Translator> m_translator;
    // The same translator's address, for comparing without the lock.
    std::atomic<Translator*> m_ownTranslator { nullptr };
    std::string m_path;
    std::atomic<int32_t> m_remoteUsage { 0 };
    std::atomic<bool> m_notifyInIdle { false };
    // Set for good once a filter that wants applied states is added, so that other properties
    // never walk their filters twice per change.
    std::atomic<bool> m_tellsAppliedStates { false };
    State m_metaData;
    // The two filter counts of the metadata, readable without taking a copy of it on every change.
    std::atomic<int32_t> m_localFilters { 0 };
    std::atomic<int32_t> m_remoteFilters { 0 };
    // Guards the translator reference and the metadata block, which any thread may read while
    // the idle thread exchanges them.
    mutable SpinLock m_fieldLock;

    // Work left for the map's idle pass by changes made on a real-time thread: deferred
    // notifications and the translator's change signals. The property is in the map's idle list
    // (holding a reference) while `m_inIdleList` is set.
    std::atomic<Property*> m_idleNext { nullptr };
    std::atomic<bool> m_inIdleList { false };
    std::atomic<uint32_t> m_idleNotifications { 0 };
    std::atomic<bool> m_idleSignals { false };
};

// Allows every change (answer true) or refuses every change (answer false). The answer may be
// changed at any time from any thread; checks run on whichever thread changes the property.
class SimpleFilter : public Property::Filter
{
public:
    explicit SimpleFilter(bool allow = true)
        : m_allow(allow)
    { }
    ~SimpleFilter() override;
    bool checkStateOperation(StateChannel::MessageType, const State&) override { return m_allow.load(); }

    bool answer() const { return m_allow.load(); }
    void setAnswer(bool allow) { m_allow.store(allow); }

private:
    std::atomic<bool> m_allow;
};

// A reader bound to one property: `get` casts the property's translator to T and returns the
// getter's result.
template<class T, class R, R (T::*Getter)()> class PropertyGet
{
public:
    explicit PropertyGet(vyx::refptr<Property> property)
        : m_property(std::move(property))
    {
        if (!m_property) {
            throw std::runtime_error("PropertyGet Property is null.");
        }
    }

    R get() const
    {
        vyx::refptr<T> translator = m_property->template translatorAs<T>();
        if (!translator) {
            throw std::runtime_error("PropertyGet Translator is null.");
        }
        return ((*translator).*Getter)();
    }
    R operator()() const { return get(); }

private:
    vyx::refptr<Property> m_property;
};
