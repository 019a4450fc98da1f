#include "ExchangeUnits.h"

#include "Network/DirectoryServerMessage.h"
#include "Network/DiscoveryMessage.h"

#include <QSignalSpy>
#include <QTcpSocket>

#include <QTimer>
#include <QUdpSocket>
#include <algorithm>

#include <gtest/gtest.h>

using namespace vyxNetworkExchange;
using message::DirectoryServerMessage;
using nettest::closedByPeer;
using nettest::connectFrom;
using nettest::ExchangeUnit;

namespace {

constexpr int kWaitMs = 15000;
// Greater than any created uuid: the unit under test is the smaller one and accepts.
const QUuid kPeerUuid("{ffffffff-ffff-4fff-bfff-ffffffffffff}");
const QHostAddress kPeerAddress("127.0.0.9");

ServiceList services(const QStringList& names)
{
    ServiceList list;
    for (const QString& name : names) {
        list << ServiceInfo { name, true };
    }
    return list;
}

// A unit of the test's own making: it greets from its address and speaks the directory
// protocol byte by byte through a plain socket.
struct FakePeer
{
    QUuid uuid;
    QHostAddress address;
    uint16_t discoPort;
    QUdpSocket udp;
    QTimer greeter;

    FakePeer(const QUuid& id, const QHostAddress& from, uint16_t port)
        : uuid(id)
        , address(from)
        , discoPort(port)
    {
        udp.bind(address, 0);
        QObject::connect(&greeter, &QTimer::timeout, [this] { greet(); });
        greeter.start(50);
        greet();
    }

    void greet()
    {
        vyxNetworkDiscoverer::message::Message m;
        m.uuid = uuid;
        m.name = "fake";
        m.kind = vyxNetworkDiscoverer::message::kDiscovererHowdy;
        m.appId = "KB23";
        m.appVersion = "1.0";
        m.port = 0; // never connected to: it only connects itself
        udp.writeDatagram(vyxNetworkDiscoverer::message::encodeMessage(m), QHostAddress::Broadcast, discoPort);
    }
};

// Writes each byte on its own, letting the unit's thread see every split.
void writeBytewise(QTcpSocket& socket, const QByteArray& bytes)
{
    socket.setSocketOption(QAbstractSocket::LowDelayOption, true);
    for (char c : bytes) {
        socket.write(&c, 1);
        socket.flush();
        socket.waitForBytesWritten(kWaitMs);
        QTest::qWait(1);
    }
}

QByteArray readExactly(QTcpSocket& socket, int size)
{
    QTest::qWaitFor(
        [&] { return socket.bytesAvailable() >= size || socket.state() != QAbstractSocket::ConnectedState; }, kWaitMs);
    return socket.read(size);
}

DirectoryServerMessage make(DirectoryServerMessage::Type type, const QUuid& uuid)
{
    DirectoryServerMessage m;
    m.type = type;
    m.uuid = uuid;
    return m;
}

} // namespace

TEST(DirectoryServer, SpeaksTheProtocolWithMessagesSplitAtEveryByte)
{
    const uint16_t port = nettest::freeUdpPort();
    ExchangeUnit unit(1, port, services({ "Syncing", "BeatInfo" }));
    FakePeer peer(kPeerUuid, kPeerAddress, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unit.host(kPeerUuid); }, kWaitMs));

    QTcpSocket socket;
    ASSERT_TRUE(connectFrom(socket, kPeerAddress, nettest::unitAddress(1), unit.network->getPort()));
    EXPECT_EQ(readExactly(socket, 20), message::encodeMessage(make(DirectoryServerMessage::kWhois, unit.uuid())));

    // Our name, split at every byte: the unit attaches the socket and, having the smaller uuid,
    // announces nothing.
    writeBytewise(socket, message::encodeMessage(make(DirectoryServerMessage::kWhois, kPeerUuid)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return unit.host(kPeerUuid)->isConnected(); }, kWaitMs));
    EXPECT_EQ(unit.host(kPeerUuid)->numberOfDirectorySockets(), 1);

    // A ping split at every byte comes back whole, answered in the unit's name.
    DirectoryServerMessage ping = make(DirectoryServerMessage::kPing, kPeerUuid);
    ping.pingTimestamp = 0x0102030405060708LL;
    writeBytewise(socket, message::encodeMessage(ping));
    QByteArray echo;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The unit's own pings may come first.
            while (socket.bytesAvailable() >= 44) {
                DirectoryServerMessage m;
                if (message::readWholeMessage(&socket, m) != message::ParseResult::Complete) {
                    return false;
                }
                if (m.uuid == kPeerUuid) {
                    echo = message::encodeMessage(m);
                    return true;
                }
            }
            return false;
        },
        kWaitMs));
    DirectoryServerMessage expected = ping;
    expected.pingUuid = unit.uuid();
    EXPECT_EQ(echo, message::encodeMessage(expected));

    // A name longer than any unit sends ends the connection, and the host loses it.
    writeBytewise(socket, QByteArray::fromHex("00000000") + kPeerUuid.toRfc4122() + QByteArray::fromHex("00010000"));
    EXPECT_TRUE(closedByPeer(socket));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !unit.host(kPeerUuid)->isConnected(); }, kWaitMs));
    EXPECT_EQ(unit.directorySockets(), 0);
}

