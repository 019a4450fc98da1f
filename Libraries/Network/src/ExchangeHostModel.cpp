#include "Network/ExchangeHostModel.h"

namespace vyxNetworkExchange {

QHash<int, QByteArray> createExtendedHostRoleNames()
{
    QHash<int, QByteArray> names = vyxNetworkDiscoverer::HostModel::createHostRoleNames();
    names.insert(HostModel::ConnectedRole, "connected");
    names.insert(HostModel::PingRole, "ping");
    names.insert(HostModel::IsServerRole, "isServer");
    names.insert(HostModel::CurrentConnectionRole, "currentConnection");
    names.insert(HostModel::NumberOfDirectorySocketsRole, "numberOfDirectorySockets");
    names.insert(HostModel::HostServicesRole, "hostServices");
    return names;
}

namespace {

vyxNetworkDiscoverer::AbstractDiscoverer* liveDiscoverer(const vyx::refptr<AbstractNetwork>& network)
{
    if (!network) {
        return nullptr;
    }
    // The exchange network holds the discoverer for as long as the model may use it.
    const auto discoverer = network->getDiscoverer().lock();
    return discoverer.get();
}

} // namespace

HostModel::HostModel() = default;

HostModel::HostModel(const vyx::refptr<AbstractNetwork>& network)
    : vyxNetworkDiscoverer::HostModel(liveDiscoverer(network))
{
    if (!network) {
        return;
    }
    m_exchangeHosts = network->getHosts();
    for (const auto& host : std::as_const(m_exchangeHosts)) {
        connectHost(host);
    }
    connect(network.get(), &AbstractNetwork::hostAdded, this, &HostModel::onHostAdded);
    connect(network.get(), &AbstractNetwork::hostRemovedUuid, this, &HostModel::onHostRemoved);
}

HostModel::~HostModel() = default;

QHash<int, QByteArray> HostModel::roleNames() const
{
    static const QHash<int, QByteArray> names = createExtendedHostRoleNames();
    return names;
}

void HostModel::connectHost(const QSharedPointer<Host>& host)
{
    connect(host.data(), &Host::isConnectedChanged, this, &HostModel::onConnectedChanged);
    connect(host.data(), &Host::pingChanged, this, &HostModel::onPingChanged);
    connect(host.data(), &HostInterface::servicesChanged, this, &HostModel::onServicesChanged);
    connect(host.data(), &Host::numberOfDirectorySocketsChanged, this, &HostModel::onNumberOfDirectorySocketsChanged);
}

QVariant HostModel::data(const QModelIndex& index, int role) const
{
    if (role < ConnectedRole) {
        return vyxNetworkDiscoverer::HostModel::data(index, role);
    }
    if (role > ServiceListRole) {
        return {};
    }
    const auto discovered = hostAt(index);
    if (!discovered) {
        return {};
    }
    QSharedPointer<Host> host;
    for (const auto& candidate : m_exchangeHosts) {
        if (candidate->getUuid() == discovered->getUuid()) {
            host = candidate;
            break;
        }
    }
    if (!host) {
        return {};
    }
    switch (role) {
    case ConnectedRole:
        return host->isConnected();
    case PingRole:
        return QString::asprintf(
            QStringLiteral("%.0%1f").arg(2).toLatin1().constData(), static_cast<double>(host->getPing()) / 1000000.0);
    case IsServerRole:
        return discoverer() && discoverer()->getUuid() < host->getUuid();
    case CurrentConnectionRole: {
        const auto pair = host->getLowestPingConnection();
        return QStringLiteral("%1 => %2").arg(pair.first.toString(), pair.second.toString());
    }
    case NumberOfDirectorySocketsRole:
        return host->numberOfDirectorySockets();
    case HostServicesRole: {
        QStringList names = host->getServiceList();
        names.sort();
        return names.join(QLatin1Char(','));
    }
    case ServiceListRole: {
        QStringList names = host->getServiceList();
        names.sort();
        return names;
    }
    default:
        return {};
    }
}

void HostModel::onHostAdded(QSharedPointer<Host> host)
{
    if (!host || m_exchangeHosts.contains(host)) {
        return;
    }
    beginResetModel();
    connectHost(host);
    m_exchangeHosts.append(host);
    endResetModel();
}

void HostModel::onHostRemoved(QUuid uuid)
{
    beginResetModel();
    for (auto it = m_exchangeHosts.begin(); it != m_exchangeHosts.end();) {
        it = (*it)->getUuid() == uuid ? m_exchangeHosts.erase(it) : std::next(it);
    }
    endResetModel();
}

void HostModel::notify(const QUuid& uuid, int role)
{
    const int row = rowOf(uuid);
    if (row >= 0 && columnCount() > 0) {
        emit dataChanged(index(row, 0), index(row, 0), { role });
    }
}

void HostModel::onConnectedChanged(QUuid uuid)
{
    notify(uuid, ConnectedRole);
}

void HostModel::onPingChanged(QUuid uuid)
{
    notify(uuid, PingRole);
}

void HostModel::onNumberOfDirectorySocketsChanged(QUuid uuid)
{
    notify(uuid, NumberOfDirectorySocketsRole);
}

void HostModel::onServicesChanged(QUuid uuid)
{
    notify(uuid, HostServicesRole);
}

// ---- ServiceFilteredHostModel ------------------------------------------------------------

ServiceFilteredHostModel::ServiceFilteredHostModel()
{
    setDynamicSortFilter(true);
    sort(0, Qt::AscendingOrder);
}

void ServiceFilteredHostModel::setRequiredServices(const QStringList& services)
{
    beginResetModel();
    m_requiredServices = services;
    endResetModel();
    invalidateFilter();
    emit requiredServicesChanged(m_requiredServices);
}

void ServiceFilteredHostModel::setSortingData(const QVariantMap& data)
{
    if (data == m_sortingData) {
        return;
    }
    m_sortingData = data;
    sort(0, Qt::AscendingOrder);
}

void ServiceFilteredHostModel::setSourceModel(QAbstractItemModel* model)
{
    if (!qobject_cast<HostModel*>(model)) {
        return;
    }
    QSortFilterProxyModel::setSourceModel(model);
}

bool ServiceFilteredHostModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QAbstractItemModel* source = sourceModel();
    if (!source) {
        return false;
    }
    const QVariant value = source->data(source->index(sourceRow, 0, sourceParent), HostModel::ServiceListRole);
    if (!value.isValid() || !value.canConvert<QStringList>()) {
        return false;
    }
    const QStringList offered = value.toStringList();
    return std::all_of(m_requiredServices.begin(), m_requiredServices.end(),
        [&](const QString& name) { return offered.contains(name); });
}

bool ServiceFilteredHostModel::lessThan(const QModelIndex& left, const QModelIndex& right) const
{
    return left.data(HostModel::UuidRole).toString() < right.data(HostModel::UuidRole).toString();
}

} // namespace vyxNetworkExchange
