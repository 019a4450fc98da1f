#pragma once

#include "Network/ServiceInfo.h"
#include "Network/SocketManager.h"

#include <vyx/refcounted.h>

#include <QHostAddress>
#include <QMap>
#include <QSharedPointer>
#include <QTcpServer>

namespace vyxNetworkExchange {

// An outgoing connection still being established.
struct ConnectingSocket
{
    quint16 port = 0;
    QHostAddress address;
    QSharedPointer<DirectorySocket> socket;
};

// Every listening socket of the exchange, with the outgoing connections under way. Exchange
// thread only; no lock.
class Server : public QTcpServer
{
    Q_OBJECT
public:
    Server();
    ~Server() override;

    // Listens on every address, on a port the system chooses.
    bool start();
    void addConnectingSocket(const QSharedPointer<DirectorySocket>& socket, const QHostAddress& address, quint16 port);
    QSharedPointer<DirectorySocket> getConnectingSocket(QTcpSocket* socket) const;
    void removeConnectingSocket(const QString& socketId);
    bool hasConnectingSocket(const QHostAddress& local, const QHostAddress& remote, quint16 port) const;
    int connectingSocketCount() const { return m_connectingSockets.size(); }

private:
    QMap<QString, ConnectingSocket> m_connectingSockets;
};

// The server of one offered service: accepts peers' connections and hands each to the
// directory server, which finds out whose it is.
class ServiceServer : public Server, public vyx::refcounted
{
    Q_OBJECT
public:
    explicit ServiceServer(const ServiceInfo& info);
    ~ServiceServer() override;

    QString getServiceId() const { return m_serviceId; }
    bool lowDelay() const { return m_lowDelay; }

signals:
    void newServiceRequest(QString serviceId, QSharedPointer<vyxNetworkExchange::DirectorySocket> tcpSocket);

public slots:
    void onNewConnection();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    QString m_serviceId;
    bool m_lowDelay;
};

} // namespace vyxNetworkExchange

Q_DECLARE_METATYPE(QSharedPointer<vyxNetworkExchange::DirectorySocket>)