TEST(DirectoryServer, TheGreaterUnitAnnouncesItsServicesInListOrder)
{
    const uint16_t port = nettest::freeUdpPort();
    ExchangeUnit unit(1, port, services({ "Syncing", "BeatInfo" }));
    // Smaller than any created uuid: the unit under test is the greater one.
    const QUuid smaller("{00000000-0000-4000-8000-000000000001}");
    FakePeer peer(smaller, kPeerAddress, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unit.host(smaller); }, kWaitMs));

    QTcpSocket socket;
    ASSERT_TRUE(connectFrom(socket, kPeerAddress, nettest::unitAddress(1), unit.network->getPort()));
    EXPECT_EQ(readExactly(socket, 20).size(), 20);
    socket.write(message::encodeMessage(make(DirectoryServerMessage::kWhois, smaller)));
    QStringList announced;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            DirectoryServerMessage m;
            while (message::readWholeMessage(&socket, m) == message::ParseResult::Complete) {
                if (m.type == DirectoryServerMessage::kServiceInfo) {
                    EXPECT_EQ(m.uuid, unit.uuid());
                    EXPECT_EQ(m.servicePort, unit.servicePort(m.serviceName));
                    announced << m.serviceName;
                }
            }
            return announced.size() == 2;
        },
        kWaitMs));
    EXPECT_EQ(announced, (QStringList { "Syncing", "BeatInfo" }));
}

TEST(DirectoryServer, StrangersAndImpostorsAreClosedAndBoundsHold)
{
    const uint16_t port = nettest::freeUdpPort();
    nettest::UnitIntervals intervals;
    intervals.unattachedTimeoutMs = 300;
    ExchangeUnit unit(1, port, services({ "BeatInfo" }), intervals);
    FakePeer peer(kPeerUuid, kPeerAddress, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unit.host(kPeerUuid); }, kWaitMs));
    const QHostAddress target = nettest::unitAddress(1);
    const quint16 servicePort = unit.servicePort("BeatInfo");

    struct Attempt
    {
        const char* name;
        QHostAddress from;
        quint16 port;
        QByteArray bytes;
    };
    DirectoryServerMessage openAsPeer = make(DirectoryServerMessage::kServiceInfo, kPeerUuid);
    openAsPeer.serviceName = "BeatInfo";
    DirectoryServerMessage openOther = openAsPeer;
    openOther.serviceName = "Syncing";
    const std::vector<Attempt> attempts = {
        { "directory from an undiscovered address", QHostAddress("127.0.0.10"), unit.network->getPort(), {} },
        { "directory garbage", kPeerAddress, unit.network->getPort(),
            QByteArray::fromHex("00000007") + QByteArray(16, 'x') + QByteArray::fromHex("FFFFFFF0") },
        { "service opened in the peer's name from elsewhere", QHostAddress("127.0.0.10"), servicePort,
            message::encodeMessage(openAsPeer) },
        { "service opened for another service", kPeerAddress, servicePort, message::encodeMessage(openOther) },
        { "service opened with an odd name", kPeerAddress, servicePort,
            QByteArray::fromHex("00000000") + kPeerUuid.toRfc4122() + QByteArray::fromHex("00000003") },
        { "service that never says whose it is", kPeerAddress, servicePort, {} },
        { "directory peer that never names itself", kPeerAddress, unit.network->getPort(), {} },
    };
    for (const Attempt& a : attempts) {
        QTcpSocket socket;
        ASSERT_TRUE(connectFrom(socket, a.from, target, a.port)) << a.name;
        socket.write(a.bytes);
        EXPECT_TRUE(closedByPeer(socket)) << a.name;
    }

    // The unit goes on: a proper opening is still handed over.
    QTcpSocket directory;
    ASSERT_TRUE(connectFrom(directory, kPeerAddress, target, unit.network->getPort()));
    directory.write(message::encodeMessage(make(DirectoryServerMessage::kWhois, kPeerUuid)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return unit.host(kPeerUuid)->isConnected(); }, kWaitMs));
    QTcpSocket service;
    ASSERT_TRUE(connectFrom(service, kPeerAddress, target, servicePort));
    service.write(message::encodeMessage(openAsPeer) + QByteArray::fromHex("00000002") + "hi");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto s = unit.host(kPeerUuid)->getExchangeService("BeatInfo");
            return s && s->packetsAvailable();
        },
        kWaitMs));
    EXPECT_EQ(unit.host(kPeerUuid)->getExchangeService("BeatInfo")->readPacket(), QByteArray("hi"));
    EXPECT_EQ(service.state(), QAbstractSocket::ConnectedState);
}

