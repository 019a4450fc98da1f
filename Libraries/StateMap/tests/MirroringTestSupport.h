#pragma once

// An in-process stand-in for the unit discovery and service exchange: each unit has a network
// with its own "Network Exchange Thread"; linking two units gives each a host object for the
// other whose "StateMap" service hands packets, framed as on the wire (4-byte big-endian length,
// payloads of at most 65,534 bytes), to the peer's service on the peer's network thread.

#include "StateMap/AdapterMessage.h"
#include "StateMap/NetworkExchangeInterface.h"
#include "StateMap/StateMapNetworkAdapter.h"

#include "StateMapTestSupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#include <QThread>
#include <QtEndian>
#include <mutex>

#include <atomic>
#include <chrono>
#include <functional>

namespace mirroringtest {

using namespace vyxNetworkExchange;

class FakeService : public ServiceInterface
{
    Q_OBJECT
public:
    void setSelf(const QSharedPointer<FakeService>& self) { m_self = self; }
    void setPeer(const QSharedPointer<FakeService>& peer)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_peer = peer;
    }

    bool packetsAvailable() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return !m_packets.isEmpty();
    }
    QByteArray readPacket() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_packets.isEmpty() ? QByteArray() : m_packets.takeFirst();
    }
    bool write(const QByteArray& data, bool blocking) override
    {
        if (QThread::currentThread() != thread()) {
            if (!blocking) {
                QMetaObject::invokeMethod(
                    this, [this, data]() { write(data, false); }, Qt::QueuedConnection);
                return false;
            }
            bool result = false;
            QMetaObject::invokeMethod(
                this, [&]() { result = write(data, false); }, Qt::BlockingQueuedConnection);
            return result;
        }
        QSharedPointer<FakeService> peer;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            peer = m_peer.toStrongRef();
            m_sent.append(data);
        }
        if (!peer) {
            qWarning("bool vyxNetworkExchange::Service::write(const QByteArray&, bool) no usable connection");
            return false;
        }
        QByteArray frame(4, Qt::Uninitialized);
        qToBigEndian<quint32>(static_cast<quint32>(data.size()), frame.data());
        frame += data;
        QMetaObject::invokeMethod(
            peer.data(), [peer, frame]() { peer->receive(frame); }, Qt::QueuedConnection);
        return true;
    }

    // Network thread: bytes as they arrive from the peer's connection.
    void receive(const QByteArray& bytes)
    {
        bool any = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_inbound += bytes;
            while (m_inbound.size() >= 4) {
                const quint32 length = qFromBigEndian<quint32>(m_inbound.constData());
                if (length > static_cast<quint32>(kMaxPacketSize)) {
                    // The framing refuses it; the stream cannot be trusted after that.
                    m_inbound.clear();
                    ++m_rejected;
                    break;
                }
                if (m_inbound.size() < 4 + static_cast<int>(length)) {
                    break;
                }
                m_packets.append(m_inbound.mid(4, static_cast<int>(length)));
                m_inbound.remove(0, 4 + static_cast<int>(length));
                any = true;
            }
        }
        if (any) {
            emit readyRead(m_self.toStrongRef());
        }
    }

    // Payloads this side wrote, in order.
    QList<QByteArray> sent()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }
    int rejected()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_rejected;
    }

private:
    std::mutex m_mutex;
    QWeakPointer<FakeService> m_self;
    QWeakPointer<FakeService> m_peer;
    QList<QByteArray> m_packets;
    QList<QByteArray> m_sent;
    QByteArray m_inbound;
    int m_rejected = 0;
};

class FakeHost : public HostInterface
{
    Q_OBJECT
public:
    explicit FakeHost(const QUuid& uuid)
        : m_uuid(uuid)
    { }
    QUuid uuid() const override { return m_uuid; }
    QSharedPointer<ServiceInterface> getService(const QString& name) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_services.value(name);
    }
    // Network thread.
    void setService(const QString& name, const QSharedPointer<ServiceInterface>& service)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (service) {
                m_services.insert(name, service);
            } else {
                m_services.remove(name);
            }
        }
        emit servicesChanged(m_uuid);
    }
    void broadcast() { emit serviceBroadcast(m_uuid); }

private:
    const QUuid m_uuid;
    std::mutex m_mutex;
    QMap<QString, QSharedPointer<ServiceInterface>> m_services;
};

// Lives on the network thread; the network's signals about its hosts come from here.
class FakeHub : public QObject
{
    Q_OBJECT
signals:
    void hostAppeared(QSharedPointer<vyxNetworkExchange::HostInterface> host);
    void hostGone(QUuid uuid);
};

class FakeHostEnumerator : public HostEnumeratorInterface
{
    Q_OBJECT
public:
    FakeHostEnumerator(FakeHub* hub, QThread* thread, QStringList names)
        : m_hub(hub)
        , m_thread(thread)
        , m_names(std::move(names))
    { }
    void start() override
    {
        moveToThread(m_thread);
        connect(m_hub, &FakeHub::hostAppeared, this, &FakeHostEnumerator::check);
        connect(m_hub, &FakeHub::hostGone, this, &FakeHostEnumerator::gone);
    }
    void broadcastServices() override
    {
        for (const QSharedPointer<HostInterface>& host : m_listed) {
            if (auto* fake = qobject_cast<FakeHost*>(host.data())) {
                fake->broadcast();
            }
        }
    }

private:
    void check(const QSharedPointer<HostInterface>& host)
    {
        for (const QString& name : m_names) {
            if (!host->getService(name)) {
                return;
            }
        }
        m_listed.insert(host->uuid(), host);
        emit hostAdded(host);
    }
    void gone(const QUuid& uuid)
    {
        if (m_listed.remove(uuid) > 0) {
            emit hostRemoved(uuid);
            if (m_listed.isEmpty()) {
                emit hostEnumeratorEmpty();
            }
        }
    }

