#pragma once

// Helpers for tests that run several units in one process, each on its own loopback address.

#include "Network/InterfaceTable.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTest>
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

// A plain socket connected from one loopback address to another.
inline bool connectFrom(QTcpSocket& socket, const QHostAddress& from, const QHostAddress& to, quint16 port)
{
    socket.bind(from, 0);
    socket.connectToHost(to, port);
    return socket.waitForConnected(15000);
}

// Whether the unit closes that socket within the deadline.
inline bool closedByPeer(QTcpSocket& socket)
{
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 15000);
}

// A UDP port nobody uses right now, for one test's discovery.
inline uint16_t freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

} // namespace nettest

#include "Network/SocketManager.h"

#include <QCoreApplication>
#include <QTest>

namespace nettest {

// Runs the deletions objects handed to deleteLater, so a test leaves nothing behind.
inline void flushDeferredDeletes()
{
    for (int round = 0; round < 4; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// One registered exchange socket connected over loopback to a plain socket the test drives as
// the peer.
struct SocketPair
{
    QTcpServer server;
    QSharedPointer<vyxNetworkExchange::DirectorySocket> ours;
    QTcpSocket* peer = nullptr;

    bool open()
    {
        if (!server.listen(QHostAddress(QHostAddress::LocalHost), 0)) {
            return false;
        }
        ours = vyxNetworkExchange::SocketManager::registerSocket(new vyxNetworkExchange::DirectorySocket, "test");
        ours->connectToHost(QHostAddress(QHostAddress::LocalHost), server.serverPort());
        if (!QTest::qWaitFor([&] { return server.hasPendingConnections() && ours->ready(); }, 10000)) {
            return false;
        }
        peer = server.nextPendingConnection();
        return peer != nullptr;
    }

    ~SocketPair()
    {
        if (ours) {
            vyxNetworkExchange::SocketManager::deleteSocket(ours->getSocketID());
            ours.reset();
        }
        flushDeferredDeletes();
    }
};

} // namespace nettest
