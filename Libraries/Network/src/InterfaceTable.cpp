#include "Network/InterfaceTable.h"

#include <vyx/QtUtils.h>

namespace vyxNetwork {

using vyxUtils::qt::network::compareAsIpv6;

bool InterfaceTable::mayBind(const QHostAddress&) const
{
    return true;
}

QList<InterfaceEntry> InterfaceTable::wiredEntries() const
{
    QList<InterfaceEntry> result;
    for (const InterfaceEntry& entry : entries()) {
        if (entry.type == QNetworkInterface::Ethernet || entry.type == QNetworkInterface::Loopback) {
            result.append(entry);
        }
    }
    return result;
}

namespace {

class SystemInterfaceTable : public InterfaceTable
{
public:
    QList<InterfaceEntry> entries() const override
    {
        QList<InterfaceEntry> result;
        const auto interfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface& interface : interfaces) {
            const auto addressEntries = interface.addressEntries();
            for (const QNetworkAddressEntry& address : addressEntries) {
                InterfaceEntry entry;
                entry.interfaceName = interface.name();
                entry.interfaceIndex = interface.index();
                entry.type = interface.type();
                entry.ip = address.ip();
                entry.netmask = address.netmask();
                entry.prefixLength = address.prefixLength();
                result.append(entry);
            }
        }
        return result;
    }

    bool isOwnAddress(const QHostAddress& address) const override
    {
        if (address.isLoopback()) {
            return true;
        }
        const auto own = QNetworkInterface::allAddresses();
        for (const QHostAddress& candidate : own) {
            if (compareAsIpv6(candidate, address)) {
                return true;
            }
        }
        return false;
    }
};

} // namespace

std::shared_ptr<const InterfaceTable> systemInterfaceTable()
{
    static const auto table = std::make_shared<SystemInterfaceTable>();
    return table;
}

FixedInterfaceTable::FixedInterfaceTable(QList<InterfaceEntry> entries)
    : m_entries(std::move(entries))
{ }

std::shared_ptr<FixedInterfaceTable> FixedInterfaceTable::loopback(const QList<QHostAddress>& addresses)
{
    QList<InterfaceEntry> entries;
    for (const QHostAddress& address : addresses) {
        InterfaceEntry entry;
        entry.interfaceName = QStringLiteral("lo");
        entry.interfaceIndex = 1;
        entry.type = QNetworkInterface::Loopback;
        entry.ip = address;
        const bool v4 = address.protocol() == QAbstractSocket::IPv4Protocol;
        entry.prefixLength = v4 ? 8 : 128;
        entry.netmask = v4 ? QHostAddress(QStringLiteral("255.0.0.0"))
                           : QHostAddress(QStringLiteral("ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff"));
        entries.append(entry);
    }
    return std::make_shared<FixedInterfaceTable>(entries);
}

QList<InterfaceEntry> FixedInterfaceTable::entries() const
{
    return m_entries;
}

bool FixedInterfaceTable::isOwnAddress(const QHostAddress& address) const
{
    for (const InterfaceEntry& entry : m_entries) {
        if (compareAsIpv6(entry.ip, address)) {
            return true;
        }
    }
    return false;
}

bool FixedInterfaceTable::mayBind(const QHostAddress& address) const
{
    return address == QHostAddress::Any || address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6
        || isOwnAddress(address);
}

} // namespace vyxNetwork
