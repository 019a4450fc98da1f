#include "Network/SocketManager.h"

#include "NetworkLogging.h"

#include <QStringList>
#include <QThread>
#include <QUuid>
#include <QVariant>

namespace vyxNetworkExchange {

const std::string SocketManager::kSocketIDProperty = "socketID";
std::atomic<int> SocketManager::s_socketCount { 0 };
QMap<QString, QPair<QString, QSharedPointer<DirectorySocket>>> SocketManager::s_registry;
std::mutex SocketManager::s_registryMutex;

DirectorySocket::DirectorySocket()
    : m_socketId(QUuid::createUuid().toString())
{
    setProperty(SocketManager::kSocketIDProperty.c_str(), m_socketId);
    SocketManager::s_socketCount.fetch_add(1);
}

DirectorySocket::~DirectorySocket()
{
    SocketManager::s_socketCount.fetch_sub(1);
}

QSharedPointer<DirectorySocket> SocketManager::registerSocket(DirectorySocket* socket, const QString& description)
{
    if (!socket) {
        return {};
    }
    const QVariant id = socket->property(kSocketIDProperty.c_str());
    if (!id.isValid()) {
        return {};
    }
    const QString socketId = id.toString();
    qCDebug(log_vyx_network_directory).noquote()
        << "New socket " << socketId << " added: " << description << ". Active socket count: " << s_socketCount.load();
    std::lock_guard lock(s_registryMutex);
    QSharedPointer<DirectorySocket> pointer(socket, &QObject::deleteLater);
    s_registry.insert(socketId, qMakePair(description, pointer));
    return s_registry.value(socketId).second;
}

void SocketManager::deleteSocket(const QString& socketId)
{
    QSharedPointer<DirectorySocket> socket;
    {
        std::lock_guard lock(s_registryMutex);
        socket = s_registry.value(socketId).second;
    }
    // Closing emits the socket's signals at once; their handlers may come back here.
    if (socket) {
        socket->close();
    }
    {
        std::lock_guard lock(s_registryMutex);
        s_registry.remove(socketId);
    }
    qCDebug(log_vyx_network_directory).noquote()
        << "Socket " << socketId << " deleted. Active socket count: " << s_socketCount.load();
}

QList<QSharedPointer<DirectorySocket>> SocketManager::getSockets(const QList<QString>& socketIds)
{
    QList<QSharedPointer<DirectorySocket>> result;
    std::lock_guard lock(s_registryMutex);
    for (const QString& id : socketIds) {
        auto it = s_registry.constFind(id);
        if (it != s_registry.constEnd()) {
            result.append(it->second);
        }
    }
    return result;
}

QSharedPointer<DirectorySocket> SocketManager::getSocketByID(const QString& socketId)
{
    std::lock_guard lock(s_registryMutex);
    return s_registry.value(socketId).second;
}

QSharedPointer<DirectorySocket> SocketManager::getSocketFromRaw(const QTcpSocket* socket)
{
    if (!socket) {
        return {};
    }
    const QString id = socket->property(kSocketIDProperty.c_str()).toString();
    return getSocketByID(id);
}

void SocketManager::deleteSocketsOf(const QThread* thread)
{
    QStringList ids;
    {
        std::lock_guard lock(s_registryMutex);
        for (auto it = s_registry.cbegin(); it != s_registry.cend(); ++it) {
            if (it->second && it->second->thread() == thread) {
                ids << it.key();
            }
        }
    }
    for (const QString& id : std::as_const(ids)) {
        deleteSocket(id);
    }
}

int SocketManager::registeredCount()
{
    std::lock_guard lock(s_registryMutex);
    return s_registry.size();
}

} // namespace vyxNetworkExchange
