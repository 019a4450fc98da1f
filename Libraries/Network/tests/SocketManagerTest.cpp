#include "LoopbackUnits.h"

#include "Network/SocketManager.h"

#include <TestSupport/LogCapture.h>

#include <QPointer>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace vyxNetworkExchange;

TEST(SocketManager, SocketsCarryDistinctIdentifiers)
{
    DirectorySocket a;
    DirectorySocket b;
    const QRegularExpression form("^\\{[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\}$");
    EXPECT_TRUE(form.match(a.getSocketID()).hasMatch()) << a.getSocketID().toStdString();
    EXPECT_EQ(a.getSocketID().size(), 38);
    EXPECT_NE(a.getSocketID(), b.getSocketID());
    EXPECT_EQ(b.property("socketID").toString(), b.getSocketID());
    EXPECT_FALSE(a.ready());
}

TEST(SocketManager, RegistryFindsAndForgetsSockets)
{
    // Sockets earlier tests let go of are deleted first, so the count below is this test's own.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int before = SocketManager::socketCount();
    auto* raw = new DirectorySocket;
    auto* other = new DirectorySocket;
    EXPECT_EQ(SocketManager::socketCount(), before + 2); // counted before registering
    auto socket = SocketManager::registerSocket(raw, "Outgoing test connection");
    auto second = SocketManager::registerSocket(other, "second");
    EXPECT_EQ(SocketManager::getSocketByID(raw->getSocketID()), socket);
    EXPECT_EQ(SocketManager::getSocketFromRaw(raw), socket);
    EXPECT_EQ(SocketManager::getSocketFromRaw(nullptr), nullptr);
    EXPECT_EQ(SocketManager::registerSocket(nullptr, "x"), nullptr);

    auto list = SocketManager::getSockets({ second->getSocketID(), "{unknown}", socket->getSocketID() });
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], second);
    EXPECT_EQ(list[1], socket);
    list.clear();

    QPointer<QObject> watch(raw);
    SocketManager::deleteSocket(raw->getSocketID());
    EXPECT_EQ(SocketManager::getSocketByID(raw->getSocketID()), nullptr);
    EXPECT_EQ(SocketManager::getSocketFromRaw(raw), nullptr);
    // The holder keeps it alive; the last release defers its deletion to the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watch.isNull());
    socket.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    SocketManager::deleteSocket(second->getSocketID());
    second.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SocketManager::socketCount(), before);
}

TEST(SocketManager, DeletingAConnectedSocketClosesIt)
{
    nettest::SocketPair pair;
    ASSERT_TRUE(pair.open());
    SocketManager::deleteSocket(pair.ours->getSocketID());
    EXPECT_EQ(pair.ours->state(), QAbstractSocket::UnconnectedState);
    EXPECT_TRUE(QTest::qWaitFor([&] { return pair.peer->state() == QAbstractSocket::UnconnectedState; }, 10000));
    SocketManager::deleteSocket("{never-registered}"); // only logs
}
