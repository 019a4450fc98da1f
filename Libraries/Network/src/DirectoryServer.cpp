#include "Network/DirectoryServer.h"

#include "Network/LocalAddressEntries.h"
#include "Network/Network.h"
#include "NetworkLogging.h"

#include <vyx/QtUtils.h>

#include <chrono>

namespace vyxNetworkExchange {

using message::DirectoryServerMessage;
using vyxUtils::qt::network::compareAsIpv6;

namespace {

constexpr const char* kSendServiceInfoWhere = "void vyxNetworkExchange::DirectoryServer::sendServiceInfo(const "
                                              "QSharedPointer<vyxNetworkExchange::Host>&, const "
                                              "QSharedPointer<vyxNetworkExchange::DirectorySocket>&)";

bool ownsAddress(const Host& host, const QHostAddress& address)
{
    const QList<QHostAddress> addresses = host.getAddresses();
    return std::any_of(
        addresses.begin(), addresses.end(), [&](const QHostAddress& a) { return compareAsIpv6(a, address); });
}

} // namespace

DirectoryServer::DirectoryServer(
    const QUuid& localUuid, const vyx::refptr<NetworkExchange>& exchange, ExchangeOptions options)
    : m_localUuid(localUuid)
    , m_exchange(exchange)
    , m_options(std::move(options))
{
    if (!m_options.interfaces) {
        m_options.interfaces = vyxNetwork::systemInterfaceTable();
    }
    m_clock.start();
    m_pingTimer.setInterval(m_options.pingIntervalMs);
    connect(&m_pingTimer, &QTimer::timeout, this, &DirectoryServer::onPingTimerTimeout);
    m_pingTimer.start();
    connect(this, &QTcpServer::newConnection, this, &DirectoryServer::onNewConnection);
    qCInfo(log_vyx_network_connection) << "Local Uuid:" << m_localUuid;
}

DirectoryServer::~DirectoryServer()
{
    // The exchange is ending: every connection to every peer goes now, while this thread still
    // runs, so that no socket outlives it in the registry.
    QList<QSharedPointer<Host>> hosts;
    {
        std::lock_guard lock(m_hostsMutex);
        hosts.swap(m_hosts);
    }
    for (const auto& host : std::as_const(hosts)) {
        QObject::disconnect(host.data(), nullptr, this, nullptr);
        host->abortAllSockets();
    }
    const QStringList ids = m_directorySockets.keys();
    for (const QString& id : ids) {
        if (const auto socket = SocketManager::getSocketByID(id)) {
            socket->disconnect(this);
        }
        SocketManager::deleteSocket(id);
    }
    const auto parked = m_unassignedServiceSockets;
    for (const ParkedSocket& entry : parked) {
        entry.socket->disconnect(this);
        SocketManager::deleteSocket(entry.socket->getSocketID());
    }
}

qint64 DirectoryServer::clockNs() const
{
    return m_options.clockNs ? m_options.clockNs() : m_clock.nsecsElapsed();
}

QList<QSharedPointer<Host>> DirectoryServer::getHosts() const
{
    std::lock_guard lock(m_hostsMutex);
    return m_hosts;
}

QSharedPointer<Host> DirectoryServer::findHost(const QUuid& uuid) const
{
    for (const auto& host : m_hosts) {
        if (host->getUuid() == uuid) {
            return host;
        }
    }
    return {};
}

QSharedPointer<Host> DirectoryServer::findHostByIP(const QHostAddress& address) const
{
    for (const auto& host : m_hosts) {
        if (ownsAddress(*host, address)) {
            return host;
        }
    }
    return {};
}

QSharedPointer<Host> DirectoryServer::findHostFor(
    const QUuid& uuid, const QSharedPointer<DirectorySocket>& socket) const
{
    QSharedPointer<Host> host;
    {
        std::lock_guard lock(m_hostsMutex);
        host = findHost(uuid);
    }
    if (host && socket && !ownsAddress(*host, socket->peerAddress())) {
        if (m_limitLog.due(socket->peerAddress().toString())) {
            qCWarning(log_vyx_network_directory)
                << "Ignoring a message in the name of" << uuid << "from" << socket->peerAddress();
        }
        return {};
    }
    return host;
}

QSharedPointer<Host> DirectoryServer::attachedHost(const QString& socketId) const
{
    std::lock_guard lock(m_hostsMutex);
    for (const auto& host : m_hosts) {
        if (host->hasDirectorySocket(socketId)) {
            return host;
        }
    }
    return {};
}

// ---- hosts and the connection check ------------------------------------------------------

void DirectoryServer::onHostAdded(QSharedPointer<vyxNetworkDiscoverer::Host> discovered)
{
    if (!discovered) {
        return;
    }
    QSharedPointer<Host> host(new Host(discovered, m_localUuid, m_options.interfaces), &Host::safeDelete);
    {
        std::lock_guard lock(m_hostsMutex);
        m_hosts.append(host);
        connect(host.data(), &Host::beacon, this, &DirectoryServer::onCheckConnections);
        connect(host.data(), &Host::serviceBecameUnready, this, &DirectoryServer::onHostServiceBecameUnready);
    }
    qCDebug(log_vyx_network_directory).noquote() << "Host added:" << host->describe();
    checkConnections(host);
    emit hostAdded(host);
}

void DirectoryServer::onHostRemovedUuid(QUuid uuid)
{
    qCDebug(log_vyx_network_directory) << "Host removed:" << uuid;
    QSharedPointer<Host> host;
    {
        std::lock_guard lock(m_hostsMutex);
        host = findHost(uuid);
        if (!host) {
            return;
        }
        host->setIsConnected(false);
        m_hosts.removeAll(host);
    }
    emit hostRemoved(host);
    host->abortAllSockets();
    QObject::disconnect(host.data(), nullptr, nullptr, nullptr);
}

void DirectoryServer::onCheckConnections(QUuid uuid)
{
    QSharedPointer<Host> host;
    {
        std::lock_guard lock(m_hostsMutex);
        host = findHost(uuid);
    }
    if (host) {
        checkConnections(host);
    }
}

void DirectoryServer::checkConnections(const QSharedPointer<Host>& host)
{
    const QList<QNetworkAddressEntry> entries = localAddressEntries(*m_options.interfaces);
    QList<QSharedPointer<DirectorySocket>> sockets;
    for (const auto& socket : SocketManager::getSockets(m_directorySockets.keys())) {
        if (socket) {
            sockets << socket;
        }
    }
    if (host && host->getPort() != 0) {
        const auto pairs = missingConnections(host->getAddresses(), sockets, host->getPort(), entries);
        for (const auto& pair : pairs) {
            connectToHost(pair.first, pair.second, host->getPort(), host->getUuid());
        }
    }
    if (sockets.size() > 1) {
        for (const auto& socket : std::as_const(sockets)) {
            const bool local = std::any_of(entries.begin(), entries.end(),
                [&](const QNetworkAddressEntry& e) { return compareAsIpv6(e.ip(), socket->localAddress()); });
            if (!local) {
                socket->disconnectFromHost();
                SocketManager::deleteSocket(socket->getSocketID());
            }
        }
    }
}

void DirectoryServer::connectToHost(
    const QHostAddress& local, const QHostAddress& remote, quint16 port, const QUuid& uuid)
{
    if (port == 0 || !(m_localUuid < uuid)) {
        return;
    }
    qCDebug(log_vyx_network_directory) << "Connecting to host:" << remote;
    if (hasConnectingSocket(local, remote, port)) {
        qCDebug(log_vyx_network_directory) << "Stopped connection attempt. Host already has connecting socket";
        return;
    }
    const QSharedPointer<DirectorySocket> socket = SocketManager::registerSocket(
        new DirectorySocket, QStringLiteral("Outgoing DirectoryServer connection to ") + remote.toString());
    if (!m_options.interfaces->mayBind(local) || !socket->bind(local, 0)) {
        qCWarning(log_vyx_network_directory) << "Unable to bind local address:" << local;
        SocketManager::deleteSocket(socket->getSocketID());
        return;
    }
    addConnectingSocket(socket, remote, port);
    connect(socket.data(), &QTcpSocket::connected, this, &DirectoryServer::onSocketConnected);
    connect(socket.data(), &QTcpSocket::errorOccurred, this, &DirectoryServer::onSocketError);
    socket->connectToHost(connectAddressFor(local, remote), port, QIODevice::ReadWrite);
}

QSharedPointer<DirectorySocket> DirectoryServer::getSocketFromRaw(QTcpSocket* socket) const
{
    bool ignored = false;
    return getSocketFromRaw(socket, ignored);
}

QSharedPointer<DirectorySocket> DirectoryServer::getSocketFromRaw(QTcpSocket* socket, bool& wasConnecting) const
{
    wasConnecting = false;
    if (!socket) {
        return {};
    }
    if (auto connecting = getConnectingSocket(socket)) {
        wasConnecting = true;
        return connecting;
    }
    return SocketManager::getSocketFromRaw(socket);
}

void DirectoryServer::onSocketConnected()
{
    bool connecting = false;
    const auto socket = getSocketFromRaw(qobject_cast<QTcpSocket*>(sender()), connecting);
    if (!socket) {
        return;
    }
    if (!connecting) {
        qCWarning(log_vyx_network_connection) << "onSocketConnected called but socket is not in the connecting heap";
        return;
    }
    qCInfo(log_vyx_network_connection) << "Connected to host:" << socket->peerAddress() << "via"
                                       << socket->localAddress();
    onNewSocket(socket);
    removeConnectingSocket(socket->getSocketID());
}

void DirectoryServer::onSocketError(QAbstractSocket::SocketError error)
{
    bool connecting = false;
    const auto socket = getSocketFromRaw(qobject_cast<QTcpSocket*>(sender()), connecting);
    if (!socket) {
        return;
    }
    if (connecting) {
        qCWarning(log_vyx_network_connection) << "Connecting socket error:" << socket->peerAddress()
                                              << "(local address:" << socket->localAddress() << ") Error:" << error;
        removeConnectingSocket(socket->getSocketID());
    }
    SocketManager::deleteSocket(socket->getSocketID());
}

// ---- incoming directory connections and directory sockets -------------------------------

void DirectoryServer::incomingConnection(qintptr socketDescriptor)
{
    auto* socket = new DirectorySocket;
    socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    SocketManager::registerSocket(
        socket, QStringLiteral("Incoming DirectoryServer connection from ") + socket->peerAddress().toString());
    addPendingConnection(socket);
}

int DirectoryServer::unattachedFrom(const QHostAddress& address) const
{
    int count = 0;
    for (const auto& socket : SocketManager::getSockets(m_directorySockets.keys())) {
        if (socket && compareAsIpv6(socket->peerAddress(), address) && !attachedHost(socket->getSocketID())) {
            ++count;
        }
    }
    return count;
}

void DirectoryServer::onNewConnection()
{
    while (QTcpSocket* pending = nextPendingConnection()) {
        const auto socket = SocketManager::getSocketFromRaw(pending);
        if (!socket) {
            continue;
        }
        const QHostAddress peer = socket->peerAddress();
        bool known = false;
        {
            std::lock_guard lock(m_hostsMutex);
            known = !findHostByIP(peer).isNull();
        }
        if (!known) {
            qCDebug(log_vyx_network_connection) << "Rejecting connection from host we haven't discovered yet";
            SocketManager::deleteSocket(socket->getSocketID());
            continue;
        }
        if (unattachedFrom(peer) >= m_options.maxUnattachedDirectorySockets) {
            if (m_limitLog.due(peer.toString())) {
                qCWarning(log_vyx_network_connection) << "Too many directory connections that never named their "
                                                         "unit from"
                                                      << peer << "; closing the new one";
            }
            SocketManager::deleteSocket(socket->getSocketID());
            continue;
        }
        qCInfo(log_vyx_network_connection) << "New Connection:" << peer;
        onNewSocket(socket);
    }
}

void DirectoryServer::onNewSocket(const QSharedPointer<DirectorySocket>& socket)
{
    if (!socket || m_directorySockets.contains(socket->getSocketID())) {
        return;
    }
    const QString id = socket->getSocketID();
    m_directorySockets.insert(id, clockNs());
    emit numberOfDirectorySocketsChanged(m_directorySockets.size());
    socket->setSocketOption(QAbstractSocket::LowDelayOption, true);
    connect(socket.data(), &QTcpSocket::readyRead, this, &DirectoryServer::onReadyRead);
    connect(socket.data(), &QTcpSocket::disconnected, this, &DirectoryServer::onSocketDisconnected);

    DirectoryServerMessage whois;
    whois.type = DirectoryServerMessage::kWhois;
    whois.uuid = m_localUuid;
    message::encodeMessage(socket.data(), whois);
    if (!socket->flush()) {
        qCWarning(log_vyx_network_directory)
            << "onNewSocket: Unable to flush socket. Socket state is:" << socket->state();
    }
    // A peer that never names itself holds a socket of ours: it goes after a while.
    QTimer::singleShot(m_options.unattachedTimeoutMs, this, [this, id] {
        if (m_directorySockets.contains(id) && !attachedHost(id)) {
            qCInfo(log_vyx_network_connection) << "Closing a directory connection whose peer never named itself";
            dropDirectorySocket(id);
        }
    });
    // Bytes the peer sent before we listened to the socket.
    if (socket->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(socket.data(), "readyRead", Qt::QueuedConnection);
    }
}

void DirectoryServer::dropDirectorySocket(const QString& socketId)
{
    const auto socket = SocketManager::getSocketByID(socketId);
    if (socket) {
        // Nothing of the socket reaches this server again: closing it below would come back.
        socket->disconnect(this);
    }
    if (const auto host = attachedHost(socketId)) {
        host->removeDirectorySocket(socketId);
    }
    SocketManager::deleteSocket(socketId);
    m_directorySockets.remove(socketId);
    emit numberOfDirectorySocketsChanged(m_directorySockets.size());
}

void DirectoryServer::onSocketDisconnected()
{
    const auto socket = getSocketFromRaw(qobject_cast<QTcpSocket*>(sender()));
    if (!socket) {
        return;
    }
    qCInfo(log_vyx_network_connection) << "Socket Disconnected:" << socket->peerAddress();
    dropDirectorySocket(socket->getSocketID());
}

// ---- the directory protocol --------------------------------------------------------------

bool DirectoryServer::writeMessage(DirectorySocket* socket, const DirectoryServerMessage& message)
{
    message::encodeMessage(socket, message);
    return socket->flush();
}

void DirectoryServer::onReadyRead()
{
    bool connecting = false;
    const auto socket = getSocketFromRaw(qobject_cast<QTcpSocket*>(sender()), connecting);
    if (!socket) {
        return;
    }
    const QString id = socket->getSocketID();
    // Messages have no length field: one is handled only when all of its bytes are here, so a
    // message split by the network is read whole on a later signal.
    while (socket->bytesAvailable() > 0 && m_directorySockets.contains(id)) {
        DirectoryServerMessage message;
        const auto result = message::readWholeMessage(socket.data(), message);
        if (result == message::ParseResult::Incomplete) {
            return;
        }
        if (result == message::ParseResult::Invalid) {
            if (m_limitLog.due(socket->peerAddress().toString())) {
                qCWarning(log_vyx_network_directory)
                    << "Closing a directory connection that sent a malformed message:" << socket->peerAddress();
            }
            dropDirectorySocket(id);
            return;
        }
        handleMessage(socket, message);
    }
}

void DirectoryServer::handleMessage(
    const QSharedPointer<DirectorySocket>& socket, const DirectoryServerMessage& message)
{
    if (message.type == DirectoryServerMessage::kPing) {
        if (message.uuid == m_localUuid) {
            onPingReturned(socket->getSocketID(), message);
            return;
        }
        DirectoryServerMessage echo = message;
        echo.pingUuid = m_localUuid;
        if (!writeMessage(socket.data(), echo)) {
            qCWarning(log_vyx_network_directory)
                << "Ping send: Unable to flush socket. Socket state is:" << socket->state();
        }
        return;
    }
    qCDebug(log_vyx_network_directory).noquote() << "Message received:" << message.toDebugText();
    if (message.type == DirectoryServerMessage::kServiceInfo) {
        const vyx::refptr<NetworkExchange> exchange = m_exchange.lock();
        if (!exchange) {
            return;
        }
        const auto servers = exchange->getServiceServers();
        const bool offered = std::any_of(servers.begin(), servers.end(),
            [&](const vyx::refptr<ServiceServer>& s) { return s->getServiceId() == message.serviceName; });
        if (!offered) {
            return;
        }
        const auto host = findHostFor(message.uuid, socket);
        if (host && !(host->getUuid() < m_localUuid)) {
            host->connectToService(message.serviceName, message.servicePort);
        }
    } else if (message.type == DirectoryServerMessage::kWhois) {
        const auto host = findHostFor(message.uuid, socket);
        if (host) {
            host->addDirectorySocket(socket);
            sendServiceInfo(host, socket);
        }
    }
}

void DirectoryServer::sendServiceInfo(const QSharedPointer<Host>& host, const QSharedPointer<DirectorySocket>& socket)
{
    if (!socket || !socket->isValid() || socket->state() != QAbstractSocket::ConnectedState) {
        qCWarning(log_vyx_network_directory)
            << kSendServiceInfoWhere
            << "Socket not ready; state:" << (socket ? socket->state() : QAbstractSocket::UnconnectedState);
        return;
    }
    const vyx::refptr<NetworkExchange> exchange = m_exchange.lock();
    if (!host || !(host->getUuid() < m_localUuid) || !exchange) {
        return;
    }
    for (const auto& server : exchange->getServiceServers()) {
        DirectoryServerMessage info;
        info.type = DirectoryServerMessage::kServiceInfo;
        info.uuid = m_localUuid;
        info.serviceName = server->getServiceId();
        info.servicePort = server->serverPort();
        if (!writeMessage(socket.data(), info)) {
            qCWarning(log_vyx_network_directory)
                << "onNewConnection: Unable to flush socket. Socket state is:" << socket->state();
        }
    }
}

void DirectoryServer::onHostServiceBecameUnready(QUuid uuid)
{
    QSharedPointer<Host> host;
    {
        std::lock_guard lock(m_hostsMutex);
        host = findHost(uuid);
        if (!host) {
            return;
        }
        qCInfo(log_vyx_network_directory) << "Service of host" << uuid << "became unready, resending service info.";
    }
    for (const auto& entry : host->directorySockets()) {
        sendServiceInfo(host, entry.first);
    }
}

void DirectoryServer::onPingTimerTimeout()
{
    const qint64 now = clockNs();
    const qint64 limit = now - m_options.brokenAfterNs;
    QStringList broken;
    const QStringList ids = m_directorySockets.keys();
    for (const QString& id : ids) {
        const qint64 added = m_directorySockets.value(id);
        const auto socket = SocketManager::getSocketByID(id);
        if (socket && socket->isOpen() && socket->state() == QAbstractSocket::ConnectedState && socket->isWritable()) {
            DirectoryServerMessage ping;
            ping.type = DirectoryServerMessage::kPing;
            ping.uuid = m_localUuid;
            ping.pingTimestamp = clockNs();
            if (!writeMessage(socket.data(), ping)) {
                qCWarning(log_vyx_network_directory) << "onPingTimerTimeout: Unable to flush socket.";
                QObject::disconnect(socket.data(), nullptr, nullptr, nullptr);
                broken << id;
            }
        } else if (added <= limit) {
            if (socket) {
                QObject::disconnect(socket.data(), nullptr, nullptr, nullptr);
            }
            broken << id;
            qCWarning(log_vyx_network_directory) << "Found broken socket.";
        }
    }
    if (broken.isEmpty()) {
        return;
    }
    // A given-up socket also leaves its host, so the host does not count it as a connection.
    for (const QString& id : std::as_const(broken)) {
        if (const auto host = attachedHost(id)) {
            host->removeDirectorySocket(id);
        }
        SocketManager::deleteSocket(id);
        m_directorySockets.remove(id);
    }
    emit numberOfDirectorySocketsChanged(m_directorySockets.size());
    for (const auto& host : getHosts()) {
        checkConnections(host);
    }
}

void DirectoryServer::onPingReturned(const QString& socketId, const DirectoryServerMessage& message)
{
    const qint64 roundTrip = clockNs() - message.pingTimestamp;
    const auto socket = SocketManager::getSocketByID(socketId);
    if (const auto host = findHostFor(message.pingUuid, socket)) {
        host->setPing(socketId, roundTrip);
    }
}

// ---- hand-over of incoming service connections -------------------------------------------

int DirectoryServer::parkedFrom(const QHostAddress& address) const
{
    int count = 0;
    for (const ParkedSocket& entry : m_unassignedServiceSockets) {
        if (compareAsIpv6(entry.socket->peerAddress(), address)) {
            ++count;
        }
    }
    return count;
}

void DirectoryServer::onServiceRequest(QString serviceId, QSharedPointer<DirectorySocket> socket)
{
    if (!socket) {
        return;
    }
    if (parkedFrom(socket->peerAddress()) >= m_options.maxParkedServiceSockets) {
        if (m_limitLog.due(socket->peerAddress().toString())) {
            qCWarning(log_vyx_network_directory) << "Too many service connections that never said whose they are "
                                                    "from"
                                                 << socket->peerAddress() << "; closing the new one";
        }
        SocketManager::deleteSocket(socket->getSocketID());
        return;
    }
    const QUuid key(socket->getSocketID());
    connect(socket.data(), &QTcpSocket::readyRead, this, &DirectoryServer::onUnassignedServiceSocketReadyRead);
    connect(socket.data(), &QTcpSocket::disconnected, this, [this, key] { dropParkedSocket(key); });
    m_unassignedServiceSockets.insert(key, ParkedSocket { socket, serviceId });
    QTimer::singleShot(m_options.unattachedTimeoutMs, this, [this, key] {
        if (m_unassignedServiceSockets.contains(key)) {
            qCInfo(log_vyx_network_directory) << "Closing a service connection that never said whose it is";
            dropParkedSocket(key);
        }
    });
    if (socket->bytesAvailable() > 0) {
        QMetaObject::invokeMethod(socket.data(), "readyRead", Qt::QueuedConnection);
    }
}

void DirectoryServer::dropParkedSocket(const QUuid& key)
{
    const ParkedSocket entry = m_unassignedServiceSockets.take(key);
    if (entry.socket) {
        entry.socket->disconnect(this);
        SocketManager::deleteSocket(entry.socket->getSocketID());
    }
}

void DirectoryServer::onUnassignedServiceSocketReadyRead()
{
    const auto socket = getSocketFromRaw(qobject_cast<QTcpSocket*>(sender()));
    if (!socket) {
        return;
    }
    const QUuid key(socket->getSocketID());
    const auto parked = m_unassignedServiceSockets.constFind(key);
    if (parked == m_unassignedServiceSockets.constEnd()) {
        return;
    }
    const QString acceptedFor = parked->serviceId;
    DirectoryServerMessage message;
    // Only the unit that owns the source address may open a connection in its name, and only to
    // the service this port serves.
    QSharedPointer<Host> host;
    bool named = false;
    const message::Opening opening = message::readOpening(
        socket.data(), acceptedFor,
        [&](const QUuid& uuid) {
            named = true;
            host = findHostFor(uuid, socket);
            return !host.isNull();
        },
        message);
    if (opening == message::Opening::Wait) {
        return;
    }
    if (opening == message::Opening::Close) {
        if (named && !host) {
            qCWarning(log_vyx_network_directory) << "Couldn't find host:" << message.uuid;
        } else if (named) {
            qCWarning(log_vyx_network_directory)
                << "A connection to" << acceptedFor << "opened as" << message.serviceName << "; closing it";
        }
        dropParkedSocket(key);
        return;
    }
    QObject::disconnect(socket.data(), nullptr, this, nullptr);
    m_unassignedServiceSockets.remove(key);
    host->connectedToService(message.serviceName, socket);
}

} // namespace vyxNetworkExchange
