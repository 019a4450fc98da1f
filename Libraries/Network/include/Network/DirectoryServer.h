#pragma once

#include "Network/DirectoryServerMessage.h"
#include "Network/ExchangeHost.h"
#include "Network/LimitLog.h"
#include "Network/Network.h"
#include "Network/Server.h"

#include <vyx/refcounted.h>

#include <QElapsedTimer>
#include <QMap>
#include <QSet>
#include <QSharedPointer>
#include <QTimer>
#include <QUuid>

#include <mutex>

namespace vyxNetworkExchange {

class NetworkExchange;

// Keeps the directory connections to every discovered peer: of two units only the one with the
// smaller uuid connects. Over them the units name themselves, announce their services and ping
// each other; new incoming service connections wait here until they say whose they are.
// Exchange thread; getHosts from any thread.
class DirectoryServer : public Server, public vyx::refcounted
{
    Q_OBJECT
public:
    DirectoryServer(const QUuid& localUuid, const vyx::refptr<NetworkExchange>& exchange, ExchangeOptions options = {});
    ~DirectoryServer() override;

    QUuid localUuid() const { return m_localUuid; }
    QList<QSharedPointer<Host>> getHosts() const;
    void checkConnections(const QSharedPointer<Host>& host);
    void connectToHost(const QHostAddress& local, const QHostAddress& remote, quint16 port, const QUuid& uuid);
    void onNewSocket(const QSharedPointer<DirectorySocket>& socket);
    QSharedPointer<DirectorySocket> getSocketFromRaw(QTcpSocket* socket) const;
    QSharedPointer<DirectorySocket> getSocketFromRaw(QTcpSocket* socket, bool& wasConnecting) const;
    void sendServiceInfo(const QSharedPointer<Host>& host, const QSharedPointer<DirectorySocket>& socket);
    void onPingReturned(const QString& socketId, const message::DirectoryServerMessage& message);

    int numberOfDirectorySockets() const { return m_directorySockets.size(); }
    QStringList directorySocketIds() const { return m_directorySockets.keys(); }
    int numberOfParkedServiceSockets() const { return m_unassignedServiceSockets.size(); }
    // Nanoseconds of the ping clock.
    qint64 clockNs() const;

signals:
    void hostAdded(QSharedPointer<vyxNetworkExchange::Host> host);
    void hostRemoved(QSharedPointer<vyxNetworkExchange::Host> host);
    void numberOfDirectorySocketsChanged(int numberOfDirectorySockets);

public slots:
    void onHostAdded(QSharedPointer<vyxNetworkDiscoverer::Host> host);
    void onHostRemovedUuid(QUuid uuid);
    void onCheckConnections(QUuid uuid);
    void onNewConnection();
    void onSocketConnected();
    void onSocketDisconnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onServiceRequest(QString serviceId, QSharedPointer<vyxNetworkExchange::DirectorySocket> socket);
    void onHostServiceBecameUnready(QUuid uuid);
    void onReadyRead();
    void onPingTimerTimeout();
    void onUnassignedServiceSocketReadyRead();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    struct ParkedSocket
    {
        QSharedPointer<DirectorySocket> socket;
        QString serviceId;
    };

    // The caller holds m_hostsMutex.
    QSharedPointer<Host> findHost(const QUuid& uuid) const;
    QSharedPointer<Host> findHostByIP(const QHostAddress& address) const;
    // The host of that uuid when the socket's peer address is one of its own: nobody may speak
    // for a unit from an address that is not the unit's.
    QSharedPointer<Host> findHostFor(const QUuid& uuid, const QSharedPointer<DirectorySocket>& socket) const;
    QSharedPointer<Host> attachedHost(const QString& socketId) const;
    // Gives up a directory socket: it leaves its host, the registry and the table.
    void dropDirectorySocket(const QString& socketId);
    void dropParkedSocket(const QUuid& key);
    void handleMessage(const QSharedPointer<DirectorySocket>& socket, const message::DirectoryServerMessage& message);
    bool writeMessage(DirectorySocket* socket, const message::DirectoryServerMessage& message);
    int unattachedFrom(const QHostAddress& address) const;
    int parkedFrom(const QHostAddress& address) const;

    QUuid m_localUuid;
    vyx::weakptr<NetworkExchange> m_exchange;
    QMap<QString, qint64> m_directorySockets;
    QMap<QUuid, ParkedSocket> m_unassignedServiceSockets;
    QList<QSharedPointer<Host>> m_hosts;
    QTimer m_pingTimer;
    QElapsedTimer m_clock;
    mutable std::mutex m_hostsMutex;
    ExchangeOptions m_options;
    mutable vyxNetwork::LimitLog m_limitLog;
};

} // namespace vyxNetworkExchange
