#include "Network/HostModel.h"

#include <algorithm>

namespace vyxNetworkDiscoverer {

namespace {

const QHash<int, QByteArray>& hostRoleNames()
{
    static const QHash<int, QByteArray> names = HostModel::createHostRoleNames();
    return names;
}

int widest(const QList<QSharedPointer<Host>>& hosts)
{
    int columns = 0;
    for (const auto& host : hosts) {
        columns = std::max(columns, host->getAddresses().size());
    }
    return columns;
}

void registerAddressList()
{
    static const bool done = [] {
        qRegisterMetaType<QHostAddress>("QHostAddress");
        // Also registers the conversion to a sequential iterable, so QML can walk the list.
        qRegisterMetaType<QList<QHostAddress>>("QList<QHostAddress>");
        return true;
    }();
    (void)done;
}

} // namespace

HostModel::HostModel()
{
    registerAddressList();
}

HostModel::HostModel(AbstractDiscoverer* discoverer)
    : m_discoverer(discoverer)
{
    registerAddressList();
    if (m_discoverer) {
        connect(m_discoverer, &AbstractDiscoverer::hostAdded, this, &HostModel::onHostAdded);
        connect(m_discoverer, &AbstractDiscoverer::hostRemovedUuid, this, &HostModel::onHostRemoved);
        initializeHostList();
    }
}

HostModel::~HostModel() = default;

QHash<int, QByteArray> HostModel::createHostRoleNames()
{
    return {
        { AddressesRole, "addresses" },
        { AddressesStringRole, "addressesString" },
        { AddressRole, "address" },
        { AddressStringRole, "addressString" },
        { NameRole, "name" },
        { UuidRole, "uuid" },
        { AppVersionRole, "appVersion" },
        { AppIdRole, "appId" },
    };
}

QHash<int, QByteArray> HostModel::roleNames() const
{
    return hostRoleNames();
}

int HostModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_hosts.size();
}

int HostModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_columns;
}

QModelIndex HostModel::index(int row, int column, const QModelIndex& parent) const
{
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex HostModel::parent(const QModelIndex&) const
{
    return {};
}

QSharedPointer<Host> HostModel::hostAt(const QModelIndex& index) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.column() < 0
        || index.row() >= m_hosts.size()) {
        return {};
    }
    return m_hosts.at(index.row());
}

QVariant HostModel::data(const QModelIndex& index, int role) const
{
    const QSharedPointer<Host> host = hostAt(index);
    if (!host) {
        return {};
    }
    switch (role) {
    case AddressesRole:
        return QVariant::fromValue(host->getAddresses());
    case AddressesStringRole:
        return host->getAddressStrings().join(QLatin1Char(','));
    case AddressRole: {
        const auto addresses = host->getAddresses();
        return QVariant::fromValue(index.column() < addresses.size() ? addresses.at(index.column()) : QHostAddress());
    }
    case AddressStringRole: {
        const auto addresses = host->getAddresses();
        return index.column() < addresses.size() ? addresses.at(index.column()).toString() : QString();
    }
    case NameRole:
        return host->getName();
    case UuidRole:
        return host->getUuid().toString();
    case AppVersionRole:
        return host->getAppVersion();
    case AppIdRole:
        return host->getAppId();
    default:
        return {};
    }
}

QModelIndex HostModel::index(const QHostAddress& address) const
{
    for (int row = 0; row < m_hosts.size(); ++row) {
        if (m_hosts.at(row)->hasAddress(address)) {
            return createIndex(row, 0);
        }
    }
    return {};
}

void HostModel::sortHosts(QList<QSharedPointer<Host>>& hosts)
{
    std::stable_sort(hosts.begin(), hosts.end(),
        [](const QSharedPointer<Host>& a, const QSharedPointer<Host>& b) { return a->getName() < b->getName(); });
}

int HostModel::rowOf(const QUuid& uuid) const
{
    for (int row = 0; row < m_hosts.size(); ++row) {
        if (m_hosts.at(row)->getUuid() == uuid) {
            return row;
        }
    }
    return -1;
}

void HostModel::connectHost(const QSharedPointer<Host>& host)
{
    connect(host.data(), &Host::addressesChanged, this, &HostModel::onHostAddressesChanged);
    connect(host.data(), &Host::nameChanged, this, &HostModel::onHostNameChanged);
}

void HostModel::initializeHostList()
{
    QList<QSharedPointer<Host>> hosts = m_discoverer->getHosts();
    sortHosts(hosts);
    m_hosts = hosts;
    m_columns = widest(m_hosts);
    for (const auto& host : std::as_const(m_hosts)) {
        connectHost(host);
    }
}

void HostModel::updateColumns()
{
    const int wanted = widest(m_hosts);
    if (wanted > m_columns) {
        beginInsertColumns({}, m_columns, wanted - 1);
        m_columns = wanted;
        endInsertColumns();
    } else if (wanted < m_columns) {
        beginRemoveColumns({}, wanted, m_columns - 1);
        m_columns = wanted;
        endRemoveColumns();
    }
}

void HostModel::onHostAdded(QSharedPointer<Host> host)
{
    if (!host || !m_discoverer || m_hosts.contains(host) || rowOf(host->getUuid()) >= 0) {
        return;
    }
    // A unit that has left the discoverer by the time this arrives is not shown.
    const auto current = m_discoverer->getHosts();
    if (!current.contains(host)) {
        return;
    }
    connectHost(host);
    // Only this unit's row is announced, so only this row is inserted: the others keep theirs.
    const auto at = std::upper_bound(m_hosts.begin(), m_hosts.end(), host,
        [](const QSharedPointer<Host>& a, const QSharedPointer<Host>& b) { return a->getName() < b->getName(); });
    const int row = static_cast<int>(at - m_hosts.begin());
    beginInsertRows({}, row, row);
    m_hosts.insert(row, host);
    endInsertRows();
    updateColumns();
}

void HostModel::onHostRemoved(QUuid uuid)
{
    const int row = rowOf(uuid);
    if (row < 0) {
        return;
    }
    QObject::disconnect(m_hosts.at(row).data(), nullptr, this, nullptr);
    beginRemoveRows({}, row, row);
    m_hosts.removeAt(row);
    endRemoveRows();
    updateColumns();
}

void HostModel::onHostAddressesChanged(QUuid uuid)
{
    const int row = rowOf(uuid);
    if (row < 0) {
        return;
    }
    updateColumns();
    if (m_columns > 0) {
        emit dataChanged(index(row, 0), index(row, 0), { AddressesRole });
    }
}

void HostModel::onHostNameChanged(QUuid uuid)
{
    const int row = rowOf(uuid);
    if (row < 0) {
        return;
    }
    if (m_columns > 0) {
        emit dataChanged(index(row, 0), index(row, 0), { NameRole });
    }
}

} // namespace vyxNetworkDiscoverer
