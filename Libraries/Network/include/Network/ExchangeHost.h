#pragma once

#include "Network/DiscoveredHost.h"
#include "Network/ExchangeService.h"
#include "Network/InterfaceTable.h"
#include "Network/SocketManager.h"

#include <StateMap/NetworkExchangeInterface.h>

#include <QEnableSharedFromThis>
#include <QHostAddress>
#include <QMap>
#include <QPair>
#include <QSharedPointer>
#include <QUuid>

#include <atomic>
#include <mutex>

namespace vyxNetworkExchange {

// One peer unit as the exchange sees it: the discovered unit, the directory connections to it
// with their pings, and its named services. Lives on the exchange thread; its readers may be
// called from any thread.
class Host : public HostInterface, public QEnableSharedFromThis<Host>
{
    Q_OBJECT
public:
    using SocketEntry = QPair<QSharedPointer<DirectorySocket>, qint64>;

    // `interfaces`: the unit's own interfaces its services connect from; null for the system's.
    Host(QSharedPointer<vyxNetworkDiscoverer::Host> discoveredHost, const QUuid& localUuid,
        std::shared_ptr<const vyxNetwork::InterfaceTable> interfaces = {});
    ~Host() override;

    // HostInterface
    QUuid uuid() const override { return m_uuid; }
    QSharedPointer<ServiceInterface> getService(const QString& name) override;

    const QUuid& getUuid() const { return m_uuid; }
    const QUuid& localUuid() const { return m_localUuid; }
    QSharedPointer<vyxNetworkDiscoverer::Host> discoveredHost() const { return m_discoveredHost; }
    const vyxNetwork::InterfaceTable& interfaces() const { return *m_interfaces; }
    QString getName() const;
    QString getAppId() const;
    QString getAppVersion() const;
    quint16 getPort() const;
    QList<QHostAddress> getAddresses() const;
    bool hasAddress(const QHostAddress& address) const;
    bool isPlayer() const;
    bool isConsole() const;
    bool isMixer() const;
    qint64 getPing() const;
    qint64 getPing(const QHostAddress& address) const;

    bool isConnected() const;
    void setIsConnected(bool connected);

    QSharedPointer<Service> getOrCreateService(const QString& name, unsigned short port, bool& created);
    // The typed form of getService.
    QSharedPointer<Service> getExchangeService(const QString& name) const;
    QStringList getServiceList() const;
    void connectToService(const QString& name, unsigned short port);
    void connectedToService(const QString& name, const QSharedPointer<DirectorySocket>& socket);
    void broadcastServices();

    void addDirectorySocket(const QSharedPointer<DirectorySocket>& socket);
    void removeDirectorySocket(const QString& socketId);
    bool hasDirectorySocket(const QString& socketId) const;
    QList<SocketEntry> directorySockets() const;
    int numberOfDirectorySockets() const;
    void abortAllSockets();

    void setPing(const QString& socketId, long long ping);
    void updatePing();
    // (local, peer) addresses of the directory socket with the lowest ping; null without one.
    QPair<QHostAddress, QHostAddress> getLowestPingConnection() const;

    bool operator==(const Host& other) const { return m_uuid == other.m_uuid && m_localUuid == other.m_localUuid; }

    static void safeDelete(Host* host);

    // "Host(<uuid>,(<addresses>),<name>)" for log lines.
    QString describe() const;

signals:
    void isConnectedChanged(QUuid uuid);
    void pingChanged(QUuid uuid);
    void numberOfDirectorySocketsChanged(QUuid uuid);
    void addressChanged();
    void beacon(QUuid uuid);
    void serviceIsReadyChanged(QUuid uuid);
    void serviceBecameUnready(QUuid uuid);

public slots:
    void onPingChanged();
    void onServiceIsReadyChanged(QString serviceId);
    void onAddressesChanged();
    void resendBeacon();

private:
    std::atomic<bool> m_connected { false };
    bool m_deleting = false;
    QUuid m_uuid;
    QUuid m_localUuid;
    QSharedPointer<vyxNetworkDiscoverer::Host> m_discoveredHost;
    mutable std::mutex m_mutex;
    QMap<QString, QSharedPointer<Service>> m_services;
    QMap<QString, SocketEntry> m_socketEntries;
    std::shared_ptr<const vyxNetwork::InterfaceTable> m_interfaces;
};

} // namespace vyxNetworkExchange

Q_DECLARE_METATYPE(QSharedPointer<vyxNetworkExchange::Host>)
