// Units in one process, each on its own loopback address with its own threads, against plain
// TCP sockets doing the same work. One run each; the figures are compared, never asserted.
#include "Network/Discoverer.h"
#include "Network/HostEnumerator.h"
#include "Network/Network.h"

#include <StateMap/AdapterMessage.h>
#include <StateMap/IntegerTranslator.h>
#include <StateMap/StateMap.h>
#include <StateMap/StateMapNetworkAdapter.h>
#include <StateMap/StringTranslator.h>
#include <StateMap/TranslatorFactory.h>

#include <QCoreApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <algorithm>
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

// Packets under way at once: 64, or fewer of the large ones, so a stream never comes near the
// unsent bytes at which the exchange refuses more.
int inFlight(int packetBytes)
{
    return std::max(1, std::min(64, (1 << 20) / std::max(1, packetBytes)));
}

struct Unit
{
    vyx::refptr<vyxNetworkDiscoverer::Discoverer> discoverer;
    vyx::refptr<AbstractNetwork> network;
    std::unique_ptr<HostEnumeratorInterface> enumerator;
    int listed = 0;

    Unit(int n, uint16_t port, const QString& serviceName = QStringLiteral("BeatInfo"))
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
        network = create(discoverer, { ServiceInfo { serviceName, true } }, std::move(options));
        enumerator = network->createHostEnumerator({ serviceName }, true, false);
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
            while (sent < burst && sent - received < inFlight(packet.size())) {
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

// Frames of `size` bytes over plain TCP, `burst` at a time, as fast as the other end reads them.
void plainFrames(benchmark::State& state, int size, int burst)
{
    PlainPair pair;
    if (!pair.open()) {
        state.SkipWithError("no connection");
        return;
    }
    const QByteArray frame = QByteArray(4, '\0') + QByteArray(size, 'p');
    for (auto _ : state) {
        const qint64 wanted = qint64(burst) * frame.size();
        qint64 got = 0;
        int sent = 0;
        while (got < wanted) {
            while (sent < burst && (sent * qint64(frame.size()) - got) < inFlight(frame.size()) * qint64(frame.size())) {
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

void BM_PlainPackets(benchmark::State& state)
{
    app();
    plainFrames(state, static_cast<int>(state.range(0)), 200);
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

// ---- Property mirroring --------------------------------------------------------------------------

const char* const kInteger = "/Bench/Value";
const char* const kText = "/Bench/Text";

// A unit with its property tree mirrored over its exchange.
struct MirrorUnit
{
    Unit unit;
    vyx::refptr<StateMap> map;
    vyx::refptr<StateMapNetworkAdapter> adapter;

    MirrorUnit(int n, uint16_t port)
        : unit(n, port, StateMapNetworkAdapter::serviceName())
        , map(vyx::make<StateMap>(vyx::make<TranslatorFactory>(), vyx::weakptr<PipeWriterInterface>(), true))
    {
        map->captureIdleThreadId();
        map->registerProperty(kInteger, IntegerTranslator::createInitialState(0, 0, 1 << 30), true);
        map->registerProperty(kText, StringTranslator::createInitialState("", false), true);
        AdapterSettings settings;
        settings.setStateAllowList.insert(QString::fromLatin1(kInteger));
        adapter = vyx::make<StateMapNetworkAdapter>(map, unit.network, std::move(settings));
    }
    ~MirrorUnit()
    {
        adapter.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// B mirrors A's two properties.
struct MirrorPair
{
    uint16_t port = freeUdpPort();
    MirrorUnit a { 0, port };
    MirrorUnit b { 1, port };

    QString mirrorOf(const char* path) const
    {
        return QStringLiteral("/RemoteState/") + a.unit.discoverer->getUuid().toString() + "/RemoteProperties" + path;
    }
    QString mirrorText(const char* path) const
    {
        const auto property = b.map->findProperty(mirrorOf(path).toStdString());
        const auto text = property ? property->translatorAs<StringTranslator>() : nullptr;
        return text ? text->string() : QString();
    }
    bool ready()
    {
        const QUuid uuidA = a.unit.discoverer->getUuid();
        if (!QTest::qWaitFor(
                [&] {
                    const auto host = b.adapter->host(uuidA);
                    return host && host->isConnected();
                },
                kWaitMs)) {
            return false;
        }
        const QString registerPath = QStringLiteral("/RemoteState/") + uuidA.toString() + "/Register";
        for (const char* path : { kInteger, kText }) {
            b.map->getProperty(registerPath.toStdString())->translatorAs<StringTranslator>()->setString(path);
            if (!QTest::qWaitFor([&] { return !mirrorText(path).isEmpty(); }, kWaitMs)) {
                return false;
            }
        }
        return true;
    }
};

// The text of argument 0: an integer, 1 KiB of text, the largest text one packet carries.
QString benchText(int kind, int largest)
{
    return QString(kind == 1 ? 1024 : largest, QLatin1Char('t'));
}

// The bytes of the message a change of that property sends, as the mirroring encodes it.
int messageBytes(StateMap& map, const char* path)
{
    const auto property = map.getProperty(path);
    QJsonObject json;
    property->translator()->toJson(json, property->state());
    json.insert(QStringLiteral("type"), property->stateType());
    AdapterMessage::Message message;
    message.type = AdapterMessage::eStateChanged;
    message.path = QString::fromLatin1(path);
    message.value = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    AdapterMessage::encodeMessage(&buffer, message);
    return int(buffer.data().size());
}

// The longest text of 't's whose change still fits into one packet.
int largestText(StateMap& map)
{
    auto text = map.getProperty(kText)->translatorAs<StringTranslator>();
    text->setString(QString());
    const int empty = messageBytes(map, kText);
    const int largest = (ServiceInterface::kMaxPacketSize - empty) / 2;
    text->setString(QString());
    return largest;
}

// Changes of one property of A until B's mirror shows the last one, 100 at a time.
void BM_MirroredChanges(benchmark::State& state)
{
    app();
    MirrorPair pair;
    if (!pair.ready()) {
        state.SkipWithError("no mirroring");
        return;
    }
    const int kind = int(state.range(0));
    const int largest = largestText(*pair.a.map);
    const int burst = 100;
    auto integer = pair.a.map->getProperty(kInteger)->translatorAs<IntegerTranslator>();
    auto text = pair.a.map->getProperty(kText)->translatorAs<StringTranslator>();
    QString base = benchText(kind, largest);
    int value = 0;
    int bytes = 0;
    const int window = inFlight(messageBytes(*pair.a.map, kind == 0 ? kInteger : kText) + int(base.size()) * 2);
    // Spins on the event loop: QTest::qWaitFor would sleep 10 ms between looks.
    const auto arrivedAll = [&](const QString& last) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kWaitMs) {
            const QString mirrored = pair.mirrorText(kind == 0 ? kInteger : kText);
            // The count sits at the end of the text, just before the JSON's closing characters.
            if (kind == 0 ? mirrored.contains(QStringLiteral(":%1}").arg(value))
                          : mirrored.size() >= last.size() && mirrored.rightRef(16).contains(last.rightRef(5))) {
                return true;
            }
            QCoreApplication::processEvents();
        }
        return false;
    };
    for (auto _ : state) {
        QString last;
        for (int i = 0; i < burst; ++i) {
            if (i > 0 && i % window == 0 && !arrivedAll(last)) {
                state.SkipWithError("a change never arrived");
                return;
            }
            ++value;
            if (kind == 0) {
                integer->setUnnormalized(value);
            } else {
                // Same length every time: the last characters count the changes.
                const QString mark = QString::number(value % 100000).rightJustified(5, QLatin1Char('0'));
                base.replace(base.size() - 5, 5, mark);
                text->setString(base);
                last = base;
            }
            QCoreApplication::processEvents();
        }
        if (!arrivedAll(last)) {
            state.SkipWithError("a change never arrived");
            return;
        }
        bytes = messageBytes(*pair.a.map, kind == 0 ? kInteger : kText);
    }
    state.SetItemsProcessed(state.iterations() * burst);
    state.counters["message_bytes"] = bytes;
}
BENCHMARK(BM_MirroredChanges)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// Plain TCP frames of the sizes the mirrored changes above send.
void BM_PlainMirrorSizedFrames(benchmark::State& state)
{
    app();
    auto map = vyx::make<StateMap>(vyx::make<TranslatorFactory>(), vyx::weakptr<PipeWriterInterface>(), true);
    map->registerProperty(kInteger, IntegerTranslator::createInitialState(0, 0, 1 << 30), true);
    map->registerProperty(kText, StringTranslator::createInitialState("", false), true);
    const int kind = int(state.range(0));
    int size = 0;
    if (kind == 0) {
        map->getProperty(kInteger)->translatorAs<IntegerTranslator>()->setUnnormalized(99999);
        size = messageBytes(*map, kInteger);
    } else {
        map->getProperty(kText)->translatorAs<StringTranslator>()->setString(benchText(kind, largestText(*map)));
        size = messageBytes(*map, kText);
    }
    plainFrames(state, size, 100);
    state.counters["message_bytes"] = size;
}
BENCHMARK(BM_PlainMirrorSizedFrames)->Arg(0)->Arg(1)->Arg(2)->UseRealTime()->Unit(benchmark::kMillisecond);

// B sets A's integer back through its mirror and waits until A's change comes back to the mirror.
void BM_MirroredRoundTrip(benchmark::State& state)
{
    app();
    MirrorPair pair;
    if (!pair.ready()) {
        state.SkipWithError("no mirroring");
        return;
    }
    auto mirror = pair.b.map->getProperty(pair.mirrorOf(kInteger).toStdString())->translatorAs<StringTranslator>();
    int value = 1000;
    for (auto _ : state) {
        ++value;
        // Written with its keys the other way round, so only A's answer reads as A writes it.
        mirror->setString(QStringLiteral("{\"value\":%1,\"type\":10}").arg(value));
        const QString answer = QStringLiteral("{\"type\":10,\"value\":%1}").arg(value);
        while (pair.mirrorText(kInteger) != answer) {
            QCoreApplication::processEvents();
        }
    }
}
BENCHMARK(BM_MirroredRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace
