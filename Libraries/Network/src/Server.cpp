#include "Network/Server.h"

#include <vyx/QtUtils.h>

namespace vyxNetworkExchange {

using vyxUtils::qt::network::compareAsIpv6;

Server::Server() = default;
Server::~Server() = default;

bool Server::start()
{
    return listen(QHostAddress::Any, 0);
}

void Server::addConnectingSocket(
    const QSharedPointer<DirectorySocket>& socket, const QHostAddress& address, quint16 port)
{
    if (!socket) {
        return;
    }
    m_connectingSockets.insert(socket->getSocketID(), ConnectingSocket { port, address, socket });
}

QSharedPointer<DirectorySocket> Server::getConnectingSocket(QTcpSocket* socket) const
{
    if (!socket) {
        return {};
    }
    const QVariant id = socket->property(SocketManager::kSocketIDProperty.c_str());
    if (!id.isValid()) {
        return {};
    }
    return m_connectingSockets.value(id.toString()).socket;
}

void Server::removeConnectingSocket(const QString& socketId)
{
    m_connectingSockets.remove(socketId);
}

bool Server::hasConnectingSocket(const QHostAddress& local, const QHostAddress& remote, quint16 port) const
{
    for (const ConnectingSocket& entry : m_connectingSockets) {
        if (entry.port == port && compareAsIpv6(entry.address, remote) && entry.socket
            && compareAsIpv6(entry.socket->localAddress(), local)) {
            return true;
        }
    }
    return false;
}

ServiceServer::ServiceServer(const ServiceInfo& info)
    : m_serviceId(info.name)
    , m_lowDelay(info.lowDelay)
{
    qRegisterMetaType<QSharedPointer<DirectorySocket>>("QSharedPointer<vyxNetworkExchange::DirectorySocket>");
    connect(this, &QTcpServer::newConnection, this, &ServiceServer::onNewConnection);
}

ServiceServer::~ServiceServer() = default;

void ServiceServer::incomingConnection(qintptr socketDescriptor)
{
    auto* socket = new DirectorySocket;
    socket->setSocketDescriptor(socketDescriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    const QString description = QStringLiteral("Incoming ") + m_serviceId + QStringLiteral(" connection from ")
        + socket->peerAddress().toString();
    SocketManager::registerSocket(socket, description);
    addPendingConnection(socket);
}

void ServiceServer::onNewConnection()
{
    QTcpSocket* pending = nextPendingConnection();
    const QSharedPointer<DirectorySocket> socket = SocketManager::getSocketFromRaw(pending);
    if (!socket) {
        return;
    }
    if (m_lowDelay) {
        socket->setSocketOption(QAbstractSocket::LowDelayOption, true);
    }
    emit newServiceRequest(m_serviceId, socket);
}

} // namespace vyxNetworkExchange
