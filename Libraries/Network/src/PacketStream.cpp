#include "Network/PacketStream.h"

#include "NetworkLogging.h"

#include <QMetaObject>

using vyxNetworkExchange::DirectorySocket;
using vyxNetworkExchange::PacketFramer;
using vyxNetworkExchange::SocketManager;

namespace {

constexpr int64_t kReadChunk = 64 * 1024;

const bool kMetaTypesRegistered = [] {
    qRegisterMetaType<PacketStream*>("PacketStream*");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    return true;
}();

} // namespace

PacketStream::PacketStream(const QSharedPointer<DirectorySocket>& socket)
    : m_directorySocket(socket)
{
    (void)kMetaTypesRegistered;
    if (m_directorySocket) {
        DirectorySocket* s = m_directorySocket.data();
        s->setReadBufferSize(kSocketReadBufferSize);
        connect(s, &QTcpSocket::readyRead, this, &PacketStream::onReadyRead);
        connect(s, &QTcpSocket::disconnected, this, &PacketStream::onSocketDisconnected);
        connect(s, &QTcpSocket::stateChanged, this, &PacketStream::onSocketStateChanged);
        connect(s, &QTcpSocket::errorOccurred, this, &PacketStream::onSocketError);
        connect(s, &QTcpSocket::bytesWritten, this, &PacketStream::bytesWritten);
    }
    onReadyRead();
}

PacketStream::~PacketStream()
{
    qCInfo(log_vyx_network_packetstream) << this << "(destructor)";
    letGoOfSocket();
}

void PacketStream::close()
{
    letGoOfSocket();
}

int64_t PacketStream::queuedBytes() const
{
    std::lock_guard lock(m_queueMutex);
    return m_queuedBytes;
}

void PacketStream::onReadyRead()
{
    if (!m_directorySocket || m_directorySocket->state() != QAbstractSocket::ConnectedState) {
        qCWarning(log_vyx_network_packetstream) << "Got onReadyRead from no longer connected socket!";
        emit disconnected(this);
        return;
    }
    QByteArray chunk;
    for (;;) {
        {
            std::lock_guard lock(m_queueMutex);
            // A peer faster than our reader waits in TCP, not in our memory; nextPacket resumes.
            m_readPaused = m_queuedBytes >= kMaxQueuedBytes;
            if (m_readPaused) {
                break;
            }
        }
        if (!m_directorySocket || m_directorySocket->bytesAvailable() <= 0) {
            return;
        }
        chunk.resize(static_cast<int>(std::min<int64_t>(m_directorySocket->bytesAvailable(), kReadChunk)));
        const int64_t got = m_directorySocket->read(chunk.data(), chunk.size());
        if (got <= 0) {
            return;
        }
        QList<QByteArray> complete;
        const PacketFramer::Status status = m_framer.consume(chunk.constData(), got, complete);
        for (QByteArray& packet : complete) {
            {
                std::lock_guard lock(m_queueMutex);
                m_queuedBytes += packet.size();
                m_packets.append(std::move(packet));
            }
            emit packetReady();
            if (!m_directorySocket) {
                return; // a listener closed the stream
            }
        }
        if (status != PacketFramer::Status::Ok) {
            // The sender's framing can't be found again: whatever follows would be misread.
            qCCritical(log_vyx_network_packetstream)
                << (status == PacketFramer::Status::NegativeLength ? "Negative packet size received."
                                                                   : "Invalidly large packet received.");
            abortStream();
            return;
        }
    }
    if (m_limitLog.due()) {
        qCWarning(log_vyx_network_packetstream)
            << this << "holds" << kMaxQueuedBytes << "bytes of unread packets; reading paused";
    }
}

int PacketStream::packetsAvailable()
{
    std::lock_guard lock(m_queueMutex);
    return m_packets.size();
}

QByteArray PacketStream::nextPacket()
{
    QByteArray packet;
    bool resume = false;
    {
        std::lock_guard lock(m_queueMutex);
        if (m_packets.isEmpty()) {
            return {};
        }
        packet = m_packets.takeFirst();
        m_queuedBytes -= packet.size();
        resume = m_readPaused && m_queuedBytes < kMaxQueuedBytes;
        if (resume) {
            m_readPaused = false;
        }
    }
    if (resume) {
        // Any thread: reading resumes on the socket's thread.
        QMetaObject::invokeMethod(this, &PacketStream::onReadyRead, Qt::QueuedConnection);
    }
    return packet;
}

bool PacketStream::sendPacket(const QByteArray& a)
{
    static const char* kWhere = "bool PacketStream::sendPacket(const QByteArray&)";
    if (!m_directorySocket || m_directorySocket->state() != QAbstractSocket::ConnectedState) {
        qCWarning(log_vyx_network_packetstream) << "Tried sending packet via non-connected socket!";
        emit disconnected(this);
        return false;
    }
    if (a.size() > PacketFramer::kMaxPayloadSize) {
        // Every receiver refuses such a length; sending it would only end the connection.
        qCCritical(log_vyx_network_packetstream) << "Invalidly large packet sent." << a.size();
        return false;
    }
    if (m_directorySocket->bytesToWrite() + PacketFramer::kPrefixSize + a.size() > kMaxUnsentBytes) {
        if (m_limitLog.due()) {
            qCWarning(log_vyx_network_packetstream)
                << this << "peer is not reading:" << m_directorySocket->bytesToWrite() << "bytes unsent";
        }
        return false;
    }
    if (m_directorySocket->write(PacketFramer::prefix(a.size())) != PacketFramer::kPrefixSize) {
        qCWarning(log_vyx_network_packetstream) << kWhere << "Failed to send packet size";
        return false;
    }
    if (m_directorySocket->write(a) != a.size()) {
        qCWarning(log_vyx_network_packetstream) << kWhere << "Failed to send packet";
        // A prefix without its payload would misalign the peer for good.
        abortStream();
        return false;
    }
    if (m_directorySocket && m_directorySocket->state() == QAbstractSocket::ConnectedState) {
        return true;
    }
    qCWarning(log_vyx_network_packetstream) << "Tried sending packet via non-connected socket?!?!?!";
    emit disconnected(this);
    return false;
}

QSharedPointer<DirectorySocket> PacketStream::socket()
{
    return m_directorySocket;
}

void PacketStream::disconnectFromHost()
{
    if (m_directorySocket) {
        m_directorySocket->close();
    }
}

void PacketStream::onSocketError(QAbstractSocket::SocketError error)
{
    qCWarning(log_vyx_network_packetstream) << this << "Socket error:" << error << ", will disconnect.";
    letGoOfSocket();
    emit disconnected(this);
}

void PacketStream::onSocketStateChanged(QAbstractSocket::SocketState state)
{
    qCInfo(log_vyx_network_packetstream) << this << "Socket state changed:" << state;
    if (state == QAbstractSocket::ConnectedState) {
        return;
    }
    close();
    emit disconnected(this);
}

void PacketStream::onSocketDisconnected()
{
    qCInfo(log_vyx_network_packetstream) << this << "Socket disconnected";
    letGoOfSocket();
}

void PacketStream::abortStream()
{
    QSharedPointer<DirectorySocket> socket = m_directorySocket;
    letGoOfSocket();
    if (socket) {
        socket->abort();
    }
    emit disconnected(this);
}

void PacketStream::letGoOfSocket()
{
    if (!m_directorySocket) {
        return;
    }
    QSharedPointer<DirectorySocket> socket;
    socket.swap(m_directorySocket);
    socket->disconnect(this);
    disconnect(socket.data());
    SocketManager::deleteSocket(socket->getSocketID());
}