    FakeHub* m_hub;
    QThread* m_thread;
    QStringList m_names;
    QMap<QUuid, QSharedPointer<HostInterface>> m_listed;
};

class FakeNetwork : public NetworkInterface, public vyx::refcounted
{
public:
    FakeNetwork()
    {
        m_thread.setObjectName(QStringLiteral("Network Exchange Thread"));
        m_hub.moveToThread(&m_thread);
        m_thread.start();
    }
    ~FakeNetwork() override
    {
        m_thread.quit();
        m_thread.wait();
    }
    std::unique_ptr<HostEnumeratorInterface> createHostEnumerator(const QStringList& names, bool, bool) override
    {
        return std::make_unique<FakeHostEnumerator>(&m_hub, &m_thread, names);
    }
    QThread* thread() { return &m_thread; }
    // Runs `call` on the network thread and waits for it.
    void onThread(const std::function<void()>& call)
    {
        QMetaObject::invokeMethod(&m_hub, call, Qt::BlockingQueuedConnection);
    }
    void announce(const QSharedPointer<HostInterface>& host)
    {
        onThread([&]() { emit m_hub.hostAppeared(host); });
    }
    void withdraw(const QUuid& uuid)
    {
        onThread([&]() { emit m_hub.hostGone(uuid); });
    }

private:
    QThread m_thread;
    FakeHub m_hub;
};

// A unit: its map, its network and its adapter.
struct Unit
{
    explicit Unit(AdapterSettings settings = AdapterSettings())
        : uuid(QUuid::createUuid())
        , map(statemaptest::makeMap())
        , network(vyx::make<FakeNetwork>())
    {
        adapter = vyx::make<StateMapNetworkAdapter>(map, network, std::move(settings));
    }
    ~Unit()
    {
        adapter.reset();
        network.reset();
    }
    QString nodePath() const { return QStringLiteral("/RemoteState/") + uuid.toString(); }
    QString hostPath(const Unit& peer) const { return QStringLiteral("/RemoteState/") + peer.uuid.toString(); }

    QUuid uuid;
    vyx::refptr<StateMap> map;
    vyx::refptr<FakeNetwork> network;
    vyx::refptr<StateMapNetworkAdapter> adapter;
};

// The two ends of one link: `fromA` is A's connection to B's service, `fromB` the reverse.
struct Link
{
    QSharedPointer<FakeHost> hostBAtA;
    QSharedPointer<FakeHost> hostAAtB;
    QSharedPointer<FakeService> fromA;
    QSharedPointer<FakeService> fromB;
};

inline QSharedPointer<FakeService> makeService(QThread* thread)
{
    QSharedPointer<FakeService> service(new FakeService());
    service->setSelf(service);
    service->moveToThread(thread);
    return service;
}

// Makes the two units see each other with their "StateMap" services.
inline Link link(Unit& a, Unit& b)
{
    Link l;
    l.hostBAtA.reset(new FakeHost(b.uuid));
    l.hostAAtB.reset(new FakeHost(a.uuid));
    l.hostBAtA->moveToThread(a.network->thread());
    l.hostAAtB->moveToThread(b.network->thread());
    l.fromA = makeService(a.network->thread());
    l.fromB = makeService(b.network->thread());
    l.fromA->setPeer(l.fromB);
    l.fromB->setPeer(l.fromA);
    a.network->onThread([&]() { l.hostBAtA->setService(StateMapNetworkAdapter::serviceName(), l.fromA); });
    b.network->onThread([&]() { l.hostAAtB->setService(StateMapNetworkAdapter::serviceName(), l.fromB); });
    a.network->announce(l.hostBAtA);
    b.network->announce(l.hostAAtB);
    return l;
}

// Runs the main thread's events until the condition holds or the deadline passes.
inline bool waitUntil(
    const std::function<bool()>& condition, std::chrono::milliseconds deadline = std::chrono::seconds(10));

// Both units know each other and are connected to each other's service.
inline bool waitLinked(Unit& a, Unit& b)
{
    return waitUntil([&]() {
        vyx::refptr<AdapterHost> atA = a.adapter->host(b.uuid);
        vyx::refptr<AdapterHost> atB = b.adapter->host(a.uuid);
        return atA && atB && atA->isConnected() && atB->isConnected();
    });
}

inline void unlink(Unit& a, Unit& b)
{
    a.network->withdraw(b.uuid);
    b.network->withdraw(a.uuid);
}

inline bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline QByteArray encode(const AdapterMessage::Message& message)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    AdapterMessage::encodeMessage(&buffer, message);
    return buffer.data();
}

inline AdapterMessage::Message decode(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return AdapterMessage::decodeMessage(&buffer);
}

inline AdapterMessage::Message message(
    AdapterMessage::MessageType type, const QString& path, const QString& value = QString(), int interval = -1)
{
    AdapterMessage::Message m;
    m.type = type;
    m.path = path;
    m.value = value;
    m.interval = interval;
    return m;
}

// The messages of one kind among the payloads a service wrote.
inline QList<AdapterMessage::Message> sentOfType(FakeService& service, AdapterMessage::MessageType type)
{
    QList<AdapterMessage::Message> found;
    for (const QByteArray& payload : service.sent()) {
        const AdapterMessage::Message m = decode(payload);
        if (m.type == type) {
            found.append(m);
        }
    }
    return found;
}

class FakeClock : public AdapterClock
{
public:
    qint64 nowMs() override { return now.load(); }
    std::atomic<qint64> now { 0 };
};

} // namespace mirroringtest
