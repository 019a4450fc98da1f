#pragma once

#include "StateMap/AdapterMessage.h"
#include "StateMap/AdapterObserver.h"
#include "StateMap/NetworkExchangeInterface.h"
#include "StateMap/StateNode.h"

#include <QLoggingCategory>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSharedPointer>
#include <QUuid>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

const QLoggingCategory& log_vyx_statemap_networkadapter();

// What every peer's host shares: the local paths a peer may set, the bound on mirrors a peer may
// create unasked, and the clock of the change reports.
struct AdapterSettings
{
    QSet<QString> setStateAllowList;
    int maxUnsolicitedMirrors = 256;
    std::shared_ptr<AdapterClock> clock = AdapterClock::steady();
};

// One peer unit, as the node "/RemoteState/<uuid>". It owns the request properties "Register" and
// "Unregister", the mirrors "RemoteProperties<path>" of the peer's properties, the connection to
// the peer's "StateMap" service and one AdapterObserver per local property the peer registered.
// Main thread, except where a method says otherwise: the network thread delivers service changes
// and the first reads, and observers report from whatever thread changes their property.
class AdapterHost : public QObject, public StateNode
{
    Q_OBJECT
public:
    static vyx::refptr<AdapterHost> create(StateNode* parent, const vyx::refptr<StateMap>& stateMap,
        const QSharedPointer<vyxNetworkExchange::HostInterface>& host, std::shared_ptr<const AdapterSettings> settings);

    AdapterHost(StateNode* parent, const vyx::refptr<StateMap>& stateMap,
        const QSharedPointer<vyxNetworkExchange::HostInterface>& host, std::shared_ptr<const AdapterSettings> settings);
    ~AdapterHost() override;

    void init();
    void deinit();
    // The peer was reported again under the same UUID: follow the new host object and keep every
    // mirror and every registration of both sides.
    void rebindHost(const QSharedPointer<vyxNetworkExchange::HostInterface>& host);
    // Any thread (the network thread in practice).
    void connectToHost(const QUuid& uuid);

    // Any thread.
    void sendRegister(const QString& remotePath);
    void sendUnregister(const QString& remotePath);
    void sendSetState(const QString& remotePath, const QString& value);
    void sendStateChanged(const vyx::refptr<Property>& property);

    void processRegister(const QString& path, int interval);
    void processUnregister(const QString& path);
    void processSetState(const QString& path, const QString& value);
    void processStateChanged(const QString& remotePath, const QString& value);

    vyx::refptr<Property> preparePropertyForRemotePath(const QString& remotePath);
    void unPreparePropertyForRemotePath(const QString& remotePath);
    bool hasRemotePropertyRegistered(const QString& remotePath);
    bool hasLocalPropertyRegistered(const QString& fullLocalPath);

    QString mirrorPath(const QString& remotePath) const;
    bool isInitialized() const { return m_initialized.load(); }
    bool isConnected();
    int observerCount();
    int unsolicitedMirrorCount();

    void translatorChanged(Property* property, const vyx::refptr<Translator>& translator) override;
    void stateChanged(Property* property) override;

public slots:
    void onReadyRead();
    void onServiceChanged(QUuid uuid);
    void onServiceBroadcast(QUuid uuid);
    void createInitialState(QString propertyPath);

private:
    struct Mirror
    {
        vyx::refptr<Property> property;
        // Created by a value the peer sent without being asked; bounded, and removed from the
        // map when the peer goes.
        bool unsolicited = false;
    };

    vyx::refptr<Property> prepareMirror(const QString& remotePath, bool unsolicited, bool* refused);
    void connectHostSignals();
    void send(const AdapterMessage::Message& message);
    void send(
        const AdapterMessage::Message& message, const QSharedPointer<vyxNetworkExchange::ServiceInterface>& service);
    void sendRegister(const QString& remotePath, const QSharedPointer<vyxNetworkExchange::ServiceInterface>& service);
    QSharedPointer<vyxNetworkExchange::ServiceInterface> currentService();
    QSharedPointer<vyxNetworkExchange::HostInterface> currentHost();
    void dispatch(const AdapterMessage::Message& message);
    static bool isUsablePeerPath(const QString& path);

    QSharedPointer<vyxNetworkExchange::HostInterface> m_host;
    QSharedPointer<vyxNetworkExchange::ServiceInterface> m_service;
    // Guards m_host and m_service, which the network thread replaces while others send.
    std::mutex m_linkMutex;
    std::atomic<bool> m_initialized { false };
    // The thread writing a peer's value into a mirror; its own notification must not echo back.
    std::atomic<std::thread::id> m_applyingRemoteChange {};
    vyx::refptr<Property> m_registerRequestProperty;
    vyx::refptr<Property> m_unregisterRequestProperty;
    // Recursive: adding the node as observer of a new mirror notifies it under this lock.
    std::recursive_mutex m_remotePropertiesMutex;
    std::map<QString, Mirror> m_remoteProperties;
    int m_unsolicitedCount = 0;
    bool m_unsolicitedLimitLogged = false;
    std::mutex m_observersMutex;
    std::map<QString, vyx::refptr<AdapterObserver>> m_observers;
    // Serialises reading, so the messages of one peer are handled in the order they came.
    std::recursive_mutex m_readMutex;
    std::mutex m_refusedMutex;
    QSet<QString> m_refusedSetStatePaths;
    std::shared_ptr<const AdapterSettings> m_settings;
};

// The node "/RemoteState": follows the peers that offer the service "StateMap" and keeps one
// AdapterHost per peer. Main thread.
class StateMapNetworkAdapter : public QObject, public StateNode
{
    Q_OBJECT
public:
    StateMapNetworkAdapter(const vyx::refptr<StateMap>& stateMap,
        const vyx::refptr<vyxNetworkExchange::NetworkInterface>& network, AdapterSettings settings = defaultSettings());
    ~StateMapNetworkAdapter() override;

    static QString serviceName() { return QStringLiteral("StateMap"); }
    // The system's allow-list, the default bound and the steady clock.
    static AdapterSettings defaultSettings();

    vyx::refptr<AdapterHost> host(const QUuid& uuid) const { return m_hosts.value(uuid); }
    int hostCount() const { return m_hosts.size(); }

public slots:
    void onHostAdded(QSharedPointer<vyxNetworkExchange::HostInterface> host);
    void onHostRemoved(QUuid uuid);

private:
    struct EnumeratorDeleter
    {
        void operator()(vyxNetworkExchange::HostEnumeratorInterface* enumerator) const;
    };

    vyx::refptr<vyxNetworkExchange::NetworkInterface> m_network;
    vyx::refptr<StateMap> m_stateMap;
    std::unique_ptr<vyxNetworkExchange::HostEnumeratorInterface, EnumeratorDeleter> m_hostEnumerator;
    QMap<QUuid, vyx::refptr<AdapterHost>> m_hosts;
    std::shared_ptr<const AdapterSettings> m_settings;
};
