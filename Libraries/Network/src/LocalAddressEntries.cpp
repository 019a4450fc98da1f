#include "Network/LocalAddressEntries.h"

#include <vyx/QtUtils.h>

namespace vyxNetworkExchange {

using vyxUtils::qt::network::compareAsIpv6;

QList<QNetworkAddressEntry> localAddressEntries(const vyxNetwork::InterfaceTable& interfaces)
{
    QList<QNetworkAddressEntry> result;
    const auto entries = interfaces.wiredEntries();
    for (const vyxNetwork::InterfaceEntry& entry : entries) {
        QNetworkAddressEntry address;
        address.setIp(entry.ip);
        address.setNetmask(entry.netmask);
        result.append(address);
    }
    return result;
}

QHostAddress connectAddressFor(const QHostAddress& local, const QHostAddress& remote)
{
    bool isV4 = false;
    const quint32 v4 = remote.toIPv4Address(&isV4);
    if (isV4 && local.protocol() == QAbstractSocket::IPv4Protocol) {
        return QHostAddress(v4);
    }
    return remote;
}

QList<QNetworkAddressEntry> localAddressEntries()
{
    return localAddressEntries(*vyxNetwork::systemInterfaceTable());
}

namespace {

bool sameSubnet(const QHostAddress& a, const QHostAddress& ip, const QHostAddress& mask)
{
    if (a.isNull() || ip.isNull() || mask.isNull()) {
        return false;
    }
    const Q_IPV6ADDR x = a.toIPv6Address();
    const Q_IPV6ADDR y = ip.toIPv6Address();
    const Q_IPV6ADDR m = mask.toIPv6Address();
    for (int i = 0; i < 16; ++i) {
        if ((x[i] & m[i]) != (y[i] & m[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

QList<QPair<QHostAddress, QHostAddress>> missingConnections(const QList<QHostAddress>& addresses,
    const QList<QSharedPointer<DirectorySocket>>& sockets, quint16 port, const QList<QNetworkAddressEntry>& entries)
{
    QList<QPair<QHostAddress, QHostAddress>> result;
    for (const QHostAddress& remote : addresses) {
        for (const QNetworkAddressEntry& entry : entries) {
            if (!sameSubnet(remote, entry.ip(), entry.netmask())) {
                continue;
            }
            const QHostAddress local = entry.ip();
            const bool exists = std::any_of(sockets.begin(), sockets.end(), [&](const auto& socket) {
                return socket && compareAsIpv6(socket->peerAddress(), remote)
                    && compareAsIpv6(socket->localAddress(), local) && socket->peerPort() == port;
            });
            if (!exists) {
                result.append(qMakePair(local, remote));
            }
        }
    }
    return result;
}

} // namespace vyxNetworkExchange
