#include "Network/ExchangeHost.h"

#include "NetworkLogging.h"

#include <vyx/QtUtils.h>

namespace vyxNetworkExchange {

using vyxUtils::qt::network::compareAsIpv6;

Host::Host(QSharedPointer<vyxNetworkDiscoverer::Host> discoveredHost, const QUuid& localUuid,
    std::shared_ptr<const vyxNetwork::InterfaceTable> interfaces)
    : m_uuid(discoveredHost ? discoveredHost->getUuid() : QUuid())
    , m_localUuid(localUuid)
    , m_discoveredHost(std::move(discoveredHost))
    , m_interfaces(interfaces ? std::move(interfaces) : vyxNetwork::systemInterfaceTable())
{
    if (m_discoveredHost) {
        auto* d = m_discoveredHost.data();
        connect(d, &vyxNetworkDiscoverer::Host::pingChanged, this, &Host::onPingChanged);
        connect(d, &vyxNetworkDiscoverer::Host::beacon, this, &Host::resendBeacon);
        connect(d, &vyxNetworkDiscoverer::Host::addressesChanged, this, &Host::onAddressesChanged);
    }
}

Host::~Host() = default;

QSharedPointer<ServiceInterface> Host::getService(const QString& name)
{
    return getExchangeService(name);
}

QString Host::getName() const
{
    return m_discoveredHost ? m_discoveredHost->getName() : QString();
}

QString Host::getAppId() const
{
    return m_discoveredHost ? m_discoveredHost->getAppId() : QString();
}

QString Host::getAppVersion() const
{
    return m_discoveredHost ? m_discoveredHost->getAppVersion() : QString();
}

quint16 Host::getPort() const
{
    return m_discoveredHost ? m_discoveredHost->getPort() : 0;
}

QList<QHostAddress> Host::getAddresses() const
{
    return m_discoveredHost ? m_discoveredHost->getAddresses() : QList<QHostAddress>();
}

bool Host::hasAddress(const QHostAddress& address) const
{
    return m_discoveredHost && m_discoveredHost->hasAddress(address);
}

bool Host::isPlayer() const
{
    return m_discoveredHost && m_discoveredHost->isPlayer();
}

bool Host::isConsole() const
{
    return m_discoveredHost && m_discoveredHost->isConsole();
}

bool Host::isMixer() const
{
    return m_discoveredHost && m_discoveredHost->isMixer();
}

qint64 Host::getPing() const
{
    return m_discoveredHost ? m_discoveredHost->getPing() : -1;
}

qint64 Host::getPing(const QHostAddress& address) const
{
    return m_discoveredHost ? m_discoveredHost->getPing(address) : -1;
}

bool Host::isConnected() const
{
    return m_connected.load() && m_discoveredHost && m_discoveredHost->isAvailable();
}

QString Host::describe() const
{
    if (!m_discoveredHost) {
        return QStringLiteral("Host()");
    }
    return QStringLiteral("Host(") + m_uuid.toString() + QStringLiteral(",(")
        + m_discoveredHost->getAddressStrings().join(QLatin1Char(',')) + QStringLiteral("),")
        + m_discoveredHost->getName() + QLatin1Char(')');
}

void Host::setIsConnected(bool connected)
{
    if (m_discoveredHost) {
        qCInfo(log_vyx_network_host).noquote() << (connected ? "Connected:" : "Disconnected:") << describe();
    }
    if (connected == m_connected.load()) {
        return;
    }
    m_connected.store(connected);
    if (!connected) {
        QMap<QString, QSharedPointer<Service>> old;
        {
            std::lock_guard lock(m_mutex);
            old.swap(m_services);
        }
        old.clear(); // deleters run outside the lock
    }
    emit isConnectedChanged(m_uuid);
}

QSharedPointer<Service> Host::getOrCreateService(const QString& name, unsigned short port, bool& created)
{
    created = false;
    std::lock_guard lock(m_mutex);
    if (m_deleting) {
        return {};
    }
    if (auto it = m_services.constFind(name); it != m_services.constEnd()) {
        return it.value();
    }
    QSharedPointer<Service> service(new Service(sharedFromThis(), name, port, m_localUuid), &Service::safeDelete);
    service->moveToThread(thread());
    connect(service.data(), &Service::isReadyChanged, this, &Host::onServiceIsReadyChanged);
    m_services.insert(name, service);
    created = true;
    return service;
}

QSharedPointer<Service> Host::getExchangeService(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    return m_services.value(name);
}

QStringList Host::getServiceList() const
{
    std::lock_guard lock(m_mutex);
    return m_services.keys();
}

void Host::connectToService(const QString& name, unsigned short port)
{
    bool created = false;
    const QSharedPointer<Service> service = getOrCreateService(name, port, created);
    if (!service) {
        return;
    }
    service->connectToHost();
    if (created) {
        emit servicesChanged(m_uuid);
    }
}

void Host::connectedToService(const QString& name, const QSharedPointer<DirectorySocket>& socket)
{
    bool created = false;
    const QSharedPointer<Service> service = getOrCreateService(name, 0, created);
    if (!service) {
        return;
    }
    service->connectedToHost(socket);
    if (created) {
        emit servicesChanged(m_uuid);
    }
}

void Host::broadcastServices()
{
    emit serviceBroadcast(m_uuid);
}

void Host::onServiceIsReadyChanged(QString serviceId)
{
    const QSharedPointer<Service> service = getExchangeService(serviceId);
    if (service && !service->isReady()) {
        emit serviceBecameUnready(m_uuid);
    }
    emit serviceIsReadyChanged(m_uuid);
}

void Host::addDirectorySocket(const QSharedPointer<DirectorySocket>& socket)
{
    if (!socket || hasDirectorySocket(socket->getSocketID())) {
        return;
    }
    QStringList replaced;
    {
        std::lock_guard lock(m_mutex);
        if (m_deleting) {
            return;
        }
        for (auto it = m_socketEntries.cbegin(); it != m_socketEntries.cend(); ++it) {
            const auto& existing = it->first;
            if (existing && existing != socket && compareAsIpv6(existing->peerAddress(), socket->peerAddress())
                && compareAsIpv6(existing->localAddress(), socket->localAddress())) {
                replaced << it.key();
            }
        }
        m_socketEntries.insert(socket->getSocketID(), SocketEntry(socket, -1));
        qCInfo(log_vyx_network_host).noquote() << "Socket added:" << describe() << socket->peerAddress().toString();
    }
    for (const QString& id : std::as_const(replaced)) {
        removeDirectorySocket(id);
    }
    emit numberOfDirectorySocketsChanged(m_uuid);
    setIsConnected(true);
}

void Host::removeDirectorySocket(const QString& socketId)
{
    QSharedPointer<DirectorySocket> removed;
    int left = 0;
    {
        std::unique_lock lock(m_mutex);
        if (m_deleting) {
            return;
        }
        auto it = m_socketEntries.find(socketId);
        if (it != m_socketEntries.end()) {
            removed = it->first;
            m_socketEntries.erase(it);
            lock.unlock();
            emit numberOfDirectorySocketsChanged(m_uuid);
            lock.lock();
            qCInfo(log_vyx_network_host).noquote()
                << "Socket removed:" << describe() << removed->peerAddress().toString()
                << ". Sockets left:" << m_socketEntries.size();
        }
        left = m_socketEntries.size();
    }
    if (removed) {
        removed->disconnectFromHost();
    }
    setIsConnected(left > 0);
    updatePing();
}

bool Host::hasDirectorySocket(const QString& socketId) const
{
    std::lock_guard lock(m_mutex);
    return m_socketEntries.contains(socketId);
}

QList<Host::SocketEntry> Host::directorySockets() const
{
    std::lock_guard lock(m_mutex);
    return m_socketEntries.values();
}

int Host::numberOfDirectorySockets() const
{
    std::lock_guard lock(m_mutex);
    return m_socketEntries.size();
}

void Host::abortAllSockets()
{
    setIsConnected(false);
    const QList<SocketEntry> entries = directorySockets();
    for (const SocketEntry& entry : entries) {
        entry.first->abort();
    }
    QList<QSharedPointer<Service>> services;
    {
        std::lock_guard lock(m_mutex);
        services = m_services.values();
    }
    for (const auto& service : std::as_const(services)) {
        service->disconnectFromHost();
    }
}

void Host::setPing(const QString& socketId, long long ping)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_deleting) {
            return;
        }
        auto it = m_socketEntries.find(socketId);
        if (it != m_socketEntries.end()) {
            it->second = ping;
        }
    }
    updatePing();
}

