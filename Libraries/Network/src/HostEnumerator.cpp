#include "Network/HostEnumerator.h"

#include "Network/Network.h"
#include "NetworkLogging.h"

namespace vyxNetworkExchange {

HostEnumerator::HostEnumerator(
    vyx::refptr<AbstractNetwork> network, const QStringList& services, bool requireConnection, bool keepUntilRemoved)
    : m_requireConnection(requireConnection)
    , m_network(std::move(network))
    , m_services(services)
    , m_keepUntilRemoved(keepUntilRemoved)
{
    registerExchangeMetaTypes();
}

HostEnumerator::~HostEnumerator()
{
    if (m_network) {
        QObject::disconnect(m_network.get(), nullptr, this, nullptr);
        for (const auto& host : m_network->getHosts()) {
            QObject::disconnect(host.data(), nullptr, this, nullptr);
        }
    }
    for (const auto& host : std::as_const(m_hosts)) {
        QObject::disconnect(host.data(), nullptr, this, nullptr);
    }
    m_hosts.clear();
    m_network.reset();
}

void HostEnumerator::start()
{
    if (!m_network) {
        return;
    }
    m_network->moveToNetworkThread(this);
    connect(m_network.get(), &AbstractNetwork::hostAdded, this, &HostEnumerator::onHostAdded, Qt::DirectConnection);
    connect(m_network.get(), &AbstractNetwork::hostRemoved, this, &HostEnumerator::onHostRemoved, Qt::DirectConnection);
    for (const auto& host : m_network->getHosts()) {
        QMetaObject::invokeMethod(this, "onHostAdded", Qt::QueuedConnection, Q_ARG(QSharedPointer<Host>, host));
    }
}

void HostEnumerator::onHostAdded(QSharedPointer<Host> host)
{
    if (!host) {
        return;
    }
    connect(
        host.data(), &HostInterface::servicesChanged, this, &HostEnumerator::onServiceChanged, Qt::DirectConnection);
    connect(host.data(), &Host::serviceIsReadyChanged, this, &HostEnumerator::onServiceIsReadyChanged,
        Qt::DirectConnection);
    connect(host.data(), &Host::isConnectedChanged, this, &HostEnumerator::onConnectedChanged, Qt::DirectConnection);
    checkHost(host->getUuid());
}

void HostEnumerator::onHostRemoved(QSharedPointer<Host> host)
{
    if (!m_hosts.contains(host)) {
        return;
    }
    removeHost(host);
}

void HostEnumerator::onServiceChanged(QUuid uuid)
{
    checkHost(uuid);
}

void HostEnumerator::onServiceIsReadyChanged(QUuid uuid)
{
    checkHost(uuid);
}

void HostEnumerator::onConnectedChanged(QUuid uuid)
{
    checkHost(uuid);
}

void HostEnumerator::broadcastServices()
{
    for (const auto& host : std::as_const(m_hosts)) {
        emit host->serviceBroadcast(host->getUuid());
    }
}

void HostEnumerator::checkHost(const QUuid& uuid)
{
    if (!m_network) {
        return;
    }
    QSharedPointer<Host> host;
    for (const auto& candidate : m_network->getHosts()) {
        if (candidate->getUuid() == uuid) {
            host = candidate;
            break;
        }
    }
    if (!host) {
        return;
    }
    const bool known = m_hosts.contains(host);
    bool missing = false;
    bool notReady = false;
    bool anyPresent = false;
    bool lastReady = false;
    for (const QString& name : std::as_const(m_services)) {
        const QSharedPointer<Service> service = host->getExchangeService(name);
        if (!service) {
            missing = true;
            continue;
        }
        anyPresent = true;
        lastReady = service->isReady();
        if (!lastReady) {
            notReady = true;
        }
    }
    const bool ok = !missing && !notReady;
    if (host->isConnected() || !m_requireConnection) {
        if (ok && !known) {
            m_hosts.append(host);
            emit hostAdded(host);
        } else if (!ok && !m_keepUntilRemoved && known) {
            if (!(anyPresent && lastReady)) {
                qCWarning(log_vyx_network_host)
                    << "Host:" << host->getUuid() << "service has disappeared, but Host is still connected!";
            }
            removeHost(host);
        }
    } else if (!m_keepUntilRemoved && known) {
        removeHost(host);
    }
}

void HostEnumerator::removeHost(const QSharedPointer<Host>& host)
{
    m_hosts.removeOne(host);
    emit hostRemoved(host->getUuid());
    if (m_hosts.isEmpty()) {
        emit hostEnumeratorEmpty();
    }
}

} // namespace vyxNetworkExchange
