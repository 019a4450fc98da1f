#include "StateMap/StateMap.h"

#include "StateMap/ChildListTranslator.h"
#include "StateMap/Logging.h"
#include "StateMap/RedirectProperty.h"
#include "StateMap/StateDeSerializer.h"
#include "StateMap/StateTypes.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QTextStream>

#include <vyx/GDPR.h>

#include <Platform/RealtimeThread.h>

StateMap::StateMap(
    vyx::refptr<TranslatorFactory> factory, vyx::weakptr<PipeWriterInterface> pipeWriter, bool notifyTranslators)
    : StateChannel(pipeWriter)
    , m_factory(std::move(factory))
    , m_notifyTranslators(notifyTranslators)
{
    m_properties.max_load_factor(1.0f);
}

StateMap::~StateMap()
{
    m_deSerializerPtr.store(nullptr);
    m_deSerializer.reset();
    m_queued.clear();
    // Properties still in the idle list hold a reference each.
    for (Property* property = m_idleHead.exchange(nullptr); property;) {
        Property* next = property->m_idleNext.load();
        property->m_inIdleList.store(false);
        vyx::refptr<Property> adopted(property, false);
        property = next;
    }
    m_properties.clear();
    m_factory.reset();
}

// ---- Properties ------------------------------------------------------------------------------

vyx::refptr<Property> StateMap::findProperty(const std::string& path) const
{
    std::shared_lock<std::shared_mutex> lock(m_mapLock);
    auto it = m_properties.find(path);
    return it != m_properties.end() ? it->second : vyx::refptr<Property>();
}

bool StateMap::propertyExists(const std::string& path) const
{
    std::shared_lock<std::shared_mutex> lock(m_mapLock);
    return m_properties.find(path) != m_properties.end();
}

vyx::refptr<Property> StateMap::getProperty(const std::string& path)
{
    if (vyx::refptr<Property> existing = findProperty(path)) {
        return existing;
    }
    // Built outside the lock; a thread that was faster wins and this one is discarded.
    vyx::refptr<Property> created = vyx::make<Property>(path, m_factory, vyx::weakptr<StateMap>(this));
    {
        std::unique_lock<std::shared_mutex> lock(m_mapLock);
        vyx::refptr<Property>& slot = m_properties[path];
        if (slot) {
            return slot;
        }
        slot = created;
    }
    StateChannel::sendStateRequest(path);
    return created;
}

vyx::refptr<RedirectProperty> StateMap::getRedirectProperty(const std::string& path)
{
    if (vyx::refptr<RedirectProperty> existing = vyx::dynamic_pointer_cast<RedirectProperty>(findProperty(path))) {
        return existing;
    }
    vyx::refptr<RedirectProperty> created = vyx::make<RedirectProperty>(path, m_factory, vyx::weakptr<StateMap>(this));
    vyx::refptr<Property> replaced;
    {
        std::unique_lock<std::shared_mutex> lock(m_mapLock);
        vyx::refptr<Property>& slot = m_properties[path];
        if (vyx::refptr<RedirectProperty> raced = vyx::dynamic_pointer_cast<RedirectProperty>(slot)) {
            return raced;
        }
        replaced = slot;
        slot = created;
    }
    StateChannel::sendStateRequest(path);
    return created;
}

vyx::refptr<Property> StateMap::registerProperty(const std::string& path, const State& initial, bool overwrite)
{
    vyx::refptr<Property> property = getProperty(path);
    if (!overwrite && m_deSerializerPtr.load()) {
        if (restoreFromDeSerializer(path, initial)) {
            return property;
        }
    }
    if (overwrite || property->stateType() != initial.type()) {
        property->replace(initial, true);
    }
    return property;
}

bool StateMap::restoreFromDeSerializer(const std::string& path, const State& state)
{
    StateDeSerializer* deSerializer = m_deSerializerPtr.load();
    if (!deSerializer) {
        return false;
    }
    return deSerializer->parseState(deSerializer->lookupContainer(), deSerializer->basePath(),
        QString::fromUtf8(path.data(), static_cast<int>(path.size())), state);
}

