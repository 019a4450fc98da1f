#include "Network/DiscoveredHost.h"

#include <TestSupport/LogCapture.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vyxNetworkDiscoverer;

namespace {

const QUuid kOwn("{00000000-0000-0000-0000-000000000001}");
const QUuid kPeer("{00000000-0000-0000-0000-000000000002}");
const QHostAddress kV4("192.168.1.5");
const QHostAddress kMapped("::ffff:192.168.1.5");
const QHostAddress kOther("10.0.0.9");

QUuid nthUuid(int n)
{
    return QUuid(QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n + 16, 12, 10, QLatin1Char('0')));
}

} // namespace

TEST(HostController, FirstGreetingAddsOneHostWithOneEntry)
{
    HostController controller(kOwn);
    QSignalSpy added(&controller, &HostController::hostAdded);
    EXPECT_TRUE(controller.addHost(kPeer, kV4, "abc", 40000, "KB23", "1.0"));
    ASSERT_EQ(added.count(), 1);
    const auto hosts = controller.getHosts();
    ASSERT_EQ(hosts.size(), 1);
    EXPECT_EQ(hosts[0]->getUuid(), kPeer);
    EXPECT_EQ(hosts[0]->getAddresses(), QList<QHostAddress>({ kV4 }));
    EXPECT_EQ(hosts[0]->getName(), "abc");
    EXPECT_EQ(hosts[0]->getPort(), 40000);
    EXPECT_TRUE(hosts[0]->isAvailable());
}

TEST(HostController, RefusesNullAndOwnUuid)
{
    HostController controller(kOwn);
    EXPECT_FALSE(controller.addHost(QUuid(), kV4, "abc", 1, "KB23"));
    EXPECT_FALSE(controller.addHost(kOwn, kV4, "abc", 1, "KB23"));
    EXPECT_TRUE(controller.getHosts().isEmpty());
    EXPECT_FALSE(controller.removeHost(QUuid()));
    EXPECT_FALSE(controller.removeHost(kPeer));
}

TEST(HostController, LaterGreetingsRenewWithoutReplacingIdentity)
{
    HostController controller(kOwn);
    controller.addHost(kPeer, kV4, "abc", 40000, "KB23", "1.0");
    QSharedPointer<Host> host = controller.getHosts().value(0);
    QStringList events;
    QObject::connect(host.data(), &Host::nameChanged, [&] { events << "name"; });
    QObject::connect(host.data(), &Host::portChanged, [&] { events << "port"; });
    QObject::connect(host.data(), &Host::beacon, [&] { events << "beacon"; });
    QObject::connect(host.data(), &Host::addressesChanged, [&] { events << "addresses"; });
    QSignalSpy added(&controller, &HostController::hostAdded);

    EXPECT_FALSE(controller.addHost(kPeer, kV4, "abc", 40000, "KB23", "1.0"));
    EXPECT_EQ(events, QStringList({ "beacon", "port" }));
    events.clear();
    EXPECT_FALSE(controller.addHost(kPeer, kMapped, "xyz", 40001, "KA41", "2.0"));
    EXPECT_EQ(events, QStringList({ "beacon", "name", "port" }));
    EXPECT_EQ(added.count(), 0);
    EXPECT_EQ(host->getAddresses().size(), 1) << "IPv4 and its mapped form are one entry";
    EXPECT_EQ(host->getName(), "xyz");
    EXPECT_EQ(host->getPort(), 40001);
    EXPECT_EQ(host->getAppId(), "KB23");
    EXPECT_EQ(host->getAppVersion(), "1.0");
}

TEST(HostController, BestPingIsTheSmallestKnown)
{
    struct Case
    {
        int64_t first, second, expected;
    };
    const Case cases[] = { { -1, 12, 12 }, { 30, 12, 12 }, { 12, -1, 12 }, { -1, -1, -1 }, { 0, 5, 0 } };
    for (const Case& c : cases) {
        Host host(kPeer, { kV4, kOther }, "abc", 1, "KB23", "1.0");
        host.setPing(kMapped, c.first);
        host.setPing(kOther, c.second);
        EXPECT_EQ(host.getPing(), c.expected) << c.first << " " << c.second;
        EXPECT_EQ(host.getPing(kV4), c.first);
    }
    Host empty(kPeer, {}, "abc", 1, "KB23", "1.0");
    EXPECT_EQ(empty.getPing(), -1);
    EXPECT_EQ(empty.getPing(kV4), -1);
    empty.setPing(kV4, 5);
    EXPECT_EQ(empty.getPing(), -1);
}

TEST(HostController, RemovingOneAddressKeepsTheHostAndMatchesMappedForms)
{
    HostController controller(kOwn);
    controller.addHost(kPeer, kV4, "abc", 1, "KB23");
    controller.addHost(kPeer, kOther, "abc", 1, "KB23");
    QSharedPointer<Host> host = controller.getHosts().value(0);
    QSignalSpy addresses(host.data(), &Host::addressesChanged);
    QSignalSpy removed(&controller, &HostController::hostRemovedUuid);
    host->onAddressRemoved(kMapped);
    EXPECT_EQ(addresses.count(), 1);
    EXPECT_EQ(host->getAddresses(), QList<QHostAddress>({ kOther }));
    EXPECT_EQ(removed.count(), 0);
    host->onAddressRemoved(kV4); // gone already: nothing changes
    EXPECT_EQ(addresses.count(), 1);
    host->onAddressRemoved(kOther);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_FALSE(host->isAvailable());
    EXPECT_TRUE(controller.getHosts().isEmpty());
}

