// A stranger on the LAN against a running pair of units: garbage, truncated messages, a flood of
// invented units, claims in another unit's name and sockets that never speak, on the discovery
// port, both directory ports and both service ports. Nothing crashes, the bounds hold and the
// pair's session goes on.
#include "ExchangeUnits.h"

#include "Network/DirectoryServerMessage.h"
#include "Network/DiscoveryMessage.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace vyxNetworkExchange;
using message::DirectoryServerMessage;
using nettest::closedByPeer;
using nettest::connectFrom;
using nettest::ExchangeUnit;

namespace {

constexpr int kWaitMs = 15000;
const QHostAddress kStranger("127.0.0.10");

QSharedPointer<Service> serviceTo(const ExchangeUnit& from, const ExchangeUnit& to)
{
    const auto host = from.host(to.uuid());
    return host ? host->getExchangeService("BeatInfo") : nullptr;
}

bool sessionRuns(const ExchangeUnit& a, const ExchangeUnit& b)
{
    const auto ab = serviceTo(a, b);
    const auto ba = serviceTo(b, a);
    return ab && ba && ab->isReady() && ba->isReady() && a.host(b.uuid())->isConnected()
        && b.host(a.uuid())->isConnected();
}

// One packet each way over the pair's service.
bool packetsCross(const ExchangeUnit& a, const ExchangeUnit& b, const QByteArray& payload)
{
    if (!sessionRuns(a, b)) {
        return false;
    }
    serviceTo(a, b)->write(payload, true);
    serviceTo(b, a)->write(payload + "-back", true);
    const bool arrived = QTest::qWaitFor(
        [&] { return serviceTo(b, a)->packetsAvailable() && serviceTo(a, b)->packetsAvailable(); }, kWaitMs);
    return arrived && serviceTo(b, a)->readPacket() == payload && serviceTo(a, b)->readPacket() == payload + "-back";
}

QByteArray greeting(const QUuid& uuid, quint16 port)
{
    vyxNetworkDiscoverer::message::Message m;
    m.uuid = uuid;
    m.name = QStringLiteral("stranger");
    m.kind = vyxNetworkDiscoverer::message::kDiscovererHowdy;
    m.appId = QStringLiteral("KB23");
    m.appVersion = QStringLiteral("1.0");
    m.port = port;
    return vyxNetworkDiscoverer::message::encodeMessage(m);
}

DirectoryServerMessage opening(const QUuid& uuid, const QString& service)
{
    DirectoryServerMessage m;
    m.type = DirectoryServerMessage::kServiceInfo;
    m.uuid = uuid;
    m.serviceName = service;
    return m;
}

} // namespace

TEST(HostileInput, EveryPortOfARunningPairTakesItAndTheSessionGoesOn)
{
    const uint16_t port = nettest::freeUdpPort();
    nettest::UnitIntervals intervals;
    intervals.unattachedTimeoutMs = 300;
    const ServiceList beatInfo { ServiceInfo { QStringLiteral("BeatInfo"), true } };
    ExchangeUnit a(0, port, beatInfo, intervals);
    ExchangeUnit b(1, port, beatInfo, intervals);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sessionRuns(a, b); }, kWaitMs));
    ASSERT_TRUE(packetsCross(a, b, "before"));
    QRandomGenerator random(20261218);

    // The discovery port: garbage, every truncation of a greeting, and far more invented units
    // than a unit keeps.
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(kStranger, 0));
    const QByteArray whole = greeting(QUuid::createUuid(), 1);
    for (int i = 0; i < 64; ++i) {
        QByteArray junk(int(random.bounded(1, 300)), '\0');
        for (char& c : junk) {
            c = char(random.bounded(256));
        }
        udp.writeDatagram(junk, QHostAddress::Broadcast, port);
    }
    for (int cut = 0; cut < whole.size(); ++cut) {
        udp.writeDatagram(whole.left(cut), QHostAddress::Broadcast, port);
    }
    const int bound = vyxNetworkDiscoverer::HostLimits().maxHosts;
    for (int i = 0; i < bound * 4; ++i) {
        udp.writeDatagram(greeting(QUuid::createUuid(), 1), QHostAddress::Broadcast, port);
        if (i % 32 == 0) {
            QCoreApplication::processEvents();
        }
    }

    // Directory and service ports of both units: garbage, truncation, claims in the other unit's
    // name from the stranger's address, openings of services nobody serves, and sockets that
    // never say a word. Each is closed.
    struct Attempt
    {
        const char* name;
        bool directory;
        QByteArray bytes;
    };
    const auto attemptsInTheNameOf = [&](const ExchangeUnit& other) {
        DirectoryServerMessage whois;
        whois.type = DirectoryServerMessage::kWhois;
        whois.uuid = other.uuid();
        const QByteArray claim = message::encodeMessage(opening(other.uuid(), "BeatInfo"));
        return std::vector<Attempt> {
            { "directory garbage", true, QByteArray::fromHex("0000000700") + QByteArray(40, '\xff') },
            { "directory kWhois in the other unit's name", true, message::encodeMessage(whois) },
            { "directory odd name", true, QByteArray::fromHex("00000000") + other.uuid().toRfc4122() + QByteArray::fromHex("00000003") },
            { "directory silence", true, {} },
            { "service in the other unit's name", false, claim },
            { "service for a service not served", false,
                message::encodeMessage(opening(other.uuid(), "FileTransfer")) },
            { "service truncated opening, then silence", false, claim.left(claim.size() - 1) },
            { "service silence", false, {} },
        };
    };
    for (const ExchangeUnit* target : { &a, &b }) {
        const ExchangeUnit& other = target == &a ? b : a;
        for (const Attempt& attempt : attemptsInTheNameOf(other)) {
            SCOPED_TRACE(attempt.name);
            QTcpSocket socket;
            const quint16 to = attempt.directory ? target->network->getPort() : target->servicePort("BeatInfo");
            ASSERT_TRUE(connectFrom(socket, kStranger, nettest::unitAddress(target->index), to));
            socket.write(attempt.bytes);
            EXPECT_TRUE(closedByPeer(socket));
        }
    }

    // The bounds held and the pair still knows each other.
    for (const ExchangeUnit* unit : { &a, &b }) {
        const auto hosts = unit->discoverer->getHosts();
        EXPECT_LE(hosts.size(), bound);
        for (const auto& host : hosts) {
            EXPECT_LE(host->getAddresses().size(), vyxNetworkDiscoverer::HostLimits().maxAddressesPerHost);
        }
        EXPECT_EQ(unit->directorySockets(), 1);
    }
    // The session goes on.
    EXPECT_TRUE(packetsCross(a, b, "after"));
}
