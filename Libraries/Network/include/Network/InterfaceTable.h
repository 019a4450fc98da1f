#pragma once

#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QString>

#include <memory>

// The unit's own network interfaces as discovery and the exchange see them. The system table
// reads QNetworkInterface; tests give several units in one process tables of their own
// loopback addresses, so that each believes it is a machine of its own.
namespace vyxNetwork {

struct InterfaceEntry
{
    QString interfaceName;
    int interfaceIndex = 0;
    QNetworkInterface::InterfaceType type = QNetworkInterface::Unknown;
    QHostAddress ip;
    QHostAddress netmask;
    int prefixLength = -1;
};

class InterfaceTable
{
public:
    virtual ~InterfaceTable() = default;

    // Every address entry of every interface, in the system's order. Any thread.
    virtual QList<InterfaceEntry> entries() const = 0;
    // Whether `address` is one of this unit's own: a datagram from it is the unit's own echo.
    // Any thread.
    virtual bool isOwnAddress(const QHostAddress& address) const = 0;
    // Whether a socket of this unit may bind `address` (tests refuse anything off loopback).
    virtual bool mayBind(const QHostAddress& address) const;

    // The entries of Ethernet and loopback interfaces only: the ones units talk over. Wireless
    // and other kinds are left out whatever their flags say.
    QList<InterfaceEntry> wiredEntries() const;
};

// QNetworkInterface as it is; own addresses are every local address and all of loopback.
std::shared_ptr<const InterfaceTable> systemInterfaceTable();

// A fixed table: `entries` as given, own addresses exactly their IPs, binds allowed only on
// those IPs. For tests and the test unit program.
class FixedInterfaceTable : public InterfaceTable
{
public:
    explicit FixedInterfaceTable(QList<InterfaceEntry> entries);
    // One loopback interface entry per address, each a /8 (IPv4) or /128 (IPv6).
    static std::shared_ptr<FixedInterfaceTable> loopback(const QList<QHostAddress>& addresses);

    QList<InterfaceEntry> entries() const override;
    bool isOwnAddress(const QHostAddress& address) const override;
    bool mayBind(const QHostAddress& address) const override;

private:
    QList<InterfaceEntry> m_entries;
};

} // namespace vyxNetwork
