#pragma once

#include "Network/InterfaceTable.h"
#include "Network/SocketManager.h"

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QPair>
#include <QSharedPointer>

namespace vyxNetworkExchange {

// The unit's own addresses that take part in the exchange: every entry of its Ethernet and
// loopback interfaces. Any thread.
QList<QNetworkAddressEntry> localAddressEntries(const vyxNetwork::InterfaceTable& interfaces);
QList<QNetworkAddressEntry> localAddressEntries();

// The (local, remote) pairs in a common subnet that no socket in `sockets` joins yet on `port`.
// Pure.
QList<QPair<QHostAddress, QHostAddress>> missingConnections(const QList<QHostAddress>& addresses,
    const QList<QSharedPointer<DirectorySocket>>& sockets, quint16 port, const QList<QNetworkAddressEntry>& entries);

// The form of `remote` a socket bound to `local` can connect to: an IPv4 socket cannot reach
// the IPv4-mapped form in which peers' addresses arrive. Pure.
QHostAddress connectAddressFor(const QHostAddress& local, const QHostAddress& remote);

} // namespace vyxNetworkExchange