void Host::updatePing()
{
    if (!m_discoveredHost) {
        return;
    }
    const QList<QHostAddress> addresses = m_discoveredHost->getAddresses();
    for (const QHostAddress& address : addresses) {
        std::lock_guard lock(m_mutex);
        qint64 value = -1;
        for (const SocketEntry& entry : std::as_const(m_socketEntries)) {
            if (entry.first && compareAsIpv6(entry.first->peerAddress(), address)) {
                if (value == -1 || entry.second < value) {
                    value = entry.second;
                }
            }
        }
        m_discoveredHost->setPing(address, value);
    }
}

QPair<QHostAddress, QHostAddress> Host::getLowestPingConnection() const
{
    std::lock_guard lock(m_mutex);
    const SocketEntry* best = nullptr;
    for (const SocketEntry& entry : m_socketEntries) {
        if (!best || entry.second < best->second) {
            best = &entry;
        }
    }
    if (!best || !best->first) {
        return {};
    }
    return qMakePair(best->first->localAddress(), best->first->peerAddress());
}

void Host::onPingChanged()
{
    emit pingChanged(m_uuid);
}

void Host::resendBeacon()
{
    emit beacon(m_uuid);
}

void Host::onAddressesChanged()
{
    if (!m_discoveredHost) {
        return;
    }
    const QList<QHostAddress> addresses = m_discoveredHost->getAddresses();
    QList<QSharedPointer<DirectorySocket>> stale;
    {
        std::lock_guard lock(m_mutex);
        for (const SocketEntry& entry : std::as_const(m_socketEntries)) {
            const bool known = std::any_of(addresses.begin(), addresses.end(),
                [&](const QHostAddress& a) { return compareAsIpv6(entry.first->peerAddress(), a); });
            if (!known) {
                stale << entry.first;
            }
        }
    }
    for (const auto& socket : std::as_const(stale)) {
        QList<QSharedPointer<Service>> services;
        {
            std::lock_guard lock(m_mutex);
            services = m_services.values();
        }
        for (const auto& service : std::as_const(services)) {
            service->ipRemoved(socket->peerAddress());
        }
        removeDirectorySocket(socket->getSocketID());
    }
}

void Host::safeDelete(Host* host)
{
    if (!host) {
        return;
    }
    host->disconnect();
    QMap<QString, QSharedPointer<Service>> services;
    QMap<QString, SocketEntry> sockets;
    {
        std::lock_guard lock(host->m_mutex);
        services.swap(host->m_services);
        sockets.swap(host->m_socketEntries);
        host->m_deleting = true;
    }
    host->deleteLater();
}

} // namespace vyxNetworkExchange
