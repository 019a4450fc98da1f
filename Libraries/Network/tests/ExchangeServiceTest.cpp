#include "LoopbackUnits.h"

#include "Network/DirectoryServerMessage.h"
#include "Network/ExchangeHost.h"
#include "Network/Server.h"

#include <vyx/refptr.h>

#include <TestSupport/LogCapture.h>

#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

using namespace vyxNetworkExchange;

namespace {

constexpr int kWaitMs = 10000;
const QUuid kUuidA("{00000000-0000-0000-0000-0000000000a0}");
const QUuid kUuidB("{00000000-0000-0000-0000-0000000000b0}");

QSharedPointer<vyxNetworkDiscoverer::Host> discovered(const QUuid& uuid, int unit)
{
    return QSharedPointer<vyxNetworkDiscoverer::Host>(
        new vyxNetworkDiscoverer::Host(uuid, { nettest::unitAddress(unit) }, "u", 1, "KB23", "1.0"),
        &vyxNetworkDiscoverer::Host::safeDelete);
}

// Unit A (127.0.0.2) opens "BeatInfo" to unit B (127.0.0.3). Both hosts are connected through
// one directory socket pair, which the write path needs for its lowest-ping choice.
struct Pair
{
    vyx::refptr<ServiceServer> serverB = vyx::make<ServiceServer>(ServiceInfo { "BeatInfo", true });
    vyx::refptr<ServiceServer> directoryB = vyx::make<ServiceServer>(ServiceInfo { "directory", false });
    QSharedPointer<Host> hostOnA; // B as A sees it
    QSharedPointer<Host> hostOnB; // A as B sees it
    QSharedPointer<DirectorySocket> directoryA;
    QSharedPointer<DirectorySocket> directoryOnB;
    QSharedPointer<Service> serviceA;
    QSharedPointer<Service> serviceB;
    message::DirectoryServerMessage opening;

    ~Pair()
    {
        // The last reference may be released on the collector's thread; a server that no
        // longer listens has nothing left there that belongs to this thread.
        serverB->close();
        directoryB->close();
        for (const auto& socket : { directoryA, directoryOnB }) {
            if (socket) {
                SocketManager::deleteSocket(socket->getSocketID());
            }
        }
        directoryA.reset();
        directoryOnB.reset();
        serviceA.reset();
        serviceB.reset();
        hostOnA.reset();
        hostOnB.reset();
        nettest::flushDeferredDeletes();
    }

    bool open()
    {
        hostOnA
            = QSharedPointer<Host>(new Host(discovered(kUuidB, 1), kUuidA, nettest::unitTable(0)), &Host::safeDelete);
        hostOnB
            = QSharedPointer<Host>(new Host(discovered(kUuidA, 0), kUuidB, nettest::unitTable(1)), &Host::safeDelete);
        if (!serverB->start() || !directoryB->start()) {
            return false;
        }
        QSignalSpy directoryRequests(directoryB.get(), &ServiceServer::newServiceRequest);
        directoryA = SocketManager::registerSocket(new DirectorySocket, "dir");
        directoryA->bind(nettest::unitAddress(0), 0);
        directoryA->connectToHost(nettest::unitAddress(1), directoryB->serverPort());
        if (!directoryA->waitForConnected(kWaitMs)
            || !QTest::qWaitFor([&] { return directoryRequests.count() == 1; }, kWaitMs)) {
            return false;
        }
        directoryOnB = directoryRequests.at(0).at(1).value<QSharedPointer<DirectorySocket>>();
        hostOnA->addDirectorySocket(directoryA);
        hostOnB->addDirectorySocket(directoryOnB);

        QSignalSpy requests(serverB.get(), &ServiceServer::newServiceRequest);
        hostOnA->connectToService("BeatInfo", serverB->serverPort());
        serviceA = hostOnA->getExchangeService("BeatInfo");
        if (!serviceA || !QTest::qWaitFor([&] { return requests.count() == 1 && serviceA->isReady(); }, kWaitMs)) {
            return false;
        }
        auto socket = requests.at(0).at(1).value<QSharedPointer<DirectorySocket>>();
        if (!QTest::qWaitFor(
                [&] { return message::readWholeMessage(socket.data(), opening) == message::ParseResult::Complete; },
                kWaitMs)) {
            return false;
        }
        hostOnB->connectedToService(opening.serviceName, socket);
        serviceB = hostOnB->getExchangeService("BeatInfo");
        return serviceB && serviceB->isReady();
    }
};

QList<QByteArray> readAll(Service& service)
{
    QList<QByteArray> out;
    while (service.packetsAvailable()) {
        const QByteArray p = service.readPacket();
        if (!p.isEmpty()) {
            out << p;
        }
    }
    return out;
}

} // namespace

