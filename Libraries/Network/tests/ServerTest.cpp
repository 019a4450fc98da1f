#include "LoopbackUnits.h"

#include "Network/Server.h"

#include <vyx/refptr.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vyxNetworkExchange;

namespace {
constexpr int kWaitMs = 10000;
}

TEST(ServiceServer, AcceptedConnectionsAreRegisteredAndHandedOverInOrder)
{
    for (bool lowDelay : { false, true }) {
        auto server = vyx::make<ServiceServer>(ServiceInfo { "BeatInfo", lowDelay });
        ASSERT_TRUE(server->start());
        EXPECT_NE(server->serverPort(), 0);
        QSignalSpy requests(server.get(), &ServiceServer::newServiceRequest);
        QTcpSocket first;
        QTcpSocket second;
        first.connectToHost(nettest::unitAddress(0), server->serverPort());
        ASSERT_TRUE(first.waitForConnected(kWaitMs));
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count() == 1; }, kWaitMs));
        second.connectToHost(nettest::unitAddress(0), server->serverPort());
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count() == 2; }, kWaitMs));
        QList<QSharedPointer<DirectorySocket>> sockets;
        for (const auto& args : requests) {
            EXPECT_EQ(args.at(0).toString(), "BeatInfo");
            sockets << args.at(1).value<QSharedPointer<DirectorySocket>>();
            EXPECT_EQ(SocketManager::getSocketByID(sockets.last()->getSocketID()), sockets.last());
            EXPECT_EQ(sockets.last()->socketOption(QAbstractSocket::LowDelayOption).toInt(), lowDelay ? 1 : 0);
        }
        EXPECT_EQ(sockets[0]->peerPort(), first.localPort());
        EXPECT_EQ(sockets[1]->peerPort(), second.localPort());
        for (const auto& s : sockets) {
            SocketManager::deleteSocket(s->getSocketID());
        }
    }
}

TEST(Server, ConnectingSocketsAreFoundByIdAndByAddresses)
{
    Server server;
    QTcpServer target;
    ASSERT_TRUE(target.listen(nettest::unitAddress(1), 0));
    auto socket = SocketManager::registerSocket(new DirectorySocket, "test");
    socket->bind(nettest::unitAddress(0), 0);
    const QHostAddress remote = nettest::unitAddress(1);
    server.addConnectingSocket(socket, remote, 1000);
    server.addConnectingSocket(socket, remote, target.serverPort()); // replaces
    EXPECT_EQ(server.connectingSocketCount(), 1);
    EXPECT_EQ(server.getConnectingSocket(socket.data()), socket);
    QTcpSocket plain;
    EXPECT_EQ(server.getConnectingSocket(&plain), nullptr);

    socket->connectToHost(remote, target.serverPort());
    ASSERT_TRUE(socket->waitForConnected(kWaitMs));
    struct Case
    {
        QHostAddress local, remote;
        quint16 port;
        bool found;
    };
    const QHostAddress mappedLocal("::ffff:127.0.0.2");
    const QHostAddress mappedRemote("::ffff:127.0.0.3");
    const Case cases[] = {
        { nettest::unitAddress(0), remote, target.serverPort(), true },
        { mappedLocal, mappedRemote, target.serverPort(), true },
        { nettest::unitAddress(2), remote, target.serverPort(), false },
        { nettest::unitAddress(0), remote, 1000, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server.hasConnectingSocket(c.local, c.remote, c.port), c.found)
            << c.local.toString().toStdString() << " " << c.remote.toString().toStdString() << " " << c.port;
    }
    server.removeConnectingSocket("{not-there}");
    EXPECT_EQ(server.connectingSocketCount(), 1);
    server.removeConnectingSocket(socket->getSocketID());
    EXPECT_EQ(server.connectingSocketCount(), 0);
    SocketManager::deleteSocket(socket->getSocketID());
}