TEST(HostController, SilentHostLapsesAfterItsLifespan)
{
    HostController controller(kOwn, {}, 40);
    QSignalSpy removed(&controller, &HostController::hostRemoved);
    QSignalSpy removedUuid(&controller, &HostController::hostRemovedUuid);
    controller.addHost(kPeer, kV4, "abc", 1, "KB23");
    EXPECT_TRUE(QTest::qWaitFor([&] { return removedUuid.count() == 1; }, 5000));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(removedUuid.at(0).at(0).toUuid(), kPeer);
    EXPECT_TRUE(controller.getHosts().isEmpty());
    // A greeting afterwards makes a new host object.
    EXPECT_TRUE(controller.addHost(kPeer, kV4, "abc", 1, "KB23"));
}

TEST(HostController, SimulatedDisconnectsLetOldEntriesLapse)
{
    const auto now = std::chrono::steady_clock::now();
    struct Case
    {
        bool simulate;
        std::chrono::seconds age;
        bool running;
    };
    const Case cases[] = { { false, std::chrono::seconds(61), true }, { true, std::chrono::seconds(61), false },
        { true, std::chrono::seconds(59), true } };
    for (const Case& c : cases) {
        QCoreApplication::instance()->setProperty("SimDisconnects", c.simulate);
        HostAddressHelper entry(kV4, 100000, now - c.age);
        EXPECT_EQ(entry.isLifespanRunning(), c.running) << c.simulate << " " << c.age.count();
    }
    QCoreApplication::instance()->setProperty("SimDisconnects", QVariant());
}

TEST(HostController, ProductCodeClasses)
{
    struct Case
    {
        const char* code;
        bool player, console, mixer;
    };
    const Case cases[] = {
        { "KB23", true, false, false },
        { "kb23", false, false, false },
        { "KB17", true, false, false },
        { "KB21", false, true, false },
        { "KA42", false, true, false },
        { "KM60", false, false, true },
        { "KM58", false, false, true },
        { "", false, false, false },
    };
    for (const Case& c : cases) {
        Host host(kPeer, {}, "n", 1, c.code, "1");
        EXPECT_EQ(host.isPlayer(), c.player) << c.code;
        EXPECT_EQ(host.isConsole(), c.console) << c.code;
        EXPECT_EQ(host.isMixer(), c.mixer) << c.code;
    }
}

TEST(HostController, ListHelpers)
{
    HostController controller(kOwn);
    controller.addHost(nthUuid(1), kV4, "a", 1, "KB23");
    controller.addHost(nthUuid(2), kV4, "b", 1, "KB23");
    QList<QSharedPointer<Host>> list = controller.getHosts();
    EXPECT_EQ(getIndex(list, nthUuid(2)), 1);
    EXPECT_EQ(getIndex(list, nthUuid(9)), list.size());
    EXPECT_EQ(getHost(list, nthUuid(9)), list.end());
    EXPECT_EQ(getHost(list, list[1]), list.begin() + 1);
}

TEST(HostController, DestructionSignalsEveryRemoval)
{
    auto controller = std::make_unique<HostController>(kOwn);
    for (int i = 0; i < 3; ++i) {
        controller->addHost(nthUuid(i), kV4, "h", 1, "KB23");
    }
    QSignalSpy removed(controller.get(), &HostController::hostRemoved);
    QSignalSpy removedUuid(controller.get(), &HostController::hostRemovedUuid);
    int removedSeen = 0;
    int uuidSeen = 0;
    QObject::connect(controller.get(), &HostController::hostRemoved, [&] { ++removedSeen; });
    QObject::connect(controller.get(), &HostController::hostRemovedUuid, [&] { ++uuidSeen; });
    controller.reset();
    EXPECT_EQ(removedSeen, 3);
    EXPECT_EQ(uuidSeen, 3);
}

TEST(HostController, BoundsHoldAgainstFloods)
{
    testsupport::LogCapture log;
    HostLimits limits;
    HostController controller(kOwn, limits);
    for (int i = 0; i < limits.maxHosts + 20; ++i) {
        controller.addHost(nthUuid(i), kV4, "h", 1, "KB23");
    }
    EXPECT_EQ(controller.getHosts().size(), limits.maxHosts);
    EXPECT_EQ(log.count("Host table full"), 1);
    // A host table slot frees up when a unit leaves.
    EXPECT_TRUE(controller.removeHost(nthUuid(0)));
    EXPECT_TRUE(controller.addHost(nthUuid(1000), kV4, "h", 1, "KB23"));

    QSharedPointer<Host> host = controller.getHosts().value(0);
    QSignalSpy beacon(host.data(), &Host::beacon);
    for (int i = 0; i < 20; ++i) {
        controller.addHost(host->getUuid(), QHostAddress(QStringLiteral("10.1.0.%1").arg(i + 1)), "h", 1, "KB23");
    }
    EXPECT_EQ(host->getAddresses().size(), limits.maxAddressesPerHost);
    EXPECT_EQ(beacon.count(), 20);
}

TEST(HostController, HostsOutliveTheControllerSafely)
{
    QSharedPointer<Host> kept;
    {
        HostController controller(kOwn);
        controller.addHost(kPeer, kV4, "abc", 1, "KB23");
        kept = controller.getHosts().value(0);
    }
    EXPECT_FALSE(kept->isAvailable());
    EXPECT_EQ(kept->getAddresses().size(), 1);
    QPointer<Host> watch(kept.data());
    kept.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, 5000));
}
