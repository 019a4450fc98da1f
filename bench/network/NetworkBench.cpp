// Units in one process, each on its own loopback address with its own threads, against plain
// TCP sockets doing the same work. One run each; the figures are compared, never asserted.
#include "Network/Discoverer.h"
#include "Network/HostEnumerator.h"
#include "Network/Network.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <memory>

using namespace vyxNetworkExchange;

namespace {

constexpr int kWaitMs = 20000;

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "network_bench";
    static char* argv[] = { name, nullptr };
    static QCoreApplication instance(argc, argv);
    return instance;
}

QHostAddress unitAddress(int n)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(n + 2));
}

uint16_t freeUdpPort()
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

struct Unit
{
    vyx::refptr<vyxNetworkDiscoverer::Discoverer> discoverer;
    vyx::refptr<AbstractNetwork> network;
    std::unique_ptr<HostEnumeratorInterface> enumerator;
    int listed = 0;

    Unit(int n, uint16_t port)
    {
        auto table = vyxNetwork::FixedInterfaceTable::loopback({ unitAddress(n) });
        vyxNetworkDiscoverer::DiscoveryOptions discovery;
        discovery.interfaces = table;
        discoverer = vyxNetworkDiscoverer::create(
            true, "VantorBench", QStringLiteral("unit%1").arg(n), "1.0", "KB23", std::move(discovery));
        discoverer->setListenPort(port);
        ExchangeOptions options;
        options.interfaces = table;
        options.freezeProbe = false;
        network = create(discoverer, { ServiceInfo { "BeatInfo", true } }, std::move(options));
        enumerator = network->createHostEnumerator({ "BeatInfo" }, true, false);
        QObject::connect(enumerator.get(), &HostEnumeratorInterface::hostAdded, &app(), [this] { ++listed; });
        enumerator->start();
        network->init();
    }

    ~Unit()
    {
        QMetaObject::invokeMethod(
            static_cast<Network&>(*network).exchange().get(), [this] { enumerator.reset(); },
            Qt::BlockingQueuedConnection);
        discoverer->stop();
        network.reset();
        discoverer.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QSharedPointer<Service> service()
    {
        const auto hosts = network->getHosts();
        return hosts.isEmpty() ? nullptr : hosts.first()->getExchangeService("BeatInfo");
    }
};

// Two units running and both services ready.
struct Pair
{
    uint16_t port = freeUdpPort();
    Unit a { 0, port };
    Unit b { 1, port };

    bool ready()
    {
        return QTest::qWaitFor(
            [&] { return a.service() && a.service()->isReady() && b.service() && b.service()->isReady(); }, kWaitMs);
    }
};

// A plain TCP connection on loopback, the yardstick.
struct PlainPair
{
    QTcpServer server;
    QTcpSocket client;
    QTcpSocket* accepted = nullptr;

