#include "LoopbackUnits.h"

#include "Network/Discoverer.h"
#include "Network/DiscoveryMessage.h"

#include <QNetworkDatagram>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vyxNetworkDiscoverer;

namespace {

constexpr int kWaitMs = 10000;

DiscoveryOptions fastOptions(int n)
{
    DiscoveryOptions options;
    options.interfaces = nettest::unitTable(n);
    options.broadcastIntervalMs = 50;
    options.lifespanMs = 400;
    return options;
}

vyx::refptr<Discoverer> makeUnit(int n, uint16_t discoPort, DiscoveryOptions options)
{
    auto unit = create(true, "VantorTest", QStringLiteral("unit%1").arg(n), "1.0", "KB23", std::move(options));
    unit->setListenPort(discoPort);
    return unit;
}

QList<QUuid> uuidsOf(const QList<QSharedPointer<Host>>& hosts)
{
    QList<QUuid> out;
    for (const auto& h : hosts) {
        out << h->getUuid();
    }
    std::sort(out.begin(), out.end());
    return out;
}

void sendDatagram(const QHostAddress& from, uint16_t port, const vyxNetworkDiscoverer::message::Message& m)
{
    QUdpSocket socket;
    ASSERT_TRUE(socket.bind(from, 0));
    ASSERT_EQ(socket.writeDatagram(message::encodeMessage(m), QHostAddress::Broadcast, port),
        message::encodeMessage(m).size());
}

} // namespace

TEST(Discoverer, ThreeUnitsListEachOtherButNeverThemselves)
{
    const uint16_t port = nettest::freeUdpPort();
    std::vector<vyx::refptr<Discoverer>> units;
    for (int n = 0; n < 3; ++n) {
        units.push_back(makeUnit(n, port, fastOptions(n)));
    }
    for (int n = 0; n < 3; ++n) {
        units[n]->start(static_cast<uint16_t>(40000 + n));
    }
    auto listsOthers = [&](int n) {
        QList<QUuid> expected;
        for (int m = 0; m < 3; ++m) {
            if (m != n) {
                expected << units[m]->getUuid();
            }
        }
        std::sort(expected.begin(), expected.end());
        return uuidsOf(units[n]->getHosts()) == expected;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return listsOthers(0) && listsOthers(1) && listsOthers(2); }, kWaitMs));
    const auto hostsOfA = units[0]->getHosts();
    for (const auto& host : hostsOfA) {
        const int n = host->getUuid() == units[1]->getUuid() ? 1 : 2;
        EXPECT_EQ(host->getPort(), 40000 + n);
        EXPECT_EQ(host->getAppId(), "KB23");
        EXPECT_EQ(host->getAppVersion(), "1.0");
        EXPECT_TRUE(host->hasAddress(nettest::unitAddress(n)));
        EXPECT_EQ(host->getAddresses().size(), 1);
    }

    // Stop one: it forgets everything at once, the others drop it when its address lapses.
    QSignalSpy removed(units[2].get(), &AbstractDiscoverer::hostRemovedUuid);
    units[2]->stop();
    EXPECT_TRUE(units[2]->getHosts().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return removed.count() == 2; }, kWaitMs));
    const QUuid gone = units[2]->getUuid();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !uuidsOf(units[0]->getHosts()).contains(gone) && !uuidsOf(units[1]->getHosts()).contains(gone); },
        kWaitMs));
    // And it starts again.
    units[2]->start(40002);
    EXPECT_TRUE(QTest::qWaitFor([&] { return listsOthers(0) && listsOthers(2); }, kWaitMs));
}

TEST(Discoverer, SignalsReachTheDiscoverersThread)
{
    const uint16_t port = nettest::freeUdpPort();
    auto a = makeUnit(0, port, fastOptions(0));
    auto b = makeUnit(1, port, fastOptions(1));
    QSignalSpy added(a.get(), &AbstractDiscoverer::hostAdded);
    a->start(1);
    b->start(2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.count() == 1; }, kWaitMs));
    const auto host = added.at(0).at(0).value<QSharedPointer<Host>>();
    EXPECT_EQ(host->getUuid(), b->getUuid());
}

TEST(Discoverer, ReceiverFiltersOwnAddressesAndHandlesKinds)
{
    const uint16_t port = nettest::freeUdpPort();
    auto table = nettest::unitTable(0);
    Receiver receiver(port, table);
    ASSERT_TRUE(receiver.isBound());
    QSignalSpy added(&receiver, &Receiver::newHost);
    QSignalSpy removed(&receiver, &Receiver::removeHost);

    message::Message m;
    m.uuid = QUuid::createUuid();
    m.kind = message::kDiscovererHowdy;
    m.appId = "KB23";
    m.appVersion = "1.0";
    m.port = 50000;
    struct Case
    {
        int fromUnit;
        const char* name;
        const char* kind;
        int newHost;
        int removeHost;
    };
    const Case cases[] = {
        { 0, "abc", message::kDiscovererHowdy, 0, 0 }, // own echo
        { 0, "LumivoxEmbedded", message::kDiscovererHowdy, 1, 0 }, // local back end
        { 0, "lumivoxembedded", message::kDiscovererHowdy, 0, 0 },
        { 1, "abc", message::kDiscovererHowdy, 1, 0 },
        { 1, "abc", message::kDiscovererExit, 0, 1 },
        { 1, "abc", "DISCOVERER_HOWDY", 0, 0 },
        { 1, "abc", "", 0, 0 },
    };
    for (const Case& c : cases) {
        added.clear();
        removed.clear();
        m.name = c.name;
        m.kind = c.kind;
        sendDatagram(nettest::unitAddress(c.fromUnit), port, m);
        // A marker datagram from a peer, always reported, shows that the case's one was handled.
        message::Message marker = m;
        marker.kind = message::kDiscovererHowdy;
        marker.name = "marker";
        sendDatagram(nettest::unitAddress(1), port, marker);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !added.isEmpty() && added.last().at(2).toString() == "marker"; }, kWaitMs));
        EXPECT_EQ(added.count() - 1, c.newHost) << c.name << " " << c.kind;
        EXPECT_EQ(removed.count(), c.removeHost) << c.name << " " << c.kind;
        if (c.newHost) {
            const auto& args = added.at(0);
            EXPECT_EQ(args.at(0).toUuid(), m.uuid);
            EXPECT_TRUE(qvariant_cast<QHostAddress>(args.at(1))
                            .isEqual(nettest::unitAddress(c.fromUnit), QHostAddress::TolerantConversion));
            EXPECT_EQ(args.at(3).value<uint16_t>(), 50000);
        }
    }
    // Garbage of any size goes nowhere.
    QUdpSocket junk;
    junk.bind(nettest::unitAddress(1), 0);
    junk.writeDatagram(QByteArray(3000, '\xff'), QHostAddress::Broadcast, port);
    junk.writeDatagram(QByteArray(), QHostAddress::Broadcast, port);
    added.clear();
    m.name = "after";
    m.kind = message::kDiscovererHowdy;
    sendDatagram(nettest::unitAddress(1), port, m);
    ASSERT_TRUE(QTest::qWaitFor([&] { return added.count() == 1; }, kWaitMs));
    EXPECT_EQ(added.at(0).at(2).toString(), "after");
}