TEST(ExchangeService, OpensWithItsServiceInfoAndCarriesPacketsBothWays)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    EXPECT_EQ(pair.opening.type, message::DirectoryServerMessage::kServiceInfo);
    EXPECT_EQ(pair.opening.uuid, kUuidA);
    EXPECT_EQ(pair.opening.serviceName, "BeatInfo");
    EXPECT_EQ(pair.opening.servicePort, pair.serviceA->sockets().value(0)->localPort());
    EXPECT_EQ(pair.serviceB->port(), 0);

    QSignalSpy readyB(pair.serviceB.data(), &ServiceInterface::readyRead);
    EXPECT_TRUE(pair.serviceA->write("one", false));
    EXPECT_TRUE(pair.serviceA->write("", false));
    EXPECT_TRUE(pair.serviceA->write("two", true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return readyB.count() == 3; }, kWaitMs));
    EXPECT_EQ(readAll(*pair.serviceB), QList<QByteArray>({ "one", "two" })) << "empty packets are skipped";
    EXPECT_EQ(readyB.at(0).at(0).value<QSharedPointer<ServiceInterface>>().data(), pair.serviceB.data());

    EXPECT_TRUE(pair.serviceB->write("back", true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pair.serviceA->packetsAvailable(); }, kWaitMs));
    EXPECT_EQ(pair.serviceA->readPacket(), "back");
}

TEST(ExchangeService, WriteFailsCleanlyWithoutStreamsOrDirectoryConnection)
{
    testsupport::LogCapture log;
    auto host = QSharedPointer<Host>(new Host(discovered(kUuidB, 1), kUuidA, nettest::unitTable(0)), &Host::safeDelete);
    bool created = false;
    auto service = host->getOrCreateService("Syncing", 1, created);
    EXPECT_FALSE(service->write("x", true));
    EXPECT_TRUE(log.contains("failed to write, no streams available"));

    // A service with a connection but a host without a directory connection.
    Pair pair;
    ASSERT_TRUE(pair.open());
    auto lonely
        = QSharedPointer<Host>(new Host(discovered(kUuidA, 0), kUuidB, nettest::unitTable(1)), &Host::safeDelete);
    QSignalSpy requests(pair.serverB.get(), &ServiceServer::newServiceRequest);
    QTcpSocket extra;
    extra.connectToHost(nettest::unitAddress(1), pair.serverB->serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count() == 1; }, kWaitMs));
    lonely->connectedToService("BeatInfo", requests.at(0).at(1).value<QSharedPointer<DirectorySocket>>());
    ASSERT_TRUE(lonely->getExchangeService("BeatInfo")->isReady());
    EXPECT_FALSE(lonely->getExchangeService("BeatInfo")->write("x", true));
    EXPECT_TRUE(log.contains("no lowest ping connection (Remote Id: {00000000-0000-0000-0000-0000000000a0} )"));
}

TEST(ExchangeService, FallbackStreamReportsItsOwnResult)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    // B's only directory connection is not the service's: the service connection joins other
    // addresses only if the lowest-ping pair differs. Make it differ: a directory socket on B
    // from another local address with an unmeasured ping.
    QTcpServer other;
    ASSERT_TRUE(other.listen(nettest::unitAddress(2), 0));
    auto odd = SocketManager::registerSocket(new DirectorySocket, "odd");
    odd->bind(nettest::unitAddress(1), 0);
    odd->connectToHost(nettest::unitAddress(2), other.serverPort());
    ASSERT_TRUE(odd->waitForConnected(kWaitMs));
    pair.hostOnB->setPing(pair.directoryOnB->getSocketID(), 5000000);
    pair.hostOnB->addDirectorySocket(odd);
    ASSERT_EQ(pair.hostOnB->getLowestPingConnection().second, odd->peerAddress());
    QSignalSpy readyA(pair.serviceA.data(), &ServiceInterface::readyRead);
    EXPECT_TRUE(pair.serviceB->write("via fallback", true)) << "the packet went out: the write succeeded";
    ASSERT_TRUE(QTest::qWaitFor([&] { return readyA.count() == 1; }, kWaitMs));
    EXPECT_EQ(pair.serviceA->readPacket(), "via fallback");
}

