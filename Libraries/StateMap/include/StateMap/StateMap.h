#pragma once

#include "StateMap/Property.h"
#include "StateMap/StateChannel.h"
#include "StateMap/TranslatorFactory.h"

#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class RedirectProperty;
class StateDeSerializer;

// The process-wide property tree: path -> Property, with everything the properties share. It
// creates properties on demand, registers them with initial or restored values, routes every
// local change through the properties' filters and to the other side of its channel, handles the
// messages from that side and delivers deferred notifications on its idle thread.
class StateMap : public StateChannel
{
public:
    using PropertyTable = std::unordered_map<std::string, vyx::refptr<Property>>;

    StateMap(
        vyx::refptr<TranslatorFactory> factory, vyx::weakptr<PipeWriterInterface> pipeWriter, bool notifyTranslators);
    ~StateMap() override;

    // Messages from the other side.
    void stateReplace(const std::string& path, const State& state) override;
    void stateModify(const std::string& path, const State& state) override;
    void stateRequest(const std::string& path, State& state) override;
    void stateInfo(const std::string& path, const State& state) override;

    // Change routing, called by translators and properties (any thread).
    using StateChannel::sendStateInfo;
    using StateChannel::sendStateModify;
    using StateChannel::sendStateReplace;
    using StateChannel::sendStateRequest;
    virtual void sendStateReplace(Property* property, const State& state);
    virtual void sendStateModify(Property* property, const State& delta);
    // The same for a delta that `from` made, which spares a look at the property's translator
    // when it is that one, and at its value when `current` is the value `from` read to make the
    // delta. `from` must be alive for the call.
    void sendStateModify(Property* property, const State& delta, Translator* from, const State* current = nullptr);
    virtual void sendStateInfo(Property* property, const State& state);
    void sendStateRequest(Property* property);

    // The exits to the other side; a subclass may route them elsewhere.
    virtual void remoteStateInfo(const std::string& path, const State& state);
    virtual void remoteStateReplace(const std::string& path, const State& state);
    virtual void remoteStateModify(const std::string& path, const State& state);

    // Properties.
    vyx::refptr<Property> getProperty(const std::string& path);
    virtual vyx::refptr<Property> registerProperty(const std::string& path, const State& initial, bool overwrite);
    vyx::refptr<RedirectProperty> getRedirectProperty(const std::string& path);
    bool propertyExists(const std::string& path) const;
    // The property at the path, or null; never creates.
    vyx::refptr<Property> findProperty(const std::string& path) const;
    virtual void removeProperty(const std::string& path);
    void cloneStateHierarchy(
        const std::string& source, const std::string& destination, const std::set<std::string>& excluded);
    // Iteration without the map lock: only while no other thread adds or removes properties.
    PropertyTable::const_iterator begin() const { return m_properties.begin(); }
    PropertyTable::const_iterator end() const { return m_properties.end(); }
    // A copy of every entry, taken under the read lock.
    std::vector<std::pair<std::string, vyx::refptr<Property>>> snapshot() const;
    State createInitialState(int type);
    const vyx::refptr<TranslatorFactory>& translatorFactory() const { return m_factory; }

    // Threads.
    void captureRTThreadId();
    void captureIdleThreadId();
    std::thread::id idleThreadId() const { return m_idleThreadId.load(); }
    std::thread::id rtThreadId() const { return m_rtThreadId.load(); }
    std::vector<std::thread::id> idleThreadIds() const;

    void setUseRemoteFilter(bool useRemoteFilter) { m_useRemoteFilter = useRemoteFilter; }
    bool useRemoteFilter() const { return m_useRemoteFilter.load(); }
    bool notifyTranslatorsOnStateChange() const { return m_notifyTranslators; }

    // Notification control. True from `checkAndDeferStateChange` means the notification was
    // queued for the idle thread; the base never defers.
    virtual bool checkAndDeferStateChange(Property* property);
    // Idle thread: delivers the queued notifications in arrival order, then the work that
    // real-time threads left: their deferred notifications (grouped by property, each as often as
    // it was deferred) and the change signals of the translators they changed.
    void sendQueuedStateChanges();
    // Any thread, without lock or allocation: the translator of `property` emits its change
    // signals in the next idle pass instead of on the calling (real-time) thread.
    void queueTranslatorSignals(Property* property);
    // Makes every property notify its observers once.
    void updateObservers();
    bool isUpdatingObservers() const { return m_updatingObservers.load(); }

    // State files. While a de-serialiser is installed, properties notify nobody.
    StateDeSerializer* setStateDeSerializer(const QString& fileName);
    void resetStateDeSerializer();
    StateDeSerializer* stateDeSerializer() const { return m_deSerializerPtr.load(); }
    bool deserializerContainsState(const std::string& path);
    virtual bool parsePropertyState(const std::string& path, const State& state);

    // Diagnosis.
    virtual void dumpStatistics();
    void dumpPropertyMap(const QString& fileName);

protected:
    // The deferral of a map that defers: a property marked for idle notification, changed on any
    // thread but the idle thread, is queued for `sendQueuedStateChanges`; true when queued. On a
    // thread marked real-time it neither locks nor allocates.
    bool deferIdleNotification(Property* property);

    std::vector<vyx::refptr<Property>> m_queued;
    std::mutex m_queueLock;

private:
    friend class StateDeSerializer;
    // Puts the property into the idle list unless it is there already (lock-free push).
    void queueIdleWork(Property* property);
    void runIdleWork();
    // Installs `deSerializer` (taking it over) in place of the current one.
    void installStateDeSerializer(std::unique_ptr<StateDeSerializer> deSerializer);
    bool restoreFromDeSerializer(const std::string& path, const State& state);

    PropertyTable m_properties;
    vyx::refptr<TranslatorFactory> m_factory;
    std::atomic<std::thread::id> m_rtThreadId {};
    std::atomic<std::thread::id> m_idleThreadId {};
    std::vector<std::thread::id> m_idleThreadIds;
    mutable std::mutex m_idleIdsLock;
    mutable std::shared_mutex m_mapLock;
    std::unique_ptr<StateDeSerializer> m_deSerializer;
    std::atomic<StateDeSerializer*> m_deSerializerPtr { nullptr };
    std::atomic<bool> m_useRemoteFilter { true };
    const bool m_notifyTranslators;
    std::atomic<bool> m_updatingObservers { false };
    // The idle list: properties with work left by real-time threads, newest first.
    std::atomic<Property*> m_idleHead { nullptr };
};
