#include "LoopbackUnits.h"

#include "Network/LocalAddressEntries.h"

#include <gtest/gtest.h>

using namespace vyxNetworkExchange;
using vyxNetwork::FixedInterfaceTable;
using vyxNetwork::InterfaceEntry;

namespace {

InterfaceEntry entry(QNetworkInterface::InterfaceType type, const char* ip, const char* mask)
{
    InterfaceEntry e;
    e.type = type;
    e.ip = QHostAddress(QString::fromLatin1(ip));
    if (mask) {
        e.netmask = QHostAddress(QString::fromLatin1(mask));
    }
    return e;
}

using Pairs = QList<QPair<QHostAddress, QHostAddress>>;

QPair<QHostAddress, QHostAddress> pair(const char* a, const char* b)
{
    return qMakePair(QHostAddress(QString::fromLatin1(a)), QHostAddress(QString::fromLatin1(b)));
}

} // namespace

TEST(LocalAddressEntries, OnlyWiredInterfacesTakePart)
{
    FixedInterfaceTable table({ entry(QNetworkInterface::Ethernet, "192.168.1.10", "255.255.255.0"),
        entry(QNetworkInterface::Wifi, "192.168.2.10", "255.255.255.0"),
        entry(QNetworkInterface::Loopback, "127.0.0.1", "255.0.0.0") });
    const auto entries = localAddressEntries(table);
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0].ip(), QHostAddress("192.168.1.10"));
    EXPECT_EQ(entries[1].ip(), QHostAddress("127.0.0.1"));
}

TEST(LocalAddressEntries, MissingConnectionsPairSubnets)
{
    FixedInterfaceTable table({ entry(QNetworkInterface::Ethernet, "192.168.1.10", "255.255.255.0"),
        entry(QNetworkInterface::Ethernet, "172.16.0.1", nullptr) });
    const auto entries = localAddressEntries(table);
    struct Case
    {
        const char* what;
        QList<QHostAddress> peer;
        Pairs expected;
    };
    const Case cases[] = {
        { "one of two in the subnet", { QHostAddress("192.168.1.20"), QHostAddress("10.0.0.5") },
            { pair("192.168.1.10", "192.168.1.20") } },
        { "mapped peer address", { QHostAddress("::ffff:192.168.1.20") },
            { pair("192.168.1.10", "::ffff:192.168.1.20") } },
        { "null netmask matches nothing", { QHostAddress("172.16.0.2") }, {} },
        { "two peer addresses", { QHostAddress("192.168.1.20"), QHostAddress("192.168.1.21") },
            { pair("192.168.1.10", "192.168.1.20"), pair("192.168.1.10", "192.168.1.21") } },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(missingConnections(c.peer, {}, 1234, entries), c.expected) << c.what;
    }
}

TEST(LocalAddressEntries, ExistingSocketsOnThePortAreNotMissing)
{
    // A real connection from 127.0.0.2 to 127.0.0.3.
    QTcpServer server;
    ASSERT_TRUE(server.listen(nettest::unitAddress(1), 0));
    auto socket = SocketManager::registerSocket(new DirectorySocket, "test");
    socket->bind(nettest::unitAddress(0), 0);
    socket->connectToHost(nettest::unitAddress(1), server.serverPort());
    ASSERT_TRUE(socket->waitForConnected(10000));
    const auto entries = localAddressEntries(*nettest::unitTable(0));
    const QList<QHostAddress> peer { QHostAddress("::ffff:127.0.0.3") };
    EXPECT_TRUE(missingConnections(peer, { nullptr, socket }, server.serverPort(), entries).isEmpty());
    EXPECT_EQ(missingConnections(peer, { socket }, server.serverPort() + 1, entries).size(), 1);
    SocketManager::deleteSocket(socket->getSocketID());
}
