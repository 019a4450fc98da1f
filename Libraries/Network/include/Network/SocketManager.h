#pragma once

#include <QMap>
#include <QPair>
#include <QSharedPointer>
#include <QString>
#include <QTcpSocket>

#include <atomic>
#include <mutex>
#include <string>

namespace vyxNetworkExchange {

// Every TCP connection of the exchange: a QTcpSocket with an identifier from birth.
class DirectorySocket : public QTcpSocket
{
public:
    DirectorySocket();
    ~DirectorySocket() override;

    const QString& getSocketID() const { return m_socketId; }
    bool ready() const { return isValid() && state() == QAbstractSocket::ConnectedState; }

private:
    QString m_socketId;
};

// The process-wide owner of the exchange's sockets. Static only; any thread.
class SocketManager
{
public:
    SocketManager() = delete;

    // The dynamic property holding a socket's identifier, readable from any QObject pointer.
    static const std::string kSocketIDProperty;

    // Takes ownership; null (and no ownership taken) for a null socket or one without an id.
    static QSharedPointer<DirectorySocket> registerSocket(DirectorySocket* socket, const QString& description);
    // Closes the socket and drops the registry's reference; its holders keep it alive.
    static void deleteSocket(const QString& socketId);
    static QList<QSharedPointer<DirectorySocket>> getSockets(const QList<QString>& socketIds);
    static QSharedPointer<DirectorySocket> getSocketByID(const QString& socketId);
    static QSharedPointer<DirectorySocket> getSocketFromRaw(const QTcpSocket* socket);

    // Closes and drops every socket that lives on `thread`: a thread that ends takes its
    // sockets with it, so none is left for a deletion that would never run. That thread.
    static void deleteSocketsOf(const QThread* thread);

    // Sockets that exist right now, registered or not.
    static int socketCount() { return s_socketCount.load(); }
    static int registeredCount();

private:
    friend class DirectorySocket;
    static std::atomic<int> s_socketCount;
    static QMap<QString, QPair<QString, QSharedPointer<DirectorySocket>>> s_registry;
    static std::mutex s_registryMutex;
};

} // namespace vyxNetworkExchange