TEST(Discoverer, UnitsOnDifferentPortsDoNotSeeEachOther)
{
    const uint16_t portA = nettest::freeUdpPort();
    const uint16_t portB = nettest::freeUdpPort();
    auto b = makeUnit(1, portB, fastOptions(1));
    auto a = makeUnit(0, portA, fastOptions(0));
    auto c = makeUnit(2, portA, fastOptions(2));
    // b's first greeting is out before its start returns, so by the time a hears c, who
    // started later, a would have heard b too if the port did not separate them.
    b->start(2);
    a->start(1);
    c->start(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->getHosts().size() == 1 && c->getHosts().size() == 1; }, kWaitMs));
    EXPECT_EQ(a->getHosts().value(0)->getUuid(), c->getUuid());
    EXPECT_TRUE(b->getHosts().isEmpty());
}

TEST(Discoverer, UuidPersistsUnlessTemporary)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QUuid first;
    {
        auto d = create(false, "VantorTestOrg", "uuidApp", "1.0", "KB23");
        first = d->getUuid();
        EXPECT_FALSE(first.isNull());
        // Stored while the unit runs: a unit that is switched off keeps it.
        EXPECT_EQ(QSettings("VantorTestOrg", "uuidApp").value("NetworkUuid").toUuid(), first);
    }
    // Destruction goes through deferred deletion; wait for the value to land.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QSettings("VantorTestOrg", "uuidApp").value("NetworkUuid").toUuid() == first; }, kWaitMs));
    {
        auto d = create(false, "VantorTestOrg", "uuidApp", "1.0", "KB23");
        EXPECT_EQ(d->getUuid(), first);
    }
    auto t1 = create(true, "VantorTestOrg", "tempApp", "1.0", "KB23");
    auto t2 = create(true, "VantorTestOrg", "tempApp", "1.0", "KB23");
    EXPECT_NE(t1->getUuid(), t2->getUuid());
    t1.reset();
    t2.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(QSettings("VantorTestOrg", "tempApp").contains("NetworkUuid"));

    QSettings("VantorTestOrg", "badApp").setValue("NetworkUuid", "not a uuid");
    auto bad = create(false, "VantorTestOrg", "badApp", "1.0", "KB23");
    EXPECT_FALSE(bad->getUuid().isNull());
}

TEST(Discoverer, ExtraGreetingsForNewUnitsAreRateLimited)
{
    const uint16_t port = nettest::freeUdpPort();
    QUdpSocket listener;
    ASSERT_TRUE(listener.bind(QHostAddress::Any, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint));
    struct Case
    {
        int gapMs;
        int expected;
    };
    for (const Case c : { Case { 3600000, 1 }, Case { 0, 3 } }) {
        DiscoveryOptions options = fastOptions(0);
        options.broadcastIntervalMs = 3600000;
        options.extraGreetingGapMs = c.gapMs;
        Sender sender(QUuid::createUuid(), port, "KB23", "1.0", options);
        for (int i = 0; i < 3; ++i) {
            sender.onHostAdded();
        }
        // One final farewell marks the end of this case's datagrams.
        EXPECT_GT(sender.sendFarewell(), 0);
        int greetings = 0;
        bool done = false;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                while (listener.hasPendingDatagrams()) {
                    const auto m = message::decodeMessage(listener.receiveDatagram().data());
                    if (m.kind == message::kDiscovererHowdy) {
                        ++greetings;
                    } else if (m.kind == message::kDiscovererExit) {
                        done = true;
                    }
                }
                return done;
            },
            kWaitMs));
        EXPECT_EQ(greetings, c.expected);
    }
}

TEST(Discoverer, GreetingOverTheSizeLimitIsNotSent)
{
    DiscoveryOptions options = fastOptions(0);
    options.broadcastIntervalMs = 3600000;
    Sender small(QUuid::createUuid(), nettest::freeUdpPort(), "KB23", "1.0", options);
    EXPECT_GT(small.sendGreeting(), 0);
    Sender large(QUuid::createUuid(), nettest::freeUdpPort(), "KB23", QString(300, 'x'), options);
    EXPECT_EQ(large.sendGreeting(), 0);
}