    bool open()
    {
        server.listen(unitAddress(1), 0);
        client.bind(unitAddress(0), 0);
        client.connectToHost(unitAddress(1), server.serverPort());
        if (!QTest::qWaitFor([&] { return server.hasPendingConnections(); }, kWaitMs)) {
            return false;
        }
        accepted = server.nextPendingConnection();
        client.setSocketOption(QAbstractSocket::LowDelayOption, true);
        accepted->setSocketOption(QAbstractSocket::LowDelayOption, true);
        return client.waitForConnected(kWaitMs);
    }
};

void BM_DiscoveryToExchange(benchmark::State& state)
{
    app();
    for (auto _ : state) {
        const uint16_t port = freeUdpPort();
        Unit a(0, port);
        QElapsedTimer clock;
        clock.start();
        Unit b(1, port);
        if (!QTest::qWaitFor([&] { return a.listed == 1 && b.listed == 1; }, kWaitMs)) {
            state.SkipWithError("units never listed each other");
            return;
        }
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_DiscoveryToExchange)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlainConnectAndEcho(benchmark::State& state)
{
    app();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        PlainPair pair;
        if (!pair.open()) {
            state.SkipWithError("no connection");
            return;
        }
        pair.client.write("x");
        QTest::qWaitFor([&] { return pair.accepted->bytesAvailable() > 0; }, kWaitMs);
        pair.accepted->write(pair.accepted->readAll());
        QTest::qWaitFor([&] { return pair.client.bytesAvailable() > 0; }, kWaitMs);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(BM_PlainConnectAndEcho)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// Packets of one size from unit A's service to unit B's, as fast as B reads them.
void BM_ServicePackets(benchmark::State& state)
{
    app();
    Pair pair;
    if (!pair.ready()) {
        state.SkipWithError("no exchange");
        return;
    }
    const QByteArray packet(static_cast<int>(state.range(0)), 'p');
    const int burst = 200;
    auto sender = pair.a.service();
    auto receiver = pair.b.service();
    for (auto _ : state) {
        int received = 0;
        int sent = 0;
        while (received < burst) {
            while (sent < burst && sent - received < 64) {
                sender->write(packet, true);
                ++sent;
            }
            QCoreApplication::processEvents();
            while (receiver->packetsAvailable()) {
                receiver->readPacket();
                ++received;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * burst);
    state.SetBytesProcessed(state.iterations() * burst * packet.size());
}
BENCHMARK(BM_ServicePackets)->Arg(8)->Arg(1024)->Arg(65534)->Unit(benchmark::kMillisecond);

void BM_PlainPackets(benchmark::State& state)
{
    app();
    PlainPair pair;
    if (!pair.open()) {
        state.SkipWithError("no connection");
        return;
    }
    const int size = static_cast<int>(state.range(0));
    const QByteArray frame = QByteArray(4, '\0') + QByteArray(size, 'p');
    const int burst = 200;
    for (auto _ : state) {
        qint64 wanted = qint64(burst) * frame.size();
        qint64 got = 0;
        int sent = 0;
        while (got < wanted) {
            while (sent < burst && (sent * qint64(frame.size()) - got) < 64 * qint64(frame.size())) {
                pair.client.write(frame);
                ++sent;
            }
            pair.client.flush();
            pair.accepted->waitForReadyRead(10);
            got += pair.accepted->readAll().size();
        }
    }
    state.SetItemsProcessed(state.iterations() * burst);
    state.SetBytesProcessed(state.iterations() * burst * size);
}
BENCHMARK(BM_PlainPackets)->Arg(8)->Arg(1024)->Arg(65534)->Unit(benchmark::kMillisecond);

void BM_ServiceRoundTrip(benchmark::State& state)
{
    app();
    Pair pair;
    if (!pair.ready()) {
        state.SkipWithError("no exchange");
        return;
    }
    auto a = pair.a.service();
    auto b = pair.b.service();
    for (auto _ : state) {
        a->write("ping", true);
        while (!b->packetsAvailable()) {
            QCoreApplication::processEvents();
        }
        b->write(b->readPacket(), true);
        while (!a->packetsAvailable()) {
            QCoreApplication::processEvents();
        }
        a->readPacket();
    }
}
BENCHMARK(BM_ServiceRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_PlainRoundTrip(benchmark::State& state)
{
    app();
    PlainPair pair;
    if (!pair.open()) {
        state.SkipWithError("no connection");
        return;
    }
    for (auto _ : state) {
        pair.client.write("ping", 4);
        pair.client.flush();
        while (pair.accepted->bytesAvailable() < 4) {
            pair.accepted->waitForReadyRead(100);
        }
        pair.accepted->write(pair.accepted->read(4));
        pair.accepted->flush();
        while (pair.client.bytesAvailable() < 4) {
            pair.client.waitForReadyRead(100);
        }
        pair.client.read(4);
    }
}
BENCHMARK(BM_PlainRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace
