#include "LoopbackUnits.h"

#include "Network/HostEnumerator.h"
#include "Network/Network.h"

#include <TestSupport/LogCapture.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vyxNetworkExchange;

namespace {

const QUuid kLocal("{00000000-0000-4000-8000-000000000001}");

// The exchange network as the enumerator sees it, with a host list the test changes. Everything
// stays on the test's thread.
class ListNetwork : public AbstractNetwork
{
public:
    QList<QSharedPointer<Host>> hosts;
    void init() override { }
    quint16 getPort() const override { return 0; }
    vyx::weakptr<vyxNetworkDiscoverer::AbstractDiscoverer> getDiscoverer() const override { return {}; }
    QList<QSharedPointer<Host>> getHosts() override { return hosts; }
    void moveToNetworkThread(QObject*) override { }

    QSharedPointer<Host> add(int n)
    {
        QSharedPointer<vyxNetworkDiscoverer::Host> discovered(
            new vyxNetworkDiscoverer::Host(QUuid::createUuid(), { nettest::unitAddress(n) }, "u", 1, "KB23", "1.0"),
            &vyxNetworkDiscoverer::Host::safeDelete);
        QSharedPointer<Host> host(new Host(discovered, kLocal, nettest::unitTable(0)), &Host::safeDelete);
        hosts << host;
        emit hostAdded(host);
        return host;
    }
    void drop(QSharedPointer<Host> host)
    {
        hosts.removeAll(host);
        emit hostRemoved(host);
    }
};

// A host's service with one live connection: ready.
struct ReadyService
{
    nettest::SocketPair pair;
    QSharedPointer<Service> service;

    bool open(const QSharedPointer<Host>& host, const QString& name)
    {
        bool created = false;
        service = host->getOrCreateService(name, 1, created);
        if (!pair.open()) {
            return false;
        }
        service->connectedToHost(pair.ours);
        return service->isReady();
    }
};

struct Fixture
{
    vyx::refptr<ListNetwork> network = vyx::make<ListNetwork>();
    std::unique_ptr<HostEnumerator> enumerator;
    std::unique_ptr<QSignalSpy> added;
    std::unique_ptr<QSignalSpy> removed;
    std::unique_ptr<QSignalSpy> empty;
    QList<int> order; // 1 removed, 2 empty, in emission order

    Fixture(const QStringList& services, bool requireConnection, bool keepUntilRemoved)
    {
        enumerator = std::make_unique<HostEnumerator>(network, services, requireConnection, keepUntilRemoved);
        added = std::make_unique<QSignalSpy>(enumerator.get(), &HostEnumeratorInterface::hostAdded);
        removed = std::make_unique<QSignalSpy>(enumerator.get(), &HostEnumeratorInterface::hostRemoved);
        empty = std::make_unique<QSignalSpy>(enumerator.get(), &HostEnumeratorInterface::hostEnumeratorEmpty);
        QObject::connect(enumerator.get(), &HostEnumeratorInterface::hostRemoved, [this] { order << 1; });
        QObject::connect(enumerator.get(), &HostEnumeratorInterface::hostEnumeratorEmpty, [this] { order << 2; });
        enumerator->start();
    }
    ~Fixture()
    {
        enumerator.reset();
        network->hosts.clear();
        nettest::flushDeferredDeletes();
    }
};

} // namespace

TEST(HostEnumerator, EmptyServiceListListsHostsAsTheConnectionRuleSays)
{
    struct Case
    {
        bool requireConnection;
        bool connected;
        int listed;
    };
    for (const Case c : { Case { true, false, 0 }, Case { true, true, 1 }, Case { false, false, 1 } }) {
        Fixture f({}, c.requireConnection, false);
        const auto host = f.network->add(1);
        if (c.connected) {
            host->setIsConnected(true);
        }
        EXPECT_EQ(f.added->size(), c.listed) << c.requireConnection << c.connected;
    }
}

TEST(HostEnumerator, AHostIsListedOnceWhenConnectedAndEveryServiceReady)
{
    Fixture f({ "BeatInfo" }, true, false);
    const auto early = f.network->add(1);
    ReadyService ready;
    ASSERT_TRUE(ready.open(early, "BeatInfo"));
    EXPECT_EQ(f.added->size(), 0) << "not connected yet";
    early->setIsConnected(true);
    EXPECT_EQ(f.added->size(), 1);

    const auto host = f.network->add(2);
    host->setIsConnected(true);
    bool created = false;
    host->getOrCreateService("BeatInfo", 1, created);
    emit host->servicesChanged(host->getUuid());
    EXPECT_EQ(f.added->size(), 1) << "its service holds no connection yet";
    ReadyService second;
    ASSERT_TRUE(second.open(host, "BeatInfo"));
    EXPECT_EQ(f.added->size(), 2);
    emit host->servicesChanged(host->getUuid());
    EXPECT_EQ(f.added->size(), 2) << "listed once";
    EXPECT_EQ(f.enumerator->hosts().size(), 2);

    // The network's own late report of a known host changes nothing.
    emit f.network->hostAdded(host);
    EXPECT_EQ(f.added->size(), 2);
}

TEST(HostEnumerator, LeavingFollowsTheKeepRule)
{
    for (const bool keep : { false, true }) {
        Fixture f({ "BeatInfo" }, true, keep);
        const auto host = f.network->add(1);
        ReadyService ready;
        ASSERT_TRUE(ready.open(host, "BeatInfo"));
        host->setIsConnected(true);
        ASSERT_EQ(f.added->size(), 1);

        host->setIsConnected(false);
        EXPECT_EQ(f.removed->size(), keep ? 0 : 1) << keep;
        f.network->drop(host);
        EXPECT_EQ(f.removed->size(), 1) << keep;
        EXPECT_EQ(f.order, (QList<int> { 1, 2 })) << "removed, then empty";
        EXPECT_EQ(f.removed->first().first().toUuid(), host->getUuid());
    }
}

TEST(HostEnumerator, DroppedUnknownHostsAndUnreadyServicesAsTheRulesSay)
{
    testsupport::LogCapture log;
    Fixture f({ "BeatInfo" }, true, false);
    const auto stranger = f.network->add(1);
    f.network->drop(stranger);
    EXPECT_EQ(f.removed->size(), 0);
    EXPECT_EQ(f.empty->size(), 0) << "never listed, never empty";

    const auto host = f.network->add(2);
    ReadyService ready;
    ASSERT_TRUE(ready.open(host, "BeatInfo"));
    host->setIsConnected(true);
    ASSERT_EQ(f.added->size(), 1);
    // The service loses its last connection while the host stays connected.
    ready.service->disconnectFromHost();
    EXPECT_EQ(f.removed->size(), 1);
    EXPECT_EQ(log.count("service has disappeared, but Host is still connected!"), 1);
}

// An enumerator's and a service's users live on other threads than the exchange: what their
// signals carry is known to Qt's queued connections as soon as the exchange is.
TEST(HostEnumerator, WhatItsSignalsCarryCrossesThreads)
{
    registerExchangeMetaTypes();
    for (const char* type :
        { "QSharedPointer<vyxNetworkExchange::HostInterface>", "QSharedPointer<vyxNetworkExchange::ServiceInterface>" }) {
        EXPECT_NE(QMetaType::type(type), QMetaType::UnknownType) << type;
    }
}
