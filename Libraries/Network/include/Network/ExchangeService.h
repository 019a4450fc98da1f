#pragma once

#include "Network/LimitLog.h"
#include "Network/PacketStream.h"
#include "Network/SocketManager.h"

#include <StateMap/NetworkExchangeInterface.h>

#include <QEnableSharedFromThis>
#include <QHostAddress>
#include <QPointer>
#include <QSharedPointer>
#include <QUuid>
#include <QWeakPointer>

#include <atomic>
#include <chrono>
#include <mutex>

namespace vyxNetworkExchange {

class Host;

// One named service towards one peer: its connections, each a PacketStream, the choice of
// connection for each packet, and the packets received. Lives on the exchange thread; the
// reading operations and write may be called from any thread.
class Service : public ServiceInterface, public QEnableSharedFromThis<Service>
{
    Q_OBJECT
public:
    // A peer may not open more than this many connections of one service.
    static constexpr int kMaxStreams = 8;

    Service(QSharedPointer<Host> host, const QString& serviceId, quint16 port, const QUuid& uuid);
    ~Service() override;

    // Opens the missing connections to the peer and drops those whose local address is gone.
    void connectToHost();
    void connectToHost(const QHostAddress& local, const QHostAddress& remote);
    // Adopts a connected socket as a connection of this service.
    void connectedToHost(const QSharedPointer<DirectorySocket>& socket);
    void disconnectFromHost();

    bool isReady() const { return m_streamCount.load() > 0; }
    QString id() const { return m_serviceId; }
    quint16 port() const { return m_port; }
    QSharedPointer<Host> host() const { return m_host.toStrongRef(); }
    QList<QSharedPointer<DirectorySocket>> sockets() const;

    // The deleter of every shared pointer to a service.
    static void safeDelete(Service* service);

signals:
    void isReadyChanged(QString serviceId);
    void bytesWritten(qlonglong bytes);

public slots:
    bool packetsAvailable() override;
    QByteArray readPacket() override;
    bool writePacket(const QByteArray& data);
    void writePacketNonBlocking(const QByteArray& data);
    void socketDisconnected(PacketStream* stream);
    void ipRemoved(QHostAddress address);
    bool write(const QByteArray& data, bool blocking) override;
    void onSocketConnected();
    void onSocketError(QAbstractSocket::SocketError socketError);

private:
    bool writeHere(const QByteArray& data);
    QList<QPointer<PacketStream>> takeStreams();

    mutable std::mutex m_streamsMutex;
    QWeakPointer<Host> m_host;
    QString m_serviceId;
    quint16 m_port;
    QList<QPointer<PacketStream>> m_streams;
    std::atomic<int> m_streamCount { 0 };
    QUuid m_uuid;
    // Streams that reported their end while write held the lock; dropped right after it.
    bool m_writing = false;
    QList<PacketStream*> m_deferredDisconnects;
    vyxNetwork::LimitLog m_limitLog;
};

} // namespace vyxNetworkExchange

Q_DECLARE_METATYPE(QSharedPointer<vyxNetworkExchange::Service>)
Q_DECLARE_METATYPE(QWeakPointer<vyxNetworkExchange::Service>)