void StateMap::removeProperty(const std::string& path)
{
    vyx::refptr<Property> removed;
    std::unique_lock<std::shared_mutex> lock(m_mapLock);
    auto it = m_properties.find(path);
    if (it != m_properties.end()) {
        removed = std::move(it->second);
        m_properties.erase(it);
    }
    lock.unlock();
}

std::vector<std::pair<std::string, vyx::refptr<Property>>> StateMap::snapshot() const
{
    std::shared_lock<std::shared_mutex> lock(m_mapLock);
    return std::vector<std::pair<std::string, vyx::refptr<Property>>>(m_properties.begin(), m_properties.end());
}

State StateMap::createInitialState(int type)
{
    return m_factory ? m_factory->createInitialState(type) : State();
}

void StateMap::cloneStateHierarchy(
    const std::string& source, const std::string& destination, const std::set<std::string>& excluded)
{
    vyx::refptr<Property> children = findProperty(source + "/children");
    if (!children) {
        return;
    }
    // A children path that holds something else than a child list ends the copy here.
    vyx::refptr<ChildListTranslator> list = children->translatorAs<ChildListTranslator>();
    if (!list) {
        return;
    }
    for (const CLTUtils::Child& child : CLTUtils::entries(list->propertyState())) {
        if (excluded.count(child.name) > 0) {
            continue;
        }
        const std::string relative = "/" + child.name;
        vyx::refptr<Property> from = getProperty(source + relative);
        vyx::refptr<Property> to = getProperty(destination + relative);
        to->set(State::clone(from->state()), true);
        cloneStateHierarchy(source + relative, destination + relative, excluded);
    }
}

// ---- Threads -----------------------------------------------------------------------------------

void StateMap::captureRTThreadId()
{
    m_rtThreadId.store(std::this_thread::get_id());
}

void StateMap::captureIdleThreadId()
{
    const std::thread::id self = std::this_thread::get_id();
    m_idleThreadId.store(self);
    std::lock_guard<std::mutex> guard(m_idleIdsLock);
    if (std::find(m_idleThreadIds.begin(), m_idleThreadIds.end(), self) == m_idleThreadIds.end()) {
        m_idleThreadIds.push_back(self);
    }
}

std::vector<std::thread::id> StateMap::idleThreadIds() const
{
    std::lock_guard<std::mutex> guard(m_idleIdsLock);
    return m_idleThreadIds;
}

// ---- Change routing ----------------------------------------------------------------------------

void StateMap::sendStateReplace(Property* property, const State& state)
{
    if (!property) {
        return;
    }
    const bool local = property->hasLocalFilter();
    const bool remote = property->hasRemoteFilter();
    const bool useRemote = m_useRemoteFilter.load();
    const std::string& path = property->path();
    if (local) {
        if (!property->filter(Replace, state)) {
            return;
        }
        property->set(state, true);
        if (remote && useRemote) {
            remoteStateReplace(path, state);
        } else {
            remoteStateInfo(path, state);
        }
        return;
    }
    if (remote) {
        if (useRemote) {
            remoteStateReplace(path, state);
        } else {
            remoteStateInfo(path, state);
        }
        return;
    }
    property->set(state, true);
    remoteStateInfo(path, state);
}

void StateMap::sendStateModify(Property* property, const State& delta)
{
    sendStateModify(property, delta, nullptr);
}

void StateMap::sendStateModify(Property* property, const State& delta, Translator* from, const State* current)
{
    if (!property) {
        return;
    }
    const std::string& path = property->path();
    if (StateTypes::isMetaDataModify(delta.type())) {
        remoteStateModify(path, delta);
        return;
    }
    const bool local = property->hasLocalFilter();
    const bool remote = property->hasRemoteFilter();
    const bool useRemote = m_useRemoteFilter.load();
    if (local && !property->filter(Modify, delta)) {
        return;
    }
    // One look at the translator serves the value sent ahead, the value the delta applies to and
    // the new value. The translator that made the delta is, but for a redirect, the property's
    // own: it needs neither the lock nor a count.
    vyx::refptr<Translator> held;
    Translator* translator = from;
    if (!from || property->m_forwardsTranslator || from != property->m_ownTranslator.load()) {
        held = property->translator();
        translator = held.get();
        current = nullptr;
    }
    const State value = current ? *current : translator ? translator->propertyState() : State();
    if (property->remoteUsageCount() == 0) {
        remoteStateInfo(path, value);
    }
    remoteStateModify(path, delta);
    if (remote && useRemote) {
        return;
    }
    if (!translator) {
        return;
    }
    State next = translator->modifyState(value, delta);
    if (!local || property->filter(Replace, next)) {
        property->store(std::move(next), translator, value.type(), *this);
    }
}

