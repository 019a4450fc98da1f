#include "Network/Network.h"

#include "Network/DirectoryServer.h"
#include "Network/ExchangeHostModel.h"
#include "Network/HostEnumerator.h"
#include "Network/Server.h"
#include "NetworkLogging.h"

#include <StateMapQml/QmlRegistration.h>

#include <QAbstractSocket>
#include <QCoreApplication>
#include <QtQml>

#include <atomic>
#include <cstdio>
#include <thread>

namespace vyxNetworkExchange {

namespace {

void spinnerStep()
{
    static std::atomic<uint8_t> counter { 0 };
    static const char kSteps[] = { '-', '\\', '|', '/' };
    const uint8_t before = counter.fetch_add(1);
    std::fputc(kSteps[before % 4], stdout);
    std::fputc('\b', stdout);
    std::fflush(stdout);
}

} // namespace

std::unique_ptr<HostEnumeratorInterface> AbstractNetwork::createHostEnumerator(
    const QStringList& serviceNames, bool listConnectedOnly, bool keepListed)
{
    return std::make_unique<HostEnumerator>(
        vyx::refptr<AbstractNetwork>(this), serviceNames, listConnectedOnly, keepListed);
}

// ---- NetworkExchange ---------------------------------------------------------------------

NetworkExchange::NetworkExchange(
    const vyx::refptr<vyxNetworkDiscoverer::AbstractDiscoverer>& discoverer, ExchangeOptions options)
    : m_discoverer(discoverer)
    , m_options(std::move(options))
{ }

NetworkExchange::~NetworkExchange()
{
    m_serviceServers.clear();
    m_directoryServer.reset();
}

vyx::refptr<NetworkExchange> NetworkExchange::create(
    const vyx::refptr<vyxNetworkDiscoverer::AbstractDiscoverer>& discoverer, const ServiceList& services,
    ExchangeOptions options)
{
    vyx::refptr<NetworkExchange> exchange = vyx::make<NetworkExchange>(discoverer, std::move(options));
    exchange->init(services);
    return exchange;
}

void NetworkExchange::init(const ServiceList& services)
{
    createServiceServer(services);
    createDirectoryServiceServer();
}

void NetworkExchange::createServiceServer(const ServiceList& services)
{
    for (const ServiceInfo& info : services) {
        vyx::refptr<ServiceServer> server = vyx::make<ServiceServer>(info);
        m_serviceServers.append(server);
        if (server->listen(QHostAddress::Any, 0)) {
            qCInfo(log_vyx_network_server)
                << "ServiceServer" << info.name << "is listening on port:" << server->serverPort();
        } else {
            qCWarning(log_vyx_network_server) << "Unable to start service:" << info.name;
        }
    }
}

void NetworkExchange::createDirectoryServiceServer()
{
    const vyx::refptr<vyxNetworkDiscoverer::AbstractDiscoverer> discoverer = m_discoverer.lock();
    if (!discoverer) {
        return;
    }
    m_directoryServer
        = vyx::make<DirectoryServer>(discoverer->getUuid(), vyx::refptr<NetworkExchange>(this), m_options);
    DirectoryServer* server = m_directoryServer.get();
    connect(
        discoverer.get(), &vyxNetworkDiscoverer::AbstractDiscoverer::hostAdded, server, &DirectoryServer::onHostAdded);
    connect(discoverer.get(), &vyxNetworkDiscoverer::AbstractDiscoverer::hostRemovedUuid, server,
        &DirectoryServer::onHostRemovedUuid);
    connect(server, &DirectoryServer::hostAdded, this, &NetworkExchange::hostAdded);
    connect(server, &DirectoryServer::hostRemoved, this, &NetworkExchange::hostRemoved);
    connect(server, &DirectoryServer::numberOfDirectorySocketsChanged, this,
        &NetworkExchange::numberOfDirectorySocketsChanged);
    for (const auto& serviceServer : std::as_const(m_serviceServers)) {
        connect(serviceServer.get(), &ServiceServer::newServiceRequest, server, &DirectoryServer::onServiceRequest);
    }
}

vyx::refptr<DirectoryServer> NetworkExchange::getDirectoryServer() const
{
    return m_directoryServer;
}

quint16 NetworkExchange::start()
{
    if (!m_directoryServer) {
        return 0;
    }
    if (m_directoryServer->listen(QHostAddress::Any, 0)) {
        qCInfo(log_vyx_network_server) << "DirectoryServer is listening on port:" << m_directoryServer->serverPort()
                                       << "address:" << m_directoryServer->serverAddress();
        return m_directoryServer->serverPort();
    }
    qCWarning(log_vyx_network_server) << "Unable to start DirectoryServer";
    return 0;
}

// ---- NetworkThreadHelper -----------------------------------------------------------------

NetworkThreadHelper::NetworkThreadHelper(vyx::refptr<vyxNetworkDiscoverer::AbstractDiscoverer> discoverer,
    const ServiceList& services, ExchangeOptions options)
    : m_discoverer(std::move(discoverer))
    , m_services(services)
    , m_options(std::move(options))
{ }

NetworkThreadHelper::~NetworkThreadHelper()
{
    m_freezeProbe.reset();
    m_threadIndicator.reset();
    m_services.clear();
    m_discoverer.reset();
    m_exchange.reset();
}

quint16 NetworkThreadHelper::init()
{
    m_exchange = NetworkExchange::create(m_discoverer, m_services, m_options);
    if (log_vyx_network_threadindicator().isDebugEnabled()) {
        qCInfo(log_vyx_network_threadindicator) << "Starting thread indicator";
        m_threadIndicator = std::make_shared<QTimer>();
        m_threadIndicator->moveToThread(thread());
        connect(m_threadIndicator.get(), &QTimer::timeout, m_threadIndicator.get(), &spinnerStep, Qt::DirectConnection);
        m_threadIndicator->setInterval(500);
        m_threadIndicator->start();
    }
    connect(m_exchange.get(), &NetworkExchange::hostAdded, this, &NetworkThreadHelper::hostAdded);
    connect(m_exchange.get(), &NetworkExchange::hostRemoved, this, &NetworkThreadHelper::hostRemoved);
    connect(m_exchange.get(), &NetworkExchange::numberOfDirectorySocketsChanged, this,
        &NetworkThreadHelper::numberOfDirectorySocketsChanged);
    if (m_options.freezeProbe) {
        m_freezeProbe = vyxFreezeDetector::Controller::get()->createTimerProbe(QStringLiteral("Network"), 60000);
    }
    return m_exchange->start();
}

void NetworkThreadHelper::deinit()
{
    QCoreApplication::processEvents();
    m_exchange.reset();
    SocketManager::deleteSocketsOf(thread());
    // The deletions the teardown posted run while the thread still does.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_freezeProbe.reset();
    m_threadIndicator.reset();
}

// ---- Network -----------------------------------------------------------------------------

Network::Network(vyx::refptr<vyxNetworkDiscoverer::AbstractDiscoverer> discoverer, const ServiceList& services,
    ExchangeOptions options)
    : m_discoverer(discoverer)
{
    registerExchangeMetaTypes();
    if (options.freezeProbe) {
        // Made here, once, so that several exchange threads never race to make it.
        vyxFreezeDetector::Controller::get();
    }
    m_thread = QSharedPointer<QThread>(new QThread, &QObject::deleteLater);
    m_thread->setObjectName(QStringLiteral("Network Exchange Thread"));
    m_thread->start(QThread::InheritPriority);
    m_threadHelper = QSharedPointer<NetworkThreadHelper>(
        new NetworkThreadHelper(std::move(discoverer), services, std::move(options)), &QObject::deleteLater);
    m_threadHelper->moveToThread(m_thread.data());
    connect(m_threadHelper.data(), &NetworkThreadHelper::hostAdded, this, &Network::onHostAdded, Qt::DirectConnection);
    connect(
        m_threadHelper.data(), &NetworkThreadHelper::hostRemoved, this, &Network::onHostRemoved, Qt::DirectConnection);
    connect(m_threadHelper.data(), &NetworkThreadHelper::numberOfDirectorySocketsChanged, this,
        &AbstractNetwork::numberOfDirectorySocketsChanged);
}

Network::~Network()
{
    {
        std::lock_guard lock(m_hostsMutex);
        m_hosts.clear();
    }
    // The helper's deletion is posted to the exchange thread before it is told to quit: a
    // finishing thread still runs the deletions posted to it, a finished one never does.
    if (QThread::currentThread() == m_thread.data()) {
        QCoreApplication::processEvents();
        m_threadHelper->deinit();
        m_threadHelper.reset();
        m_thread->quit();
    } else {
        QMetaObject::invokeMethod(
            m_threadHelper.data(), [helper = m_threadHelper.data()] { helper->deinit(); },
            Qt::BlockingQueuedConnection);
        m_threadHelper.reset();
        m_thread->quit();
        qCDebug(log_vyx_network) << "Waiting for thread to finish ...";
        if (m_thread->wait(1000)) {
            qCDebug(log_vyx_network) << "Network thread closed";
        } else {
            qCCritical(log_vyx_network) << "Network thread failed to exit!";
        }
    }
    m_thread.reset();
    m_threadHelper.reset();
    m_discoverer.reset();
}

void Network::init()
{
    quint16 port = 0;
    QMetaObject::invokeMethod(
        m_threadHelper.data(), [helper = m_threadHelper.data()] { return helper->init(); },
        Qt::BlockingQueuedConnection, &port);
    m_port = port;
    if (m_discoverer) {
        m_discoverer->start(m_port);
    }
}

vyx::weakptr<vyxNetworkDiscoverer::AbstractDiscoverer> Network::getDiscoverer() const
{
    const vyx::refptr<NetworkExchange> exchange = m_threadHelper->networkExchange();
    return exchange ? exchange->getDiscoverer() : vyx::weakptr<vyxNetworkDiscoverer::AbstractDiscoverer>();
}

vyx::refptr<NetworkExchange> Network::exchange() const
{
    return m_threadHelper->networkExchange();
}

QList<QSharedPointer<Host>> Network::getHosts()
{
    std::lock_guard lock(m_hostsMutex);
    return m_hosts;
}

void Network::moveToNetworkThread(QObject* object)
{
    if (object) {
        object->moveToThread(m_thread.data());
    }
}

void Network::onHostAdded(QSharedPointer<Host> host)
{
    {
        std::lock_guard lock(m_hostsMutex);
        for (const auto& known : std::as_const(m_hosts)) {
            if (*known == *host) {
                return;
            }
        }
        m_hosts.append(host);
    }
    emit hostAdded(host);
}

void Network::onHostRemoved(QSharedPointer<Host> host)
{
    {
        std::lock_guard lock(m_hostsMutex);
        m_hosts.removeAll(host);
    }
    emit hostRemovedUuid(host ? host->getUuid() : QUuid());
    emit hostRemoved(host);
}

// ---- free functions ----------------------------------------------------------------------

vyx::refptr<AbstractNetwork> create(vyx::refptr<vyxNetworkDiscoverer::AbstractDiscoverer> discoverer,
    const ServiceList& services, ExchangeOptions options)
{
    return vyx::make<Network>(std::move(discoverer), services, std::move(options));
}

void waitForClose(vyx::refptr<AbstractNetwork>& network, int count, int pollMs)
{
    if (!network) {
        return;
    }
    vyx::weakptr<AbstractNetwork> weak(network);
    network.reset();
    for (int sleeps = 0;; ++sleeps) {
        {
            vyx::refptr<AbstractNetwork> strong = weak.lock();
            if (!strong) {
                return;
            }
        }
        if (count != -1 && sleeps >= count) {
            return;
        }
        qCDebug(log_vyx_network) << "Waiting for end of network operations ...";
        std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
    }
}

void registerExchangeMetaTypes()
{
    static const bool done = [] {
        qRegisterMetaType<QSharedPointer<Host>>("QSharedPointer<vyxNetworkExchange::Host>");
        qRegisterMetaType<QSharedPointer<Host>>("QSharedPointer<Host>");
        qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
        // Enumerators and services signal their users on other threads.
        qRegisterMetaType<QSharedPointer<HostInterface>>();
        qRegisterMetaType<QSharedPointer<ServiceInterface>>();
        vyxNetworkDiscoverer::registerMetaTypes();
        return true;
    }();
    (void)done;
}

void registerMetaTypes()
{
    registerExchangeMetaTypes();
    static const bool done = [] {
        qmlregistration::creatable<ServiceFilteredHostModel>("Network", "ServiceFilteredHostModel");
        return true;
    }();
    (void)done;
}

int getIndex(QList<QSharedPointer<vyxNetworkDiscoverer::Host>>& list, const QUuid& uuid)
{
    return vyxNetworkDiscoverer::getIndex(list, uuid);
}

ServiceList offeredServices(bool networkSyncing, bool networkFileTransfer)
{
    ServiceList services;
    if (networkSyncing) {
        qCInfo(log_vyx_network) << "Syncing Over Network enabled!";
        services << ServiceInfo { QStringLiteral("Syncing"), true };
    }
    services << ServiceInfo { QStringLiteral("TimeSynchronization"), true };
    services << ServiceInfo { QStringLiteral("BeatInfo"), true };
    if (networkFileTransfer) {
        qCInfo(log_vyx_network) << "Network File Transfer enabled!";
        services << ServiceInfo { QStringLiteral("FileTransfer"), true };
    }
    return services;
}

} // namespace vyxNetworkExchange
