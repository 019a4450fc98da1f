#pragma once

#include "Network/ExchangeHost.h"
#include "Network/HostModel.h"
#include "Network/Network.h"

#include <QSortFilterProxyModel>
#include <QStringList>
#include <QVariantMap>

namespace vyxNetworkExchange {

QHash<int, QByteArray> createExtendedHostRoleNames();

// The discovered units with the state of the exchange with each: connected, ping, who serves
// the directory connection, the current connection, its sockets and its services. Main thread.
class HostModel : public vyxNetworkDiscoverer::HostModel
{
    Q_OBJECT
public:
    enum ExtendedRoles
    {
        ConnectedRole = vyxNetworkDiscoverer::HostModel::AppIdRole + 1, // 265
        PingRole,
        IsServerRole,
        CurrentConnectionRole,
        NumberOfDirectorySocketsRole,
        HostServicesRole,
        ServiceListRole, // 271: no name, read by the service filter
    };

    HostModel();
    explicit HostModel(const vyx::refptr<AbstractNetwork>& network);
    ~HostModel() override;

    QHash<int, QByteArray> roleNames() const override;
    QVariant data(const QModelIndex& index, int role) const override;

public slots:
    void onConnectedChanged(QUuid uuid);
    void onPingChanged(QUuid uuid);
    void onHostAdded(QSharedPointer<vyxNetworkExchange::Host> host);
    void onHostRemoved(QUuid uuid);
    void onNumberOfDirectorySocketsChanged(QUuid uuid);
    void onServicesChanged(QUuid uuid);

private:
    void connectHost(const QSharedPointer<Host>& host);
    void notify(const QUuid& uuid, int role);

    QList<QSharedPointer<Host>> m_exchangeHosts;
};

// The units that offer every required service, in the order of their uuids. For QML.
class ServiceFilteredHostModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(
        QStringList requiredServices READ requiredServices WRITE setRequiredServices NOTIFY requiredServicesChanged)
    Q_PROPERTY(QVariantMap sortingData READ sortingData WRITE setSortingData)
public:
    ServiceFilteredHostModel();

    QStringList requiredServices() const { return m_requiredServices; }
    void setRequiredServices(const QStringList& services);
    QVariantMap sortingData() const { return m_sortingData; }
    void setSortingData(const QVariantMap& data);
    // Takes only an exchange host model; anything else leaves the source as it was.
    void setSourceModel(QAbstractItemModel* model) override;

signals:
    void requiredServicesChanged(QStringList requiredServices);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    QStringList m_requiredServices;
    QVariantMap m_sortingData;
};

} // namespace vyxNetworkExchange
