#pragma once

#include "Network/Discoverer.h"
#include "Network/ExchangeHost.h"
#include "Network/InterfaceTable.h"
#include "Network/Server.h"
#include "Network/ServiceInfo.h"

#include <StateMap/NetworkExchangeInterface.h>

#include <vyx/FreezeDetector.h>
#include <vyx/refcounted.h>
#include <vyx/refptr.h>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSharedPointer>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>

namespace vyxNetworkExchange {

class DirectoryServer;

// What a unit may change about the exchange without changing what goes on the wire: the
// interfaces it sees, its intervals and its bounds. The defaults are the unit's own.
struct ExchangeOptions
{
    std::shared_ptr<const vyxNetwork::InterfaceTable> interfaces; // null: the system's
    int pingIntervalMs = 5000;
    // A directory socket that is unusable this long after it was set up is given up.
    qint64 brokenAfterNs = 5'000'000'000;
    // A directory socket whose peer never names itself, and a service connection that never
    // says whose it is, are closed after this.
    int unattachedTimeoutMs = 10000;
    // Per source address: directory sockets not yet attached to a host, and parked service
    // connections. Beyond these a stranger's connections are closed at once.
    int maxUnattachedDirectorySockets = 8;
    int maxParkedServiceSockets = 16;
    // Nanoseconds of a steady clock: ping timestamps and socket ages. Null: the server's own.
    std::function<qint64()> clockNs;
    // The watch on the exchange thread's event loop; tests that stop the loop turn it off.
    bool freezeProbe = true;
};

class NetworkExchange;

// The exchange network as the rest of the system holds it.
class AbstractNetwork : public QObject, public vyx::refcounted, public NetworkInterface
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AbstractNetwork() override = default;

    // Main thread, once: builds the exchange on its thread and starts the discoverer.
    virtual void init() = 0;
    // The directory server's port; 0 before init and when it could not listen.
    virtual quint16 getPort() const = 0;
    virtual vyx::weakptr<vyxNetworkDiscoverer::AbstractDiscoverer> getDiscoverer() const = 0;
    // Any thread.
    virtual QList<QSharedPointer<Host>> getHosts() = 0;
    virtual void moveToNetworkThread(QObject* object) = 0;

    // NetworkInterface: a HostEnumerator over this network.
    std::unique_ptr<HostEnumeratorInterface> createHostEnumerator(
        const QStringList& serviceNames, bool listConnectedOnly, bool keepListed) override;

signals:
    void hostAdded(QSharedPointer<vyxNetworkExchange::Host> host);
    void hostRemoved(QSharedPointer<vyxNetworkExchange::Host> host);
    void hostRemovedUuid(QUuid uuid);
    void numberOfDirectorySocketsChanged(int numberOfDirectorySockets);
};

// Owns the directory server and one service server per offered service. Exchange thread.
class NetworkExchange : public QObject, public vyx::refcounted
{
    Q_OBJECT
public:
    NetworkExchange(const vyx::refptr<vyxNetworkDiscoverer::AbstractDiscoverer>& discoverer, ExchangeOptions options);
    ~NetworkExchange() override;

    static vyx::refptr<NetworkExchange> create(const vyx::refptr<vyxNetworkDiscoverer::AbstractDiscoverer>& discoverer,
        const ServiceList& services, ExchangeOptions options = {});
    void init(const ServiceList& services);
    void createServiceServer(const ServiceList& services);
    void createDirectoryServiceServer();
    // Makes the directory server listen; its port, 0 when it could not.
    quint16 start();

    QList<vyx::refptr<ServiceServer>> getServiceServers() const { return m_serviceServers; }
    vyx::refptr<DirectoryServer> getDirectoryServer() const;
    vyx::weakptr<vyxNetworkDiscoverer::AbstractDiscoverer> getDiscoverer() const { return m_discoverer; }
    const ExchangeOptions& options() const { return m_options; }

signals:
    void hostAdded(QSharedPointer<vyxNetworkExchange::Host> host);
    void hostRemoved(QSharedPointer<vyxNetworkExchange::Host> host);
    void numberOfDirectorySocketsChanged(int numberOfDirectorySockets);

private:
    vyx::weakptr<vyxNetworkDiscoverer::AbstractDiscoverer> m_discoverer;
    vyx::refptr<DirectoryServer> m_directoryServer;
    QList<vyx::refptr<ServiceServer>> m_serviceServers;
    ExchangeOptions m_options;
};

