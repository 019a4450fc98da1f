#pragma once

// Helpers for tests that run several units in one process, each on its own loopback address.

#include "Network/InterfaceTable.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QUdpSocket>

namespace nettest {

// The n-th unit's address: 127.0.0.(n + 2).
inline QHostAddress unitAddress(int n)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(n + 2));
}

inline std::shared_ptr<vyxNetwork::FixedInterfaceTable> unitTable(int n)
{
    return vyxNetwork::FixedInterfaceTable::loopback({ unitAddress(n) });
}

// A UDP port nobody uses right now, for one test's discovery.
inline uint16_t freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

} // namespace nettest
