#pragma once

#include "Network/DiscoveredHost.h"
#include "Network/Discoverer.h"

#include <vyx/refcounted.h>

#include <QAbstractItemModel>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QSharedPointer>

namespace vyxNetworkDiscoverer {

// The discovered units as a flat item model, one row per unit in the order of their names,
// column c showing a unit's address number c. Main thread. Its reference count alone owns it.
class HostModel : public QAbstractItemModel, public virtual vyx::refcounted
{
    Q_OBJECT
public:
    enum Roles
    {
        AddressesRole = Qt::UserRole + 1, // 257
        AddressesStringRole,
        AddressRole,
        AddressStringRole,
        NameRole,
        UuidRole,
        AppVersionRole,
        AppIdRole, // 264
    };

    HostModel();
    explicit HostModel(AbstractDiscoverer* discoverer);
    ~HostModel() override;

    static QHash<int, QByteArray> createHostRoleNames();
    QHash<int, QByteArray> roleNames() const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The first row whose unit has that address; invalid when none has.
    QModelIndex index(const QHostAddress& address) const;
    static void sortHosts(QList<QSharedPointer<Host>>& hosts);

    QList<QSharedPointer<Host>> hosts() const { return m_hosts; }

public slots:
    void onHostAdded(QSharedPointer<vyxNetworkDiscoverer::Host> host);
    void onHostRemoved(QUuid uuid);
    void onHostAddressesChanged(QUuid uuid);
    void onHostNameChanged(QUuid uuid);

protected:
    // The row of the unit with that uuid, -1 when none.
    int rowOf(const QUuid& uuid) const;
    QSharedPointer<Host> hostAt(const QModelIndex& index) const;
    AbstractDiscoverer* discoverer() const { return m_discoverer; }

private:
    void connectHost(const QSharedPointer<Host>& host);
    void initializeHostList();
    // Announces the columns that appeared or went since the widest unit changed.
    void updateColumns();

    AbstractDiscoverer* m_discoverer = nullptr;
    QList<QSharedPointer<Host>> m_hosts;
    int m_columns = 0;
};

} // namespace vyxNetworkDiscoverer