// Lives on the exchange thread and builds the exchange there.
class NetworkThreadHelper : public QObject
{
    Q_OBJECT
public:
    NetworkThreadHelper(vyx::refptr<vyxNetworkDiscoverer::AbstractDiscoverer> discoverer, const ServiceList& services,
        ExchangeOptions options = {});
    ~NetworkThreadHelper() override;

    // Read from other threads only between init and deinit.
    vyx::refptr<NetworkExchange> networkExchange() const { return m_exchange; }

signals:
    void hostAdded(QSharedPointer<vyxNetworkExchange::Host> host);
    void hostRemoved(QSharedPointer<vyxNetworkExchange::Host> host);
    void numberOfDirectorySocketsChanged(int numberOfDirectorySockets);

public slots:
    // Exchange thread.
    quint16 init();
    void deinit();

private:
    vyx::refptr<NetworkExchange> m_exchange;
    vyx::refptr<vyxNetworkDiscoverer::AbstractDiscoverer> m_discoverer;
    ServiceList m_services;
    std::shared_ptr<QTimer> m_threadIndicator;
    std::shared_ptr<vyxFreezeDetector::TimerProbe> m_freezeProbe;
    ExchangeOptions m_options;
};

// Runs the whole exchange on "Network Exchange Thread".
class Network : public AbstractNetwork
{
    Q_OBJECT
public:
    Network(vyx::refptr<vyxNetworkDiscoverer::AbstractDiscoverer> discoverer, const ServiceList& services,
        ExchangeOptions options = {});
    ~Network() override;

    void init() override;
    quint16 getPort() const override { return m_port; }
    vyx::weakptr<vyxNetworkDiscoverer::AbstractDiscoverer> getDiscoverer() const override;
    QList<QSharedPointer<Host>> getHosts() override;
    void moveToNetworkThread(QObject* object) override;

    QThread* networkThread() const { return m_thread.data(); }
    vyx::refptr<NetworkExchange> exchange() const;

public slots:
    // Exchange thread.
    void onHostAdded(QSharedPointer<vyxNetworkExchange::Host> host);
    void onHostRemoved(QSharedPointer<vyxNetworkExchange::Host> host);

private:
    QSharedPointer<NetworkThreadHelper> m_threadHelper;
    QSharedPointer<QThread> m_thread;
    vyx::refptr<vyxNetworkDiscoverer::AbstractDiscoverer> m_discoverer;
    quint16 m_port = 0;
    QList<QSharedPointer<Host>> m_hosts;
    std::mutex m_hostsMutex;
};

vyx::refptr<AbstractNetwork> create(vyx::refptr<vyxNetworkDiscoverer::AbstractDiscoverer> discoverer,
    const ServiceList& services, ExchangeOptions options = {});
// Drops the caller's reference and waits, `count` times at most 500 ms (-1: without limit),
// until every other holder has let go.
void waitForClose(vyx::refptr<AbstractNetwork>& network, int count, int pollMs = 500);
// The meta-types queued signals of the exchange carry, and the QML type "ServiceFilteredHostModel"
// of the module "Network" 1.0. Main thread, at start-up.
void registerMetaTypes();
// The meta-types alone; any thread, any number of times.
void registerExchangeMetaTypes();
// The index of the first host with that uuid; the list's size when none has it.
int getIndex(QList<QSharedPointer<vyxNetworkDiscoverer::Host>>& list, const QUuid& uuid);

// The services the unit offers, in the order peers are told of them. Start-up decides the two
// switches from the unit's configuration.
ServiceList offeredServices(bool networkSyncing, bool networkFileTransfer);

} // namespace vyxNetworkExchange
