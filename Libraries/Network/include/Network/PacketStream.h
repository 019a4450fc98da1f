#pragma once

#include "Network/LimitLog.h"
#include "Network/PacketFramer.h"
#include "Network/SocketManager.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSharedPointer>

#include <chrono>
#include <mutex>

// Turns one connected exchange socket into a stream of whole packets. Created and used on the
// socket's thread (the exchange thread); the packet queue may be read from any thread.
class PacketStream : public QObject
{
    Q_OBJECT
public:
    // A peer may not make us hold more than this of its packets unread...
    static constexpr int64_t kMaxQueuedBytes = 4 * 1024 * 1024;
    // ...nor leave more than this of ours unsent; sendPacket refuses beyond it.
    static constexpr int64_t kMaxUnsentBytes = 4 * 1024 * 1024;
    // The socket's own read buffer; beyond it the peer meets TCP's back-pressure.
    static constexpr int64_t kSocketReadBufferSize = 256 * 1024;

    explicit PacketStream(const QSharedPointer<vyxNetworkExchange::DirectorySocket>& socket);
    ~PacketStream() override;

    // Lets go of the socket without emitting disconnected. Socket's thread.
    void close();
    // Bytes of whole packets waiting in the queue. Any thread.
    int64_t queuedBytes() const;

signals:
    void packetReady();
    void disconnected(PacketStream* stream);
    void bytesWritten(qlonglong bytes);

public slots:
    void onReadyRead();
    int packetsAvailable();
    QByteArray nextPacket();
    bool sendPacket(const QByteArray& a);
    QSharedPointer<vyxNetworkExchange::DirectorySocket> socket();
    void disconnectFromHost();
    void onSocketError(QAbstractSocket::SocketError error);
    void onSocketStateChanged(QAbstractSocket::SocketState state);
    void onSocketDisconnected();

private:
    void letGoOfSocket();
    void abortStream();

    QSharedPointer<vyxNetworkExchange::DirectorySocket> m_directorySocket;
    vyxNetworkExchange::PacketFramer m_framer;
    mutable std::mutex m_queueMutex;
    QList<QByteArray> m_packets;
    int64_t m_queuedBytes = 0;
    bool m_readPaused = false;
    vyxNetwork::LimitLog m_limitLog;
};

Q_DECLARE_METATYPE(PacketStream*)
