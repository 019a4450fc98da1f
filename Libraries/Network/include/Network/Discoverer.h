#pragma once

#include "Network/DiscoveredHost.h"
#include "Network/InterfaceTable.h"

#include <vyx/refcounted.h>
#include <vyx/refptr.h>

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QSharedPointer>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <condition_variable>
#include <memory>
#include <mutex>

class QUdpSocket;

namespace vyxNetworkDiscoverer {

// What a unit may change about discovery without changing what goes on the wire: the interfaces
// it sees, its intervals and its bounds. The defaults are the unit's own.
struct DiscoveryOptions
{
    std::shared_ptr<const vyxNetwork::InterfaceTable> interfaces; // null: the system's
    int broadcastIntervalMs = 1000;
    int lifespanMs = HostAddressHelper::kLifespanTimerInterval;
    // A newly found unit triggers an extra greeting, at most one in this interval, so a flood of
    // invented uuids cannot turn the unit into a broadcast amplifier.
    int extraGreetingGapMs = 1000;
    // Where greetings go; the limited broadcast address on the unit.
    QHostAddress destination = QHostAddress(QHostAddress::Broadcast);
    HostLimits limits;
};

// The discoverer as the exchange and the models hold it.
class AbstractDiscoverer : public QObject, public vyx::refcounted
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AbstractDiscoverer() override = default;

    virtual QList<QSharedPointer<Host>> getHosts() const = 0;
    virtual void start(uint16_t maintenancePort) = 0;
    virtual void stop() = 0;
    virtual QUuid getUuid() const = 0;
    virtual void setListenPort(uint16_t port) = 0;

signals:
    void hostAdded(QSharedPointer<vyxNetworkDiscoverer::Host> host);
    void hostRemovedUuid(QUuid uuid);
};

// Broadcasts greetings from every Ethernet and loopback address. Discovery thread.
class Sender : public QObject
{
    Q_OBJECT
public:
    static constexpr int kBroadcastTimerInterval = 1000; // ms
    static constexpr qint64 kWriteDatagramFailure = -1;
    static constexpr int kMaxMessageSize = 512;
    static constexpr int kLateGreetingMs = 2000;

    Sender(const QUuid& uuid, uint16_t port, const QString& appId, const QString& appVersion,
        const DiscoveryOptions& options = {});

    void setMaintenancePort(uint16_t port) { m_maintenancePort = port; }
    qint64 sendBroadcast(const QString& kind);
    // Milliseconds the last greeting came after the one before; -1 before the second.
    qint64 lastGreetingGapMs() const { return m_lastGapMs; }

public slots:
    void start();
    void stop();
    qlonglong sendGreeting();
    qlonglong sendFarewell();
    // An extra greeting for a newly found unit, unless one went out within the gap.
    void onHostAdded();

private:
    uint16_t m_port;
    QTimer m_timer;
    QUuid m_uuid;
    QString m_appId;
    QString m_appVersion;
    uint16_t m_maintenancePort = 0;
    QElapsedTimer m_sinceGreeting;
    QElapsedTimer m_sinceExtraGreeting;
    qint64 m_lastGapMs = -1;
    DiscoveryOptions m_options;
};

// Listens on the discovery port and turns other units' datagrams into controller calls.
// Discovery thread.
class Receiver : public QObject
{
    Q_OBJECT
public:
    explicit Receiver(uint16_t listenPort, std::shared_ptr<const vyxNetwork::InterfaceTable> interfaces = {});

    uint16_t listenPort() const { return m_listenPort; }
    bool isBound() const;

signals:
    void newHost(QUuid uuid, QHostAddress address, QString name, uint16_t port, QString appId, QString appVersion);
    void removeHost(QUuid uuid);

public slots:
    void processPendingDatagrams();
    void onError(QAbstractSocket::SocketError error);

private:
    QUdpSocket* m_socket;
    uint16_t m_listenPort;
    std::shared_ptr<const vyxNetwork::InterfaceTable> m_interfaces;
};

class Discoverer;

// "Network Discovery Thread": runs the sender, receiver and host controller.
class DiscovererThread : public QThread
{
    Q_OBJECT
public:
    static constexpr uint16_t kDefaultListenPort = 51337;

    explicit DiscovererThread(Discoverer* discoverer);
    ~DiscovererThread() override;

    void setListenPort(uint16_t port) { m_listenPort = port; }
    uint16_t listenPort() const { return m_listenPort; }
    std::shared_ptr<HostController> hostController() const;
    // Blocks until the next completion of init or deinit.
    void waitForLife();
    // Starts the thread and returns once init has completed. Caller's thread.
    void startAndWait();

private:
    // Both run on the discovery thread: init on start, deinit after its event loop ended.
    void init();
    void deinit();

    friend class Discoverer;
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    bool m_initDone = false;
    uint64_t m_lifeEvents = 0;
    std::shared_ptr<HostController> m_hostController;
    std::unique_ptr<Receiver> m_receiver;
    std::unique_ptr<Sender> m_sender;
    Discoverer* m_discoverer;
    uint16_t m_listenPort = kDefaultListenPort;
};

class Discoverer : public AbstractDiscoverer
{
    Q_OBJECT
public:
    static constexpr const char* kUuidSettingsValue = "NetworkUuid";

    Discoverer(bool temporaryUuid, const QString& organizationName, const QString& applicationName,
        const QString& applicationVersion, const QString& productCode, DiscoveryOptions options = {});
    ~Discoverer() override;

    QString organizationName() const { return m_organizationName; }
    QString applicationName() const { return m_applicationName; }
    QString applicationVersion() const { return m_applicationVersion; }
    QString productCode() const { return m_productCode; }
    uint16_t maintenancePort() const { return m_maintenancePort; }
    const DiscoveryOptions& options() const { return m_options; }

    QList<QSharedPointer<Host>> getHosts() const override;
    void start(uint16_t maintenancePort) override;
    void stop() override;
    QUuid getUuid() const override { return m_uuid; }
    void setListenPort(uint16_t port) override;

private:
    QUuid obtainUuid() const;
    void storeUuid() const;

    bool m_temporaryUuid;
    QString m_organizationName;
    QString m_applicationName;
    QString m_applicationVersion;
    QString m_productCode;
    uint16_t m_maintenancePort = 0;
    QUuid m_uuid;
    DiscoveryOptions m_options;
    std::unique_ptr<DiscovererThread> m_thread;
};

vyx::refptr<Discoverer> create(bool temporaryUuid, const QString& organizationName, const QString& applicationName,
    const QString& applicationVersion, const QString& productCode, DiscoveryOptions options = {});

} // namespace vyxNetworkDiscoverer