TEST(ExchangeService, WritesFromOtherThreadsKeepTheirOrder)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    bool blockingResult = false;
    bool nonBlockingResult = true;
    QThread writer;
    QObject context;
    context.moveToThread(&writer);
    writer.start();
    QMetaObject::invokeMethod(&context, [&] {
        nonBlockingResult = pair.serviceA->write("first", false);
        pair.serviceA->writePacketNonBlocking("second");
        blockingResult = pair.serviceA->writePacket("third");
    });
    QSignalSpy readyB(pair.serviceB.data(), &ServiceInterface::readyRead);
    ASSERT_TRUE(QTest::qWaitFor([&] { return readyB.count() == 3; }, kWaitMs));
    writer.quit();
    writer.wait();
    EXPECT_FALSE(nonBlockingResult) << "a queued write never knows its outcome";
    EXPECT_TRUE(blockingResult);
    EXPECT_EQ(readAll(*pair.serviceB), QList<QByteArray>({ "first", "second", "third" }));
}

TEST(ExchangeService, AStreamEndingInsideWriteLeavesAfterTheLock)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    // Seam: the socket dies without telling its stream, so the stream finds out in sendPacket,
    // inside the service's write.
    auto socket = pair.serviceA->sockets().value(0);
    socket->blockSignals(true);
    socket->abort();
    socket->blockSignals(false);
    QSignalSpy ready(pair.serviceA.data(), &Service::isReadyChanged);
    EXPECT_FALSE(pair.serviceA->write("lost", true));
    EXPECT_FALSE(pair.serviceA->isReady());
    EXPECT_TRUE(pair.serviceA->sockets().isEmpty());
    EXPECT_GE(ready.count(), 1);
}

TEST(ExchangeService, ConnectionsPerServiceAreBounded)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    testsupport::LogCapture log;
    QSignalSpy requests(pair.serverB.get(), &ServiceServer::newServiceRequest);
    std::vector<std::unique_ptr<QTcpSocket>> extra;
    for (int i = 0; i < Service::kMaxStreams + 2; ++i) {
        extra.push_back(std::make_unique<QTcpSocket>());
        extra.back()->connectToHost(nettest::unitAddress(1), pair.serverB->serverPort());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count() == Service::kMaxStreams + 2; }, kWaitMs));
    for (const auto& args : requests) {
        pair.hostOnB->connectedToService("BeatInfo", args.at(1).value<QSharedPointer<DirectorySocket>>());
    }
    EXPECT_EQ(pair.serviceB->sockets().size(), Service::kMaxStreams);
    EXPECT_EQ(log.count("connections already"), 1);
}

TEST(ExchangeService, IpRemovedDropsOnlyTheFirstMatchingStream)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    QSignalSpy requests(pair.serverB.get(), &ServiceServer::newServiceRequest);
    QTcpSocket extra;
    extra.bind(nettest::unitAddress(0), 0);
    extra.connectToHost(nettest::unitAddress(1), pair.serverB->serverPort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.count() == 1; }, kWaitMs));
    pair.hostOnB->connectedToService("BeatInfo", requests.at(0).at(1).value<QSharedPointer<DirectorySocket>>());
    ASSERT_EQ(pair.serviceB->sockets().size(), 2);
    pair.serviceB->ipRemoved(QHostAddress("::ffff:127.0.0.2"));
    EXPECT_EQ(pair.serviceB->sockets().size(), 1);
}

TEST(ExchangeService, ADroppedServiceGoesQuietAndReleasesItsSockets)
{
    Pair pair;
    ASSERT_TRUE(pair.open());
    const QString id = pair.serviceB->sockets().value(0)->getSocketID();
    QPointer<Service> watch(pair.serviceB.data());
    int ready = 0;
    QObject::connect(pair.serviceB.data(), &ServiceInterface::readyRead, [&] { ++ready; });
    pair.hostOnB->disconnect();
    pair.hostOnB->setIsConnected(false); // drops the host's reference
    pair.serviceB.reset();
    pair.serviceA->write("nobody listens", true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return SocketManager::getSocketByID(id) == nullptr; }, kWaitMs));
    EXPECT_EQ(ready, 0);
}
