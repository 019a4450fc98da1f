#pragma once

#include "Network/ExchangeHost.h"

#include <StateMap/NetworkExchangeInterface.h>

#include <vyx/refptr.h>

#include <QList>
#include <QSharedPointer>
#include <QStringList>
#include <QUuid>

namespace vyxNetworkExchange {

class AbstractNetwork;

// Follows the peers that offer every one of a set of services. After start it lives on the
// exchange thread and emits there; it takes no lock of its own.
class HostEnumerator : public HostEnumeratorInterface
{
    Q_OBJECT
public:
    HostEnumerator(vyx::refptr<AbstractNetwork> network, const QStringList& services, bool requireConnection,
        bool keepUntilRemoved);
    ~HostEnumerator() override;

    // The enumerated hosts, typed; exchange thread.
    QList<QSharedPointer<Host>> hosts() const { return m_hosts; }

public slots:
    void start() override;
    void onHostAdded(QSharedPointer<vyxNetworkExchange::Host> host);
    void onHostRemoved(QSharedPointer<vyxNetworkExchange::Host> host);
    void onServiceChanged(QUuid uuid);
    void onServiceIsReadyChanged(QUuid uuid);
    void onConnectedChanged(QUuid uuid);
    void broadcastServices() override;

private:
    void checkHost(const QUuid& uuid);
    void removeHost(const QSharedPointer<Host>& host);

    bool m_requireConnection;
    vyx::refptr<AbstractNetwork> m_network;
    QStringList m_services;
    QList<QSharedPointer<Host>> m_hosts;
    bool m_keepUntilRemoved;
};

} // namespace vyxNetworkExchange