void StateMap::sendStateInfo(Property* property, const State& state)
{
    if (property) {
        remoteStateInfo(property->path(), state);
    }
}

void StateMap::sendStateRequest(Property* property)
{
    if (property) {
        StateChannel::sendStateRequest(property->path());
    }
}

void StateMap::remoteStateInfo(const std::string& path, const State& state)
{
    send(Info, path, state);
}

void StateMap::remoteStateReplace(const std::string& path, const State& state)
{
    send(Replace, path, state);
}

void StateMap::remoteStateModify(const std::string& path, const State& state)
{
    send(Modify, path, state);
}

// ---- Incoming ----------------------------------------------------------------------------------

void StateMap::stateReplace(const std::string& path, const State& state)
{
    vyx::refptr<Property> property = getProperty(path);
    property->replace(state, property->hasLocalFilter());
}

void StateMap::stateModify(const std::string& path, const State& state)
{
    vyx::refptr<Property> property = getProperty(path);
    property->modify(state, property->hasLocalFilter());
}

void StateMap::stateInfo(const std::string& path, const State& state)
{
    vyx::refptr<Property> property = getProperty(path);
    if (property->stateType() == -1) {
        property->incRemoteUsage();
    }
    property->set(state, true);
}

void StateMap::stateRequest(const std::string& path, State& state)
{
    vyx::refptr<Property> property = getProperty(path);
    property->incRemoteUsage();
    state = property->state();
}

// ---- Notification control ----------------------------------------------------------------------

bool StateMap::checkAndDeferStateChange(Property*)
{
    return false;
}

bool StateMap::deferIdleNotification(Property* property)
{
    if (!property->notifyInIdle() || std::this_thread::get_id() == idleThreadId()) {
        return false;
    }
    if (platform::realtime::isCurrentThreadMarked()) {
        // Work already pending is taken by an idle pass that has yet to clear it, which lists
        // the property or has it listed: only the first piece of work needs listing.
        if (property->m_idleNotifications.fetch_add(1) == 0) {
            queueIdleWork(property);
        }
        return true;
    }
    std::lock_guard<std::mutex> guard(m_queueLock);
    m_queued.emplace_back(property);
    return true;
}

void StateMap::queueTranslatorSignals(Property* property)
{
    // Already pending: the idle pass clears the mark before it emits, and then reads the value
    // this change has stored. A look costs less than a locked exchange on every change.
    if (!property->m_idleSignals.load() && !property->m_idleSignals.exchange(true)) {
        queueIdleWork(property);
    }
}

void StateMap::queueIdleWork(Property* property)
{
    if (property->m_inIdleList.exchange(true)) {
        return;
    }
    // The list holds a reference until the idle pass has done the work.
    vyx::refptr<Property>(property).detach();
    Property* head = m_idleHead.load(std::memory_order_relaxed);
    do {
        property->m_idleNext.store(head, std::memory_order_relaxed);
    } while (!m_idleHead.compare_exchange_weak(head, property, std::memory_order_release));
}

void StateMap::sendQueuedStateChanges()
{
    std::vector<vyx::refptr<Property>> queued;
    {
        std::lock_guard<std::mutex> guard(m_queueLock);
        queued.swap(m_queued);
    }
    for (const vyx::refptr<Property>& property : queued) {
        property->notifyStateChange();
    }
    runIdleWork();
}

