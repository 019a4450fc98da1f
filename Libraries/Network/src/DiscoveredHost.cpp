#include "Network/DiscoveredHost.h"

#include "NetworkLogging.h"

#include <vyx/QtUtils.h>

#include <QCoreApplication>
#include <QMetaType>
#include <QThread>
#include <QTimer>
#include <QVariant>

namespace vyxNetworkDiscoverer {

using vyxUtils::qt::network::compareAsIpv6;

namespace {

const QStringList& playerCodes()
{
    static const QStringList codes { "KB17", "KB18", "KB23", "KB24" };
    return codes;
}
const QStringList& consoleCodes()
{
    static const QStringList codes { "KA41", "KA42", "KB21" };
    return codes;
}
const QStringList& mixerCodes()
{
    static const QStringList codes { "KM58", "KM60" };
    return codes;
}

// Objects of a thread that has already ended get no more events, so deferred deletion would
// never happen; nothing runs on such a thread any longer, so deleting at once is safe.
void destroyOnOwnThread(QObject* object)
{
    QThread* thread = object->thread();
    if (thread && (thread->isRunning() || thread == QThread::currentThread())) {
        object->deleteLater();
    } else {
        delete object;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------

HostAddressHelper::HostAddressHelper(
    const QHostAddress& address, int lifespanMs, std::chrono::steady_clock::time_point created)
    : m_created(created)
    , m_address(address)
    , m_lifespanTimer(new QTimer())
    , m_lifespanMs(lifespanMs)
{
    m_lifespanTimer->setObjectName(QStringLiteral("Lifespan Timer"));
    m_lifespanTimer->setSingleShot(true);
    renewLifespan();
    connect(m_lifespanTimer, &QTimer::timeout, this, &HostAddressHelper::onTimeout);
}

HostAddressHelper::~HostAddressHelper()
{
    if (m_lifespanTimer) {
        if (m_lifespanTimer->thread() == QThread::currentThread()) {
            delete m_lifespanTimer;
        } else {
            destroyOnOwnThread(m_lifespanTimer);
        }
    }
}

void HostAddressHelper::setPing(int64_t ping)
{
    if (ping != m_ping) {
        m_ping = ping;
        emit pingChanged();
    }
}

void HostAddressHelper::renewLifespan()
{
    if (!m_lifespanTimer) {
        return;
    }
    auto* app = QCoreApplication::instance();
    if (app && app->property("SimDisconnects").toBool()) {
        const auto elapsedNs
            = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_created)
                  .count();
        if (static_cast<float>(elapsedNs) / 1e9f > 60.0f) {
            return;
        }
    }
    m_lifespanTimer->start(m_lifespanMs);
}

void HostAddressHelper::stopLifespan()
{
    if (m_lifespanTimer) {
        m_lifespanTimer->stop();
    }
}

bool HostAddressHelper::isLifespanRunning() const
{
    return m_lifespanTimer && m_lifespanTimer->isActive();
}

void HostAddressHelper::onTimeout()
{
    if (m_lifespanTimer) {
        m_lifespanTimer->disconnect();
        m_lifespanTimer->deleteLater();
        m_lifespanTimer = nullptr;
    }
    emit removeAddressHelper(m_address);
}

// ---------------------------------------------------------------------------------------------

Host::Host(const QUuid& uuid, const QList<QHostAddress>& addresses, const QString& name, uint16_t port,
    const QString& appId, const QString& appVersion)
    : m_uuid(uuid)
    , m_name(name)
    , m_port(port)
    , m_appVersion(appVersion)
    , m_appId(appId)
{
    addAddresses(addresses);
}

Host::Host(QThread* thread, const QUuid& uuid, const QList<QHostAddress>& addresses, const QString& name, uint16_t port,
    const QString& appId, const QString& appVersion)
    : Host(uuid, addresses, name, port, appId, appVersion)
{
    if (thread) {
        moveToThread(thread);
    }
}

Host::~Host()
{
    for (HostAddressHelper* entry : std::as_const(m_entries)) {
        destroyOnOwnThread(entry);
    }
}

QString Host::getName() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void Host::setName(const QString& name)
{
    {
        std::lock_guard lock(m_mutex);
        if (name == m_name) {
            return;
        }
        m_name = name;
    }
    emit nameChanged(m_uuid);
}

void Host::setPort(uint16_t port)
{
    m_port = port;
    emit portChanged();
}

bool Host::isPlayer() const
{
    return playerCodes().contains(m_appId);
}

bool Host::isConsole() const
{
    return consoleCodes().contains(m_appId);
}

bool Host::isMixer() const
{
    return mixerCodes().contains(m_appId);
}

void Host::addAddress(const QHostAddress& address)
{
    std::unique_lock lock(m_mutex);
    if (m_deleting) {
        return;
    }
    for (HostAddressHelper* entry : std::as_const(m_entries)) {
        if (compareAsIpv6(entry->getHostAddress(), address)) {
            entry->renewLifespan();
            lock.unlock();
            emit beacon();
            return;
        }
    }
    if (m_entries.size() >= m_maxAddresses) {
        const bool logIt = m_limitLog.due();
        lock.unlock();
        if (logIt) {
            qCWarning(log_vyx_discoverer)
                << "Host" << m_uuid << "has" << m_maxAddresses << "addresses already; ignoring" << address;
        }
        // The greeting still counts as heard from the unit.
        emit beacon();
        return;
    }
    auto* entry = new HostAddressHelper(address, m_lifespanMs);
    m_entries.append(entry);
    entry->moveToThread(thread());
    connect(entry, &HostAddressHelper::removeAddressHelper, this, &Host::onAddressRemoved);
    connect(entry, &HostAddressHelper::pingChanged, this, &Host::pingChanged);
    lock.unlock();
    emit addressesChanged(m_uuid);
    emit beacon();
}

void Host::addAddresses(const QList<QHostAddress>& addresses)
{
    for (const QHostAddress& address : addresses) {
        addAddress(address);
    }
}

QList<QHostAddress> Host::getAddresses() const
{
    std::lock_guard lock(m_mutex);
    QList<QHostAddress> result;
    for (HostAddressHelper* entry : m_entries) {
        result.append(entry->getHostAddress());
    }
    return result;
}

QStringList Host::getAddressStrings() const
{
    QStringList result;
    for (const QHostAddress& address : getAddresses()) {
        result.append(address.toString());
    }
    return result;
}

bool Host::hasAddress(const QHostAddress& address) const
{
    std::lock_guard lock(m_mutex);
    for (HostAddressHelper* entry : m_entries) {
        if (compareAsIpv6(entry->getHostAddress(), address)) {
            return true;
        }
    }
    return false;
}

int64_t Host::getPing() const
{
    std::lock_guard lock(m_mutex);
    if (m_entries.isEmpty()) {
        return -1;
    }
    int64_t best = m_entries.first()->getPing();
    for (int i = 1; i < m_entries.size(); ++i) {
        const int64_t ping = m_entries[i]->getPing();
        if (best == -1) {
            best = ping;
        } else if (ping >= 0 && ping < best) {
            best = ping;
        }
    }
    return best;
}

int64_t Host::getPing(const QHostAddress& address) const
{
    std::lock_guard lock(m_mutex);
    for (HostAddressHelper* entry : m_entries) {
        if (compareAsIpv6(entry->getHostAddress(), address)) {
            return entry->getPing();
        }
    }
    return -1;
}

void Host::setPing(const QHostAddress& address, int64_t ping)
{
    HostAddressHelper* found = nullptr;
    {
        std::lock_guard lock(m_mutex);
        for (HostAddressHelper* entry : std::as_const(m_entries)) {
            if (compareAsIpv6(entry->getHostAddress(), address)) {
                found = entry;
                break;
            }
        }
        if (found) {
            // Under the lock so safeDelete cannot take the entry away meanwhile; the entry's
            // pingChanged reaches this host directly or queued, never back into this lock.
            found->setPing(ping);
        }
    }
}

void Host::onAddressRemoved(const QHostAddress& address)
{
    QList<HostAddressHelper*> gone;
    bool empty = false;
    {
        std::lock_guard lock(m_mutex);
        for (int i = m_entries.size() - 1; i >= 0; --i) {
            // An IPv4 address and its IPv4-mapped form are one entry everywhere else too.
            if (compareAsIpv6(m_entries[i]->getHostAddress(), address)) {
                gone.append(m_entries.takeAt(i));
            }
        }
        empty = m_entries.isEmpty();
    }
    for (HostAddressHelper* entry : std::as_const(gone)) {
        entry->disconnect(this);
        entry->deleteLater();
    }
    if (!gone.isEmpty()) {
        emit addressesChanged(m_uuid);
        if (empty) {
            emit removed(m_uuid);
        }
    }
}

void Host::stopLifespans()
{
    std::lock_guard lock(m_mutex);
    for (HostAddressHelper* entry : std::as_const(m_entries)) {
        entry->stopLifespan();
    }
}

void Host::safeDelete(Host* host)
{
    if (!host) {
        return;
    }
    host->disconnect();
    QList<HostAddressHelper*> entries;
    {
        std::lock_guard lock(host->m_mutex);
        entries.swap(host->m_entries);
        host->m_deleting = true;
    }
    destroyOnOwnThread(host);
    for (HostAddressHelper* entry : std::as_const(entries)) {
        entry->disconnect();
        destroyOnOwnThread(entry);
    }
}

// ---------------------------------------------------------------------------------------------

HostController::HostController(const QUuid& ownUuid, HostLimits limits, int lifespanMs)
    : m_uuid(ownUuid)
    , m_limits(limits)
    , m_lifespanMs(lifespanMs)
{ }

HostController::~HostController()
{
    QList<QSharedPointer<Host>> hosts;
    {
        QMutexLocker lock(&m_mutex);
        hosts = m_hosts.values();
    }
    for (const auto& host : std::as_const(hosts)) {
        removeHost(host->getUuid());
    }
}

QList<QSharedPointer<Host>> HostController::getHosts() const
{
    QMutexLocker lock(&m_mutex);
    return m_hosts.values();
}

bool HostController::addHost(const QUuid& uuid, const QHostAddress& address, const QString& name, uint16_t port,
    const QString& appId, const QString& appVersion)
{
    if (uuid.isNull() || uuid == m_uuid) {
        return false;
    }
    QMutexLocker lock(&m_mutex);
    if (auto it = m_hosts.constFind(uuid); it != m_hosts.constEnd()) {
        QSharedPointer<Host> host = it.value();
        lock.unlock();
        host->addAddress(address);
        host->setName(name);
        host->setPort(port);
        return false;
    }
    if (m_hosts.size() >= m_limits.maxHosts) {
        lock.unlock();
        if (m_limitLog.due(address.toString())) {
            qCWarning(log_vyx_discoverer)
                << "Host table full at" << m_limits.maxHosts << "units; ignoring" << uuid << "from" << address;
        }
        return false;
    }
    auto* raw = new Host(uuid, {}, name, port, appId, appVersion);
    raw->setLifespan(m_lifespanMs);
    raw->setMaxAddresses(m_limits.maxAddressesPerHost);
    raw->moveToThread(thread());
    raw->addAddress(address);
    QSharedPointer<Host> host(raw, &Host::safeDelete);
    connect(raw, &Host::removed, this, &HostController::removeHost);
    m_hosts.insert(uuid, host);
    lock.unlock();
    emit hostAdded(host);
    return true;
}

bool HostController::removeHost(const QUuid& uuid)
{
    static const char* kWhere = "bool vyxNetworkDiscoverer::HostController::removeHost(const QUuid&)";
    if (uuid.isNull()) {
        return false;
    }
    QSharedPointer<Host> host;
    {
        QMutexLocker lock(&m_mutex);
        host = m_hosts.value(uuid);
    }
    if (!host) {
        qCDebug(log_vyx_discoverer) << kWhere << "tried to remove unknown host";
        return false;
    }
    host->setAvailable(false);
    int removedCount = 0;
    {
        QMutexLocker lock(&m_mutex);
        removedCount = m_hosts.remove(uuid);
    }
    if (removedCount == 0) {
        qCDebug(log_vyx_discoverer) << kWhere << "failed to remove host" << uuid;
        return false;
    }
    host->stopLifespans();
    emit hostRemoved(host);
    emit hostRemovedUuid(host->getUuid());
    host->disconnect();
    return true;
}

QList<QSharedPointer<Host>>::iterator getHost(QList<QSharedPointer<Host>>& list, const QSharedPointer<Host>& host)
{
    return std::find_if(
        list.begin(), list.end(), [&](const QSharedPointer<Host>& h) { return h.data() == host.data(); });
}

QList<QSharedPointer<Host>>::iterator getHost(QList<QSharedPointer<Host>>& list, const QUuid& uuid)
{
    return std::find_if(
        list.begin(), list.end(), [&](const QSharedPointer<Host>& h) { return h && h->getUuid() == uuid; });
}

int getIndex(QList<QSharedPointer<Host>>& list, const QUuid& uuid)
{
    return static_cast<int>(std::distance(list.begin(), getHost(list, uuid)));
}

void registerMetaTypes()
{
    static const bool done = [] {
        qRegisterMetaType<QSharedPointer<Host>>("QSharedPointer<vyxNetworkDiscoverer::Host>");
        qRegisterMetaType<uint16_t>("uint16_t");
        qRegisterMetaType<QHostAddress>("QHostAddress");
        QMetaType::registerConverter<QSharedPointer<Host>, QObject*>(
            [](const QSharedPointer<Host>& host) -> QObject* { return host.data(); });
        return true;
    }();
    (void)done;
}

} // namespace vyxNetworkDiscoverer
