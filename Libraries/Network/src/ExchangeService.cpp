#include "Network/ExchangeService.h"

#include "Network/DirectoryServerMessage.h"
#include "Network/ExchangeHost.h"
#include "Network/LocalAddressEntries.h"
#include "NetworkLogging.h"

#include <vyx/QtUtils.h>

#include <QThread>

namespace vyxNetworkExchange {

using vyxUtils::qt::network::compareAsIpv6;

namespace {

constexpr const char* kWriteWhere = "bool vyxNetworkExchange::Service::write(const QByteArray&, bool)";

void registerServiceMetaTypes()
{
    static const bool done = [] {
        qRegisterMetaType<QSharedPointer<Service>>("QSharedPointer<Service>");
        qRegisterMetaType<QSharedPointer<ServiceInterface>>("QSharedPointer<vyxNetworkExchange::ServiceInterface>");
        qRegisterMetaType<QWeakPointer<Service>>("QWeakPointer<Service>");
        qRegisterMetaType<PacketStream*>("PacketStream*");
        return true;
    }();
    (void)done;
}

} // namespace

Service::Service(QSharedPointer<Host> host, const QString& serviceId, quint16 port, const QUuid& uuid)
    : m_host(host)
    , m_serviceId(serviceId)
    , m_port(port)
    , m_uuid(uuid)
{
    registerServiceMetaTypes();
}

Service::~Service() = default;

QList<QSharedPointer<DirectorySocket>> Service::sockets() const
{
    QList<QSharedPointer<DirectorySocket>> result;
    std::lock_guard lock(m_streamsMutex);
    for (const auto& stream : m_streams) {
        if (stream) {
            if (auto socket = stream->socket()) {
                result << socket;
            }
        }
    }
    return result;
}

void Service::connectToHost()
{
    const QSharedPointer<Host> owner = host();
    const QList<QNetworkAddressEntry> entries
        = owner ? localAddressEntries(owner->interfaces()) : localAddressEntries();
    const QList<QSharedPointer<DirectorySocket>> current = sockets();
    if (owner) {
        const auto pairs = missingConnections(owner->getAddresses(), current, m_port, entries);
        for (const auto& pair : pairs) {
            connectToHost(pair.first, pair.second);
        }
    }
    for (const auto& socket : current) {
        if (!socket) {
            continue;
        }
        const bool local = std::any_of(entries.begin(), entries.end(),
            [&](const QNetworkAddressEntry& e) { return compareAsIpv6(e.ip(), socket->localAddress()); });
        if (!local) {
            socket->disconnectFromHost();
            SocketManager::deleteSocket(socket->getSocketID());
        }
    }
}

void Service::connectToHost(const QHostAddress& local, const QHostAddress& remote)
{
    const QSharedPointer<DirectorySocket> socket = SocketManager::registerSocket(new DirectorySocket,
        QStringLiteral("Outgoing ") + m_serviceId + QStringLiteral(" connection to ") + remote.toString());
    const QSharedPointer<Host> owner = host();
    const bool allowed = !owner || owner->interfaces().mayBind(local);
    if (!allowed || !socket->bind(local, 0)) {
        qCWarning(log_vyx_network_directory) << "Unable to bind local address:" << local;
        SocketManager::deleteSocket(socket->getSocketID());
        return;
    }
    connect(socket.data(), &QTcpSocket::connected, this, &Service::onSocketConnected);
    connect(socket.data(), &QTcpSocket::errorOccurred, this, &Service::onSocketError);
    socket->connectToHost(connectAddressFor(local, remote), m_port, QIODevice::ReadWrite);
}

void Service::onSocketConnected()
{
    const QSharedPointer<DirectorySocket> socket = SocketManager::getSocketFromRaw(qobject_cast<QTcpSocket*>(sender()));
    if (!socket) {
        return;
    }
    message::DirectoryServerMessage opening;
    opening.type = message::DirectoryServerMessage::kServiceInfo;
    opening.uuid = m_uuid;
    opening.serviceName = m_serviceId;
    opening.servicePort = socket->localPort();
    message::encodeMessage(socket.data(), opening);
    connectedToHost(socket);
}

void Service::onSocketError(QAbstractSocket::SocketError socketError)
{
    const QSharedPointer<DirectorySocket> socket = SocketManager::getSocketFromRaw(qobject_cast<QTcpSocket*>(sender()));
    if (socket) {
        qCWarning(log_vyx_network_service)
            << m_serviceId << "socket error" << socketError << "(" << socket->errorString() << ")";
        SocketManager::deleteSocket(socket->getSocketID());
    } else {
        qCWarning(log_vyx_network_service) << m_serviceId << "socket error" << socketError;
    }
}

void Service::connectedToHost(const QSharedPointer<DirectorySocket>& socket)
{
    if (!socket) {
        return;
    }
    socket->disconnect(this);
    disconnect(socket.data());
    {
        std::unique_lock lock(m_streamsMutex);
        if (m_streams.size() >= kMaxStreams) {
            lock.unlock();
            if (m_limitLog.due()) {
                qCWarning(log_vyx_network_service)
                    << m_serviceId << "has" << kMaxStreams << "connections already; closing the one from"
                    << socket->peerAddress();
            }
            SocketManager::deleteSocket(socket->getSocketID());
            return;
        }
    }
    auto* stream = new PacketStream(socket);
    stream->setObjectName(m_serviceId + QStringLiteral("_stream_") + socket->peerAddress().toString());
    qCInfo(log_vyx_network_packetstream) << "(new Stream)" << stream << socket->localAddress() << "=>"
                                         << socket->peerAddress();
    QWeakPointer<Service> weak = sharedFromThis().toWeakRef();
    connect(
        stream, &PacketStream::packetReady, stream,
        [weak] {
            if (QSharedPointer<Service> self = weak.toStrongRef()) {
                emit self->readyRead(self);
            }
        },
        Qt::DirectConnection);
    connect(stream, &PacketStream::disconnected, this, &Service::socketDisconnected);
    connect(stream, &PacketStream::bytesWritten, this, &Service::bytesWritten);

    const bool wasEmpty = !isReady();
    int waiting = 0;
    {
        std::lock_guard lock(m_streamsMutex);
        m_streams.append(QPointer<PacketStream>(stream));
        m_streamCount.store(m_streams.size());
        waiting = stream->packetsAvailable();
    }
    if (wasEmpty) {
        emit isReadyChanged(m_serviceId);
    }
    if (waiting > 0) {
        if (QSharedPointer<Service> self = weak.toStrongRef()) {
            emit readyRead(self);
        }
    }
    qCDebug(log_vyx_network_service) << m_serviceId << "connected to host:" << socket->peerAddress()
                                     << socket->peerPort();
}

bool Service::write(const QByteArray& data, bool blocking)
{
    QThread* own = thread();
    if (QThread::currentThread() != own && own && own->isRunning()) {
        if (blocking) {
            bool result = false;
            QMetaObject::invokeMethod(
                this, [this, data] { return writeHere(data); }, Qt::BlockingQueuedConnection, &result);
            return result;
        }
        QMetaObject::invokeMethod(
            this, [this, data] { writeHere(data); }, Qt::QueuedConnection);
        return false;
    }
    return writeHere(data);
}

bool Service::writeHere(const QByteArray& data)
{
    const QSharedPointer<Host> owner = host();
    if (!owner) {
        qCWarning(log_vyx_network_directory) << kWriteWhere << "failed because host no longer available";
        return false;
    }
    const QPair<QHostAddress, QHostAddress> lowest = owner->getLowestPingConnection();
    bool result = false;
    {
        std::lock_guard lock(m_streamsMutex);
        if (m_streams.isEmpty()) {
            qCWarning(log_vyx_network_directory) << kWriteWhere << "failed to write, no streams available";
            return false;
        }
        if (lowest.first.isNull() || lowest.second.isNull()) {
            qCWarning(log_vyx_network_directory).noquote()
                << kWriteWhere
                << "failed because there is no lowest ping connection (Remote Id:" << owner->getUuid().toString()
                << ")";
            return false;
        }
        // sendPacket may report its stream's end; that report waits until the lock is free.
        m_writing = true;
        PacketStream* chosen = nullptr;
        for (const auto& stream : std::as_const(m_streams)) {
            if (!stream) {
                continue;
            }
            const auto socket = stream->socket();
            if (socket && compareAsIpv6(socket->localAddress(), lowest.first)
                && compareAsIpv6(socket->peerAddress(), lowest.second)) {
                chosen = stream;
                break;
            }
        }
        if (!chosen) {
            chosen = m_streams.first();
        }
        // The fallback connection's result is the write's result: a caller that retries on
        // false must not duplicate a packet that went out.
        result = chosen && chosen->sendPacket(data);
        m_writing = false;
    }
    QList<PacketStream*> ended;
    ended.swap(m_deferredDisconnects);
    for (PacketStream* stream : std::as_const(ended)) {
        socketDisconnected(stream);
    }
    return result;
}

bool Service::writePacket(const QByteArray& data)
{
    return write(data, true);
}

void Service::writePacketNonBlocking(const QByteArray& data)
{
    write(data, false);
}

bool Service::packetsAvailable()
{
    std::lock_guard lock(m_streamsMutex);
    for (const auto& stream : std::as_const(m_streams)) {
        if (stream && stream->packetsAvailable() > 0) {
            return true;
        }
    }
    return false;
}

QByteArray Service::readPacket()
{
    std::lock_guard lock(m_streamsMutex);
    for (const auto& stream : std::as_const(m_streams)) {
        if (!stream) {
            continue;
        }
        QByteArray packet = stream->nextPacket();
        if (!packet.isEmpty()) {
            return packet;
        }
    }
    return {};
}

void Service::socketDisconnected(PacketStream* stream)
{
    if (m_writing) {
        if (!m_deferredDisconnects.contains(stream)) {
            m_deferredDisconnects.append(stream);
        }
        return;
    }
    bool removed = false;
    {
        std::lock_guard lock(m_streamsMutex);
        if (stream) {
            removed = m_streams.removeAll(QPointer<PacketStream>(stream)) > 0;
            m_streamCount.store(m_streams.size());
        }
    }
    if (removed) {
        stream->deleteLater();
    }
    emit isReadyChanged(m_serviceId);
}

QList<QPointer<PacketStream>> Service::takeStreams()
{
    QList<QPointer<PacketStream>> streams;
    std::lock_guard lock(m_streamsMutex);
    streams.swap(m_streams);
    m_streamCount.store(0);
    return streams;
}

void Service::disconnectFromHost()
{
    const bool wasReady = isReady();
    const QList<QPointer<PacketStream>> streams = takeStreams();
    for (const auto& stream : streams) {
        if (!stream) {
            continue;
        }
        stream->disconnect(this);
        if (auto socket = stream->socket()) {
            socket->close();
        }
        stream->deleteLater();
    }
    if (wasReady) {
        emit isReadyChanged(m_serviceId);
    }
}

void Service::ipRemoved(QHostAddress address)
{
    QPointer<PacketStream> dropped;
    {
        std::lock_guard lock(m_streamsMutex);
        for (int i = 0; i < m_streams.size(); ++i) {
            const auto& stream = m_streams[i];
            if (!stream) {
                continue;
            }
            const auto socket = stream->socket();
            if (socket && compareAsIpv6(socket->peerAddress(), address)) {
                dropped = m_streams.takeAt(i);
                m_streamCount.store(m_streams.size());
                break;
            }
        }
    }
    if (!dropped) {
        return;
    }
    qWarning() << "Disconnecting stream to:" << address;
    if (auto socket = dropped->socket()) {
        socket->close();
    }
    dropped->deleteLater();
}

void Service::safeDelete(Service* service)
{
    if (!service) {
        return;
    }
    service->disconnect();
    const QList<QPointer<PacketStream>> streams = service->takeStreams();
    for (const auto& stream : streams) {
        if (stream) {
            stream->disconnect(service);
            stream->deleteLater();
        }
    }
    service->deleteLater();
}

} // namespace vyxNetworkExchange