void StateMap::runIdleWork()
{
    // Taken whole, then turned into arrival order while every entry is still marked as listed,
    // so that no real-time thread relinks an entry under us.
    Property* ordered = nullptr;
    for (Property* property = m_idleHead.exchange(nullptr, std::memory_order_acquire); property;) {
        Property* next = property->m_idleNext.load(std::memory_order_relaxed);
        property->m_idleNext.store(ordered, std::memory_order_relaxed);
        ordered = property;
        property = next;
    }
    while (ordered) {
        Property* next = ordered->m_idleNext.load(std::memory_order_relaxed);
        vyx::refptr<Property> property(ordered, false);
        // Cleared before the work is taken: a change made from here on lists the property again.
        property->m_inIdleList.store(false);
        const uint32_t notifications = property->m_idleNotifications.exchange(0);
        const bool emitSignals = property->m_idleSignals.exchange(false);
        for (uint32_t i = 0; i < notifications; ++i) {
            property->notifyStateChange();
        }
        // Each notification above has emitted the signals already.
        if (emitSignals && notifications == 0 && m_notifyTranslators && !stateDeSerializer()) {
            if (vyx::refptr<Translator> translator = property->ownTranslator()) {
                translator->onStateChanged();
            }
        }
        ordered = next;
    }
}

void StateMap::updateObservers()
{
    m_updatingObservers.store(true);
    for (const auto& entry : snapshot()) {
        entry.second->notifyStateChange();
    }
    m_updatingObservers.store(false);
}

// ---- State files -------------------------------------------------------------------------------

void StateMap::installStateDeSerializer(std::unique_ptr<StateDeSerializer> deSerializer)
{
    std::unique_ptr<StateDeSerializer> previous = std::move(m_deSerializer);
    m_deSerializer = std::move(deSerializer);
    m_deSerializerPtr.store(m_deSerializer.get());
    if (previous) {
        previous->detachFromMap();
    }
}

StateDeSerializer* StateMap::setStateDeSerializer(const QString& fileName)
{
    auto deSerializer = std::make_unique<StateDeSerializer>(vyx::refptr<StateMap>(this), nullptr);
    StateDeSerializer* raw = deSerializer.get();
    installStateDeSerializer(std::move(deSerializer));
    raw->setupForReading(raw->rootFromFile(fileName));
    return raw;
}

void StateMap::resetStateDeSerializer()
{
    std::unique_ptr<StateDeSerializer> previous = std::move(m_deSerializer);
    m_deSerializerPtr.store(nullptr);
    if (previous) {
        previous->detachFromMap();
    }
}

bool StateMap::deserializerContainsState(const std::string& path)
{
    StateDeSerializer* deSerializer = m_deSerializerPtr.load();
    if (!deSerializer) {
        return false;
    }
    return deSerializer->containsState(QString::fromUtf8(path.data(), static_cast<int>(path.size())));
}

bool StateMap::parsePropertyState(const std::string& path, const State& state)
{
    return restoreFromDeSerializer(path, state);
}

// ---- Diagnosis ---------------------------------------------------------------------------------

void StateMap::dumpStatistics()
{
    QFile file(QCoreApplication::applicationDirPath() + QStringLiteral("StateMapStatistics.txt"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        return;
    }
    QTextStream out(&file);
    out << "Properties without a translor:\n\n";
    for (const auto& entry : *this) {
        if (!entry.second->translator()) {
            out << QStringLiteral("\t%1\n").arg(QString::fromStdString(entry.second->path()));
        }
    }
    out << "Properties without a translor END";
}

void StateMap::dumpPropertyMap(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qCWarning(log_vyx_statemap) << "Couldn't open" << Q_GDPR::sanitise(fileName) << "for writing!";
        return;
    }
    QTextStream out(&file);
    for (const auto& entry : *this) {
        Property* property = entry.second.get();
        const int type = property->stateType();
        if (type == StateTypes::ChildList || type == StateTypes::Ping || type == StateTypes::Buffer
            || type == StateTypes::LockFreeRingBuffer) {
            continue;
        }
        if (auto* redirect = dynamic_cast<RedirectProperty*>(property)) {
            out << QString::fromStdString(redirect->realPath()) << "(redirected => "
                << QString::fromStdString(redirect->path()) << ") Type: " << type;
        } else {
            out << QString::fromStdString(property->path()) << " Type: " << type;
        }
        if (vyx::refptr<Translator> translator = property->translator()) {
            QJsonObject object;
            translator->toJson(object, property->state());
            out << " " << QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
        }
        out << "\n";
    }
}
