#include "LoopbackUnits.h"

#include "Network/ExchangeHost.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vyxNetworkExchange;

namespace {

constexpr int kWaitMs = 10000;
const QUuid kLocal("{00000000-0000-0000-0000-0000000000a0}");
const QUuid kPeer("{00000000-0000-0000-0000-0000000000b0}");

QSharedPointer<vyxNetworkDiscoverer::Host> discovered(
    const QList<QHostAddress>& addresses, const QString& appId = "KB23")
{
    return QSharedPointer<vyxNetworkDiscoverer::Host>(
        new vyxNetworkDiscoverer::Host(kPeer, addresses, "peer", 4000, appId, "1.0"),
        &vyxNetworkDiscoverer::Host::safeDelete);
}

QSharedPointer<Host> exchangeHost(const QSharedPointer<vyxNetworkDiscoverer::Host>& d)
{
    return QSharedPointer<Host>(new Host(d, kLocal, nettest::unitTable(0)), &Host::safeDelete);
}

// Directory-like connections from unit 0's address to unit 1's, accepted by a plain server.
struct Connections
{
    QTcpServer server;
    QList<QTcpSocket*> accepted;
    QList<QSharedPointer<DirectorySocket>> opened;

    ~Connections()
    {
        for (const auto& socket : opened) {
            SocketManager::deleteSocket(socket->getSocketID());
        }
        opened.clear();
        qDeleteAll(accepted);
        nettest::flushDeferredDeletes();
    }

    QSharedPointer<DirectorySocket> open(int fromUnit = 0)
    {
        if (!server.isListening()) {
            server.listen(nettest::unitAddress(1), 0);
        }
        auto socket = SocketManager::registerSocket(new DirectorySocket, "test directory");
        socket->bind(nettest::unitAddress(fromUnit), 0);
        socket->connectToHost(nettest::unitAddress(1), server.serverPort());
        if (!socket->waitForConnected(kWaitMs) || !server.waitForNewConnection(kWaitMs)) {
            return {};
        }
        accepted << server.nextPendingConnection();
        opened << socket;
        return socket;
    }
};

} // namespace

TEST(ExchangeHost, IdentityComesFromTheDiscoveredUnit)
{
    const auto without = exchangeHost({});
    EXPECT_EQ(without->getName(), "");
    EXPECT_EQ(without->getAppId(), "");
    EXPECT_EQ(without->getPort(), 0);
    EXPECT_TRUE(without->getAddresses().isEmpty());
    EXPECT_FALSE(without->isPlayer() || without->isConsole() || without->isMixer() || without->isConnected());
    EXPECT_EQ(without->getPing(), -1);
    EXPECT_EQ(without->getPing(nettest::unitAddress(1)), -1);

    const auto d = discovered({ nettest::unitAddress(1) }, "KB21");
    const auto host = exchangeHost(d);
    EXPECT_EQ(host->getUuid(), kPeer);
    EXPECT_EQ(host->uuid(), kPeer);
    EXPECT_EQ(host->getName(), "peer");
    EXPECT_EQ(host->getPort(), 4000);
    EXPECT_TRUE(host->isConsole());
    EXPECT_FALSE(host->isPlayer());
    EXPECT_TRUE(host->hasAddress(QHostAddress("::ffff:127.0.0.3")));
    EXPECT_TRUE(*host == *exchangeHost(d));
}

TEST(ExchangeHost, DirectorySocketsMakeItConnectedAndCarryPings)
{
    const auto d = discovered({ nettest::unitAddress(1) });
    const auto host = exchangeHost(d);
    Connections c;
    QStringList events;
    QObject::connect(host.data(), &Host::numberOfDirectorySocketsChanged, [&] { events << "count"; });
    QObject::connect(host.data(), &Host::isConnectedChanged, [&] { events << "connected"; });

    EXPECT_TRUE(host->getLowestPingConnection().first.isNull());
    const auto first = c.open();
    ASSERT_TRUE(first);
    host->addDirectorySocket(first);
    EXPECT_EQ(events, QStringList({ "count", "connected" }));
    EXPECT_TRUE(host->isConnected());
    host->addDirectorySocket(first); // same id: nothing
    EXPECT_EQ(events.size(), 2);

    // A newer connection over the same addresses replaces the older one.
    events.clear();
    const auto second = c.open();
    host->addDirectorySocket(second);
    EXPECT_EQ(events, QStringList({ "count", "count" }));
    EXPECT_EQ(host->numberOfDirectorySockets(), 1);
    EXPECT_FALSE(host->hasDirectorySocket(first->getSocketID()));
    EXPECT_TRUE(host->isConnected());

    // Pings: the lowest one wins; an unmeasured socket counts as lowest.
    host->setPing(second->getSocketID(), 2000000);
    EXPECT_EQ(d->getPing(nettest::unitAddress(1)), 2000000);
    EXPECT_EQ(host->getLowestPingConnection(), qMakePair(second->localAddress(), second->peerAddress()));

    bool created = false;
    ASSERT_TRUE(host->getOrCreateService("BeatInfo", 1, created));
    EXPECT_TRUE(created);

    // Unknown id: no count signal, state refreshed.
    events.clear();
    host->removeDirectorySocket("{unknown}");
    EXPECT_TRUE(events.isEmpty());
    host->removeDirectorySocket(second->getSocketID());
    EXPECT_EQ(events, QStringList({ "count", "connected" }));
    EXPECT_FALSE(host->isConnected());
    EXPECT_TRUE(host->getServiceList().isEmpty()) << "leaving the connected state drops the services";
    EXPECT_EQ(d->getPing(nettest::unitAddress(1)), -1);
}

TEST(ExchangeHost, LowestPingAcrossSocketsOfDifferentAddresses)
{
    const auto d = discovered({ nettest::unitAddress(1) });
    const auto host = exchangeHost(d);
    Connections c;
    const auto a = c.open(0);
    const auto b = c.open(2); // another local address: both stay
    host->addDirectorySocket(a);
    host->addDirectorySocket(b);
    ASSERT_EQ(host->numberOfDirectorySockets(), 2);
    host->setPing(a->getSocketID(), 2000000);
    host->setPing(b->getSocketID(), 900000);
    EXPECT_EQ(host->getLowestPingConnection().first, b->localAddress());
    EXPECT_EQ(d->getPing(nettest::unitAddress(1)), 900000);
    const auto fresh = c.open(3);
    host->addDirectorySocket(fresh);
    EXPECT_EQ(host->getLowestPingConnection().first, fresh->localAddress());
}

TEST(ExchangeHost, LosingAnAddressDropsItsSockets)
{
    const auto d = discovered({ nettest::unitAddress(1) });
    const auto host = exchangeHost(d);
    Connections c;
    const auto socket = c.open();
    host->addDirectorySocket(socket);
    QSignalSpy connected(host.data(), &Host::isConnectedChanged);
    d->onAddressRemoved(QHostAddress("::ffff:127.0.0.3"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->numberOfDirectorySockets() == 0; }, kWaitMs));
    EXPECT_FALSE(host->isConnected());
}

TEST(ExchangeHost, AHostBeingDeletedCreatesNothing)
{
    auto* raw = new Host(discovered({ nettest::unitAddress(1) }), kLocal, nettest::unitTable(0));
    QPointer<Host> watch(raw);
    Host::safeDelete(raw); // as the last reference's release does
    bool created = true;
    EXPECT_EQ(raw->getOrCreateService("X", 1, created), nullptr);
    EXPECT_FALSE(created);
    raw->connectToService("X", 1);
    EXPECT_TRUE(raw->getServiceList().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, kWaitMs));
}
