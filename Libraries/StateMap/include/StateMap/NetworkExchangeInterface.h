#pragma once

#include <vyx/refcounted.h>

#include <QByteArray>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>

// What the property mirroring needs of the unit discovery and service exchange. The exchange
// implements these interfaces; the mirroring knows nothing else of it, so the exchange can be
// replaced (by a stand-in in tests) without touching the mirroring.
namespace vyxNetworkExchange {

// One named service connection to a peer unit. Lives on the network thread.
class ServiceInterface : public QObject
{
    Q_OBJECT
public:
    // The framing accepts payloads of at most this many bytes; longer packets are refused.
    static constexpr int kMaxPacketSize = 65534;

    using QObject::QObject;
    ~ServiceInterface() override = default;

    // Whether a received packet waits to be read. Any thread.
    virtual bool packetsAvailable() = 0;
    // Removes and returns the next received packet (one framed payload). Any thread.
    virtual QByteArray readPacket() = 0;
    // Sends `data` as one packet (4-byte big-endian length, then the payload). From another
    // thread than the service's own, non-blocking writes are queued to it and return false.
    virtual bool write(const QByteArray& data, bool blocking) = 0;

signals:
    // A packet has been received.
    void readyRead(QSharedPointer<vyxNetworkExchange::ServiceInterface> service);
};

// One peer unit. Lives on the network thread.
class HostInterface : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~HostInterface() override = default;

    virtual QUuid uuid() const = 0;
    // The peer's service of that name, or null. Any thread.
    virtual QSharedPointer<ServiceInterface> getService(const QString& name) = 0;

signals:
    // The peer's list of services changed; carries the peer's own UUID.
    void servicesChanged(QUuid uuid);
    // Emitted on the enumerator's broadcastServices; carries the peer's own UUID.
    void serviceBroadcast(QUuid uuid);
};

// Lists the peers that offer all of a set of services.
class HostEnumeratorInterface : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~HostEnumeratorInterface() override = default;

    // Moves the enumerator to the network thread and starts listing; its signals are emitted on
    // that thread from then on.
    virtual void start() = 0;

public slots:
    // Makes every listed host emit serviceBroadcast with its own UUID.
    virtual void broadcastServices() = 0;

signals:
    void hostAdded(QSharedPointer<vyxNetworkExchange::HostInterface> host);
    void hostRemoved(QUuid uuid);
    void hostEnumeratorEmpty();
};

// The service-exchange network object; the mirroring only asks it for an enumerator.
class NetworkInterface : public virtual vyx::Irefcounted
{
public:
    ~NetworkInterface() override = default;

    // An enumerator of the hosts offering every named service. `listConnectedOnly`: a host is
    // listed once it is connected and removed when it disconnects; `keepListed`: a listed host
    // stays listed when a service goes or the host disconnects.
    virtual std::unique_ptr<HostEnumeratorInterface> createHostEnumerator(
        const QStringList& serviceNames, bool listConnectedOnly, bool keepListed)
        = 0;
};

} // namespace vyxNetworkExchange