TEST(DirectoryServer, ParkedServiceConnectionsPerAddressAreBounded)
{
    const uint16_t port = nettest::freeUdpPort();
    ExchangeUnit unit(1, port, services({ "BeatInfo" }));
    FakePeer peer(kPeerUuid, kPeerAddress, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unit.host(kPeerUuid); }, kWaitMs));
    const int bound = ExchangeOptions().maxParkedServiceSockets;
    std::vector<std::unique_ptr<QTcpSocket>> flood;
    for (int i = 0; i < bound + 4; ++i) {
        flood.push_back(std::make_unique<QTcpSocket>());
        ASSERT_TRUE(connectFrom(*flood.back(), kPeerAddress, nettest::unitAddress(1), unit.servicePort("BeatInfo")));
    }
    auto closed = [&] {
        return std::count_if(
            flood.begin(), flood.end(), [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
    };
    int parked = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            unit.onServer([&](DirectoryServer& s) { parked = s.numberOfParkedServiceSockets(); });
            return closed() == 4 && parked == bound;
        },
        kWaitMs))
        << "closed " << closed() << " parked " << parked;
}

TEST(DirectoryServer, ASocketThePingTimerGivesUpLeavesItsHost)
{
    const uint16_t port = nettest::freeUdpPort();
    ExchangeUnit unit(1, port, services({ "BeatInfo" }));
    FakePeer peer(kPeerUuid, kPeerAddress, port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return unit.host(kPeerUuid); }, kWaitMs));
    QTcpSocket socket;
    ASSERT_TRUE(connectFrom(socket, kPeerAddress, nettest::unitAddress(1), unit.network->getPort()));
    socket.write(message::encodeMessage(make(DirectoryServerMessage::kWhois, kPeerUuid)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return unit.host(kPeerUuid)->isConnected(); }, kWaitMs));

    // The registry forgets the socket without a word to the server: only the ping timer can
    // find it unusable.
    QSignalSpy counts(unit.network.get(), &AbstractNetwork::numberOfDirectorySocketsChanged);
    unit.onServer([](DirectoryServer& server) {
        for (const QString& id : server.directorySocketIds()) {
            const auto s = SocketManager::getSocketByID(id);
            QObject::disconnect(s.data(), nullptr, &server, nullptr);
            SocketManager::deleteSocket(id);
        }
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !unit.host(kPeerUuid)->isConnected(); }, kWaitMs));
    EXPECT_EQ(unit.host(kPeerUuid)->numberOfDirectorySockets(), 0);
    // The new count is told: none left.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !counts.isEmpty() && counts.last().first().toInt() == 0; }, kWaitMs));
}
