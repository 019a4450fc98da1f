#pragma once

#include "Network/LimitLog.h"

#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <mutex>

class QThread;
class QTimer;

namespace vyxNetworkDiscoverer {

// Bounds that keep a stranger flooding greetings from growing the unit's memory.
struct HostLimits
{
    int maxHosts = 64;
    int maxAddressesPerHost = 8;
};

// One address of a discovered unit; it lapses unless a greeting renews it in time.
class HostAddressHelper : public QObject
{
    Q_OBJECT
public:
    static constexpr int kLifespanTimerInterval = 5000; // ms

    // `created` defaults to now; the unit's simulated disconnects count from it.
    explicit HostAddressHelper(const QHostAddress& address, int lifespanMs = kLifespanTimerInterval,
        std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now());
    ~HostAddressHelper() override;

    QHostAddress getHostAddress() const { return m_address; }
    int64_t getPing() const { return m_ping; }
    void setPing(int64_t ping);
    // Restarts the lifespan, unless the application simulates disconnects and the entry is
    // older than a minute. Discovery thread.
    void renewLifespan();
    // Ends the lifespan without lapsing: the entry's unit has left the table. Its own thread.
    void stopLifespan();
    bool isLifespanRunning() const;

signals:
    void removeAddressHelper(QHostAddress address);
    void pingChanged();

public slots:
    void onTimeout();

private:
    std::chrono::steady_clock::time_point m_created;
    QHostAddress m_address;
    QTimer* m_lifespanTimer = nullptr;
    int64_t m_ping = -1;
    int m_lifespanMs;
};

// One discovered unit. Lives on the discovery thread; its getters and setPing may be called
// from any thread.
class Host : public QObject
{
    Q_OBJECT
public:
    Host(const QUuid& uuid, const QList<QHostAddress>& addresses, const QString& name, uint16_t port,
        const QString& appId, const QString& appVersion);
    Host(QThread* thread, const QUuid& uuid, const QList<QHostAddress>& addresses, const QString& name, uint16_t port,
        const QString& appId, const QString& appVersion);
    ~Host() override;

    QUuid getUuid() const { return m_uuid; }
    QString getUuidString() const { return m_uuid.toString(); }
    QString getName() const;
    void setName(const QString& name);
    uint16_t getPort() const { return m_port; }
    void setPort(uint16_t port);
    QString getAppId() const { return m_appId; }
    QString getAppVersion() const { return m_appVersion; }
    bool isPlayer() const;
    bool isConsole() const;
    bool isMixer() const;
    bool isAvailable() const { return m_available; }
    void setAvailable(bool available) { m_available = available; }

    // Discovery thread. An address beyond the host's limit is ignored.
    void addAddress(const QHostAddress& address);
    void addAddresses(const QList<QHostAddress>& addresses);
    QList<QHostAddress> getAddresses() const;
    QStringList getAddressStrings() const;
    bool hasAddress(const QHostAddress& address) const;

    // The smallest known ping of any address, -1 when none is known.
    int64_t getPing() const;
    int64_t getPing(const QHostAddress& address) const;
    void setPing(const QHostAddress& address, int64_t ping);

    // Settings the controller gives every host it makes; before the first address is added.
    void setLifespan(int lifespanMs) { m_lifespanMs = lifespanMs; }
    void setMaxAddresses(int maxAddresses) { m_maxAddresses = maxAddresses; }

    // The deleter of every shared pointer to a host: cuts its connections, empties its entries
    // and destroys it on its own thread, whichever thread drops the last reference.
    static void safeDelete(Host* host);
    // The controller dropped this unit: its addresses no longer lapse, so no timer outlives
    // the discovery thread. Discovery thread.
    void stopLifespans();

signals:
    void addressesChanged(QUuid uuid);
    void nameChanged(QUuid uuid);
    void portChanged();
    void pingChanged();
    void beacon();
    void removed(QUuid hostUuid);

public slots:
    void onAddressRemoved(const QHostAddress& address);

private:
    QUuid m_uuid;
    QString m_name;
    QList<HostAddressHelper*> m_entries;
    uint16_t m_port = 0;
    QString m_appVersion;
    QString m_appId;
    mutable std::mutex m_mutex;
    bool m_available = true;
    bool m_deleting = false;
    int m_lifespanMs = HostAddressHelper::kLifespanTimerInterval;
    int m_maxAddresses = HostLimits().maxAddressesPerHost;
    vyxNetwork::LimitLog m_limitLog;
};

// The table of discovered units. Lives on the discovery thread; getHosts from any thread.
class HostController : public QObject
{
    Q_OBJECT
public:
    explicit HostController(
        const QUuid& ownUuid, HostLimits limits = {}, int lifespanMs = HostAddressHelper::kLifespanTimerInterval);
    ~HostController() override;

    QUuid getUuid() const { return m_uuid; }
    QList<QSharedPointer<Host>> getHosts() const;

signals:
    void hostAdded(QSharedPointer<vyxNetworkDiscoverer::Host> host);
    void hostRemoved(QSharedPointer<vyxNetworkDiscoverer::Host> host);
    void hostRemovedUuid(QUuid uuid);

public slots:
    bool addHost(const QUuid& uuid, const QHostAddress& address, const QString& name, uint16_t port,
        const QString& appId, const QString& appVersion = QString());
    bool removeHost(const QUuid& uuid);

private:
    QUuid m_uuid;
    QMap<QUuid, QSharedPointer<Host>> m_hosts;
    mutable QMutex m_mutex;
    HostLimits m_limits;
    int m_lifespanMs;
    vyxNetwork::LimitLog m_limitLog;
};

QList<QSharedPointer<Host>>::iterator getHost(QList<QSharedPointer<Host>>& list, const QSharedPointer<Host>& host);
QList<QSharedPointer<Host>>::iterator getHost(QList<QSharedPointer<Host>>& list, const QUuid& uuid);
int getIndex(QList<QSharedPointer<Host>>& list, const QUuid& uuid);

// Registers QSharedPointer<Host> for queued signals and QML. Once per process; repeat calls are
// harmless.
void registerMetaTypes();

} // namespace vyxNetworkDiscoverer

Q_DECLARE_METATYPE(QSharedPointer<vyxNetworkDiscoverer::Host>)
Q_DECLARE_METATYPE(QHostAddress)
