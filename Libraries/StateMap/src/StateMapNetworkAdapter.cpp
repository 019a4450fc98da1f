#include "StateMap/StateMapNetworkAdapter.h"

#include "StateMap/RedirectProperty.h"
#include "StateMap/RemoteSetStateAllowList.h"
#include "StateMap/StateTypes.h"
#include "StateMap/StringTranslator.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>

#include <vector>

Q_LOGGING_CATEGORY(log_vyx_statemap_networkadapter, "vyx.statemap.networkadapter", QtWarningMsg)

using namespace AdapterMessage;
using vyxNetworkExchange::HostInterface;
using vyxNetworkExchange::ServiceInterface;

namespace {

const QString kRemoteProperties = QStringLiteral("/RemoteProperties");
// Refused paths are logged once each; a peer naming ever new paths must not grow this forever.
constexpr int kMaxLoggedRefusals = 256;

std::string toStd(const QString& text)
{
    return text.toUtf8().toStdString();
}

QString fromStd(const std::string& text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

bool isMainThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

// ---- AdapterHost ---------------------------------------------------------------------------------

vyx::refptr<AdapterHost> AdapterHost::create(StateNode* parent, const vyx::refptr<StateMap>& stateMap,
    const QSharedPointer<HostInterface>& host, std::shared_ptr<const AdapterSettings> settings)
{
    vyx::refptr<AdapterHost> created = vyx::make<AdapterHost>(parent, stateMap, host, std::move(settings));
    created->init();
    return created;
}

AdapterHost::AdapterHost(StateNode* parent, const vyx::refptr<StateMap>& stateMap,
    const QSharedPointer<HostInterface>& host, std::shared_ptr<const AdapterSettings> settings)
    : QObject(nullptr)
    , StateNode(parent, host ? toStd(host->uuid().toString()) : std::string(), stateMap, true)
    , m_host(host)
    , m_settings(settings ? std::move(settings) : std::make_shared<const AdapterSettings>())
{ }

AdapterHost::~AdapterHost() = default;

void AdapterHost::connectHostSignals()
{
    if (QSharedPointer<HostInterface> host = currentHost()) {
        connect(
            host.data(), &HostInterface::servicesChanged, this, &AdapterHost::onServiceChanged, Qt::DirectConnection);
        connect(host.data(), &HostInterface::serviceBroadcast, this, &AdapterHost::onServiceBroadcast,
            Qt::DirectConnection);
    }
}

void AdapterHost::init()
{
    connectHostSignals();
    m_registerRequestProperty
        = registerProperty("Register", StringTranslator::createInitialState(), StateNode::Observe);
    m_unregisterRequestProperty
        = registerProperty("Unregister", StringTranslator::createInitialState(), StateNode::Observe);
    m_initialized.store(true);
}

void AdapterHost::deinit()
{
    m_initialized.store(false);
    if (m_registerRequestProperty) {
        m_registerRequestProperty->removeObserver(this);
    }
    if (m_unregisterRequestProperty) {
        m_unregisterRequestProperty->removeObserver(this);
    }
    QSharedPointer<ServiceInterface> service;
    QSharedPointer<HostInterface> host;
    {
        std::lock_guard<std::mutex> lock(m_linkMutex);
        service.swap(m_service);
        host.swap(m_host);
    }
    if (service) {
        QObject::disconnect(service.data(), nullptr, this, nullptr);
    }
    if (host) {
        QObject::disconnect(host.data(), nullptr, this, nullptr);
    }
    std::map<QString, vyx::refptr<AdapterObserver>> observers;
    {
        std::lock_guard<std::mutex> guard(m_observersMutex);
        observers.swap(m_observers);
    }
    for (auto& entry : observers) {
        entry.second->disconnect();
    }
    std::map<QString, Mirror> mirrors;
    {
        std::lock_guard<std::recursive_mutex> guard(m_remotePropertiesMutex);
        mirrors.swap(m_remoteProperties);
        m_unsolicitedCount = 0;
    }
    for (auto& entry : mirrors) {
        entry.second.property->removeObserver(this);
        // Mirrors the peer made without being asked go with it; requested ones keep their last
        // value for whoever reads them.
        if (entry.second.unsolicited && stateMap()) {
            stateMap()->removeProperty(toStd(entry.first));
        }
    }
    m_registerRequestProperty.reset();
    m_unregisterRequestProperty.reset();
}

void AdapterHost::rebindHost(const QSharedPointer<HostInterface>& host)
{
    QSharedPointer<HostInterface> previous;
    {
        std::lock_guard<std::mutex> lock(m_linkMutex);
        previous = m_host;
        m_host = host;
    }
    if (previous && previous != host) {
        QObject::disconnect(previous.data(), nullptr, this, nullptr);
    }
    if (previous != host) {
        connectHostSignals();
    }
}

QSharedPointer<ServiceInterface> AdapterHost::currentService()
{
    std::lock_guard<std::mutex> lock(m_linkMutex);
    return m_service;
}

QSharedPointer<HostInterface> AdapterHost::currentHost()
{
    std::lock_guard<std::mutex> lock(m_linkMutex);
    return m_host;
}

bool AdapterHost::isConnected()
{
    return !currentService().isNull();
}

void AdapterHost::onServiceChanged(QUuid uuid)
{
    connectToHost(uuid);
}

void AdapterHost::onServiceBroadcast(QUuid uuid)
{
    connectToHost(uuid);
}

void AdapterHost::connectToHost(const QUuid& uuid)
{
    QSharedPointer<HostInterface> host = currentHost();
    if (!host || uuid != host->uuid()) {
        return;
    }
    QSharedPointer<ServiceInterface> service = host->getService(StateMapNetworkAdapter::serviceName());
    QSharedPointer<ServiceInterface> previous;
    // A new connection: the peer knows nothing of what was asked before it existed (or of it),
    // so every mirror requested here is registered again. Taken together with the exchange of
    // the service, so that a request made meanwhile goes out exactly once, here or by itself.
    std::vector<QString> requested;
    {
        std::lock_guard<std::recursive_mutex> guard(m_remotePropertiesMutex);
        {
            std::lock_guard<std::mutex> lock(m_linkMutex);
            previous = m_service;
            m_service = service;
        }
        if (service && previous != service) {
            for (const auto& entry : m_remoteProperties) {
                if (!entry.second.unsolicited) {
                    requested.push_back(entry.first.mid(mirrorPath(QString()).size()));
                }
            }
        }
    }
    const bool changed = previous != service;
    if (previous && changed) {
        QObject::disconnect(previous.data(), &ServiceInterface::readyRead, this, &AdapterHost::onReadyRead);
    }
    if (!service) {
        return;
    }
    if (changed) {
        connect(service.data(), &ServiceInterface::readyRead, this, &AdapterHost::onReadyRead, Qt::AutoConnection);
        for (const QString& remotePath : requested) {
            sendRegister(remotePath, service);
        }
    }
    // Packets received before the connection was made.
    onReadyRead();
}

void AdapterHost::onReadyRead()
{
    QSharedPointer<ServiceInterface> service = currentService();
    if (!service) {
        return;
    }
    std::lock_guard<std::recursive_mutex> reading(m_readMutex);
    while (service->packetsAvailable()) {
        QByteArray packet = service->readPacket();
        if (packet.size() > ServiceInterface::kMaxPacketSize) {
            qCWarning(log_vyx_statemap_networkadapter)
                << "Dropped a packet of" << packet.size() << "bytes from a peer: longer than a packet may be";
            continue;
        }
        QBuffer buffer(&packet);
        buffer.open(QIODevice::ReadOnly);
        while (!buffer.atEnd()) {
            const qint64 offset = buffer.pos();
            QDataStream stream(&buffer);
            stream.setVersion(kStreamVersion);
            Message message;
            stream >> message;
            if (message.type == eInvalid) {
                // Data that does not parse cannot be trusted to resynchronise: the rest of the
                // packet goes.
                qCWarning(log_vyx_statemap_networkadapter)
                    << "Dropped a malformed packet from a peer at byte" << offset << "of" << packet.size();
                break;
            }
            qCDebug(log_vyx_statemap_networkadapter).noquote() << "Received:" << describe(message);
            dispatch(message);
        }
    }
}

bool AdapterHost::isUsablePeerPath(const QString& path)
{
    return path.startsWith(QLatin1Char('/'));
}

void AdapterHost::dispatch(const Message& message)
{
    if (message.type != eInvalid && message.type != eStateChanged && message.type != eSetState
        && message.type != eRegister && message.type != eUnregister) {
        return;
    }
    if (!isUsablePeerPath(message.path)) {
        qCWarning(log_vyx_statemap_networkadapter) << "Ignored a message from a peer: the path is not absolute";
        return;
    }
    switch (message.type) {
    case eStateChanged:
        processStateChanged(message.path, message.value);
        break;
    case eSetState:
        processSetState(message.path, message.value);
        break;
    case eRegister:
        processRegister(message.path, message.interval);
        break;
    case eUnregister:
        processUnregister(message.path);
        break;
    default:
        break;
    }
}

// ---- Local requests ------------------------------------------------------------------------------

void AdapterHost::translatorChanged(Property*, const vyx::refptr<Translator>&) { }

void AdapterHost::stateChanged(Property* property)
{
    if (!property) {
        return;
    }
    if (property == m_registerRequestProperty.get()) {
        vyx::refptr<StringTranslator> text = property->translatorAs<StringTranslator>();
        const QString remotePath = text ? text->string() : QString();
        if (remotePath.isEmpty()) {
            return;
        }
        // The connection is read together with the new mirror (see connectToHost).
        QSharedPointer<ServiceInterface> service;
        {
            std::lock_guard<std::recursive_mutex> guard(m_remotePropertiesMutex);
            auto it = m_remoteProperties.find(mirrorPath(remotePath));
            if (it != m_remoteProperties.end()) {
                if (!it->second.unsolicited) {
                    return;
                }
                // The peer sends it already, but nothing here asked: ask now, so the mirror
                // survives the bound on unasked mirrors and a reconnection.
                it->second.unsolicited = false;
                --m_unsolicitedCount;
            } else {
                preparePropertyForRemotePath(remotePath);
            }
            service = currentService();
        }
        sendRegister(remotePath, service);
        return;
    }
    if (property == m_unregisterRequestProperty.get()) {
        vyx::refptr<StringTranslator> text = property->translatorAs<StringTranslator>();
        const QString remotePath = text ? text->string() : QString();
        if (!remotePath.isEmpty()) {
            sendUnregister(remotePath);
            unPreparePropertyForRemotePath(remotePath);
        }
        return;
    }
    const QString path = fromStd(property->path());
    if (path.contains(QStringLiteral("RemoteProperties"))) {
        vyx::refptr<StringTranslator> text = property->translatorAs<StringTranslator>();
        if (!text || m_applyingRemoteChange.load() == std::this_thread::get_id()) {
            return;
        }
        {
            std::lock_guard<std::recursive_mutex> guard(m_remotePropertiesMutex);
            if (m_remoteProperties.find(path) == m_remoteProperties.end()) {
                return;
            }
        }
        const int at = path.indexOf(kRemoteProperties);
        sendSetState(path.mid(at + kRemoteProperties.size()), text->string());
        return;
    }
    if (m_initialized.load()) {
        sendStateChanged(vyx::refptr<Property>(property));
    }
}

// ---- Mirrors -------------------------------------------------------------------------------------

QString AdapterHost::mirrorPath(const QString& remotePath) const
{
    return fromStd(path()) + kRemoteProperties + remotePath;
}

vyx::refptr<Property> AdapterHost::preparePropertyForRemotePath(const QString& remotePath)
{
    return prepareMirror(remotePath, false, nullptr);
}

vyx::refptr<Property> AdapterHost::prepareMirror(const QString& remotePath, bool unsolicited, bool* refused)
{
    const QString mirror = mirrorPath(remotePath);
    if (unsolicited) {
        std::lock_guard<std::recursive_mutex> guard(m_remotePropertiesMutex);
        if (m_remoteProperties.find(mirror) == m_remoteProperties.end()
            && m_unsolicitedCount >= m_settings->maxUnsolicitedMirrors) {
            if (!m_unsolicitedLimitLogged) {
                m_unsolicitedLimitLogged = true;
                qCWarning(log_vyx_statemap_networkadapter)
                    << "A peer sent values of more than" << m_settings->maxUnsolicitedMirrors
                    << "properties nothing here asked for; further ones are dropped";
            }
            if (refused) {
                *refused = true;
            }
            return vyx::refptr<Property>();
        }
    }
    if (!stateMap()) {
        return vyx::refptr<Property>();
    }
    vyx::refptr<Property> property = stateMap()->getProperty(toStd(mirror));
    if (property->stateType() != StateTypes::String) {
        if (isMainThread()) {
            property->replace(StringTranslator::createInitialState(), true);
        } else {
            // Translators are made on the map's idle thread only.
            QMetaObject::invokeMethod(this, "createInitialState", Qt::QueuedConnection, Q_ARG(QString, mirror));
        }
    }
    std::lock_guard<std::recursive_mutex> guard(m_remotePropertiesMutex);
    if (m_remoteProperties.find(mirror) == m_remoteProperties.end()) {
        // May notify this node at once, under the lock; the mirror is not in the map yet, so
        // nothing is sent for it.
        property->addObserver(this);
        m_remoteProperties[mirror] = Mirror { property, unsolicited };
        if (unsolicited) {
            ++m_unsolicitedCount;
        }
    }
    return property;
}

void AdapterHost::unPreparePropertyForRemotePath(const QString& remotePath)
{
    const QString mirror = mirrorPath(remotePath);
    vyx::refptr<Property> property;
    {
        std::lock_guard<std::recursive_mutex> guard(m_remotePropertiesMutex);
        auto it = m_remoteProperties.find(mirror);
        if (it == m_remoteProperties.end()) {
            return;
        }
        property = it->second.property;
        if (it->second.unsolicited) {
            --m_unsolicitedCount;
        }
        property->removeObserver(this);
        m_remoteProperties.erase(it);
    }
    property->replace(State(), true);
}

void AdapterHost::createInitialState(QString propertyPath)
{
    if (!stateMap()) {
        return;
    }
    vyx::refptr<Property> property = stateMap()->getProperty(toStd(propertyPath));
    if (property->stateType() != StateTypes::String) {
        property->replace(StringTranslator::createInitialState(), true);
    }
}

bool AdapterHost::hasRemotePropertyRegistered(const QString& remotePath)
{
    return hasLocalPropertyRegistered(mirrorPath(remotePath));
}

bool AdapterHost::hasLocalPropertyRegistered(const QString& fullLocalPath)
{
    std::lock_guard<std::recursive_mutex> guard(m_remotePropertiesMutex);
    return m_remoteProperties.find(fullLocalPath) != m_remoteProperties.end();
}

int AdapterHost::unsolicitedMirrorCount()
{
    std::lock_guard<std::recursive_mutex> guard(m_remotePropertiesMutex);
    return m_unsolicitedCount;
}

int AdapterHost::observerCount()
{
    std::lock_guard<std::mutex> guard(m_observersMutex);
    return static_cast<int>(m_observers.size());
}

// ---- Sending -------------------------------------------------------------------------------------

void AdapterHost::send(const Message& message)
{
    send(message, currentService());
}

void AdapterHost::send(const Message& message, const QSharedPointer<ServiceInterface>& service)
{
    if (!service) {
        return;
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    encodeMessage(&buffer, message);
    if (buffer.data().size() > ServiceInterface::kMaxPacketSize) {
        qCWarning(log_vyx_statemap_networkadapter).noquote()
            << "Not sent:" << typeName(message.type) << message.path << "does not fit into one packet";
        return;
    }
    service->write(buffer.data(), false);
}

void AdapterHost::sendRegister(const QString& remotePath)
{
    sendRegister(remotePath, currentService());
}

void AdapterHost::sendRegister(const QString& remotePath, const QSharedPointer<ServiceInterface>& service)
{
    qCInfo(log_vyx_statemap_networkadapter).noquote() << "sendRegister:" << remotePath;
    Message message;
    message.type = eRegister;
    message.path = remotePath;
    message.interval = -1;
    send(message, service);
}

void AdapterHost::sendUnregister(const QString& remotePath)
{
    if (!hasRemotePropertyRegistered(remotePath)) {
        return;
    }
    qCInfo(log_vyx_statemap_networkadapter).noquote() << "sendUnRegister:" << remotePath;
    Message message;
    message.type = eUnregister;
    message.path = remotePath;
    send(message);
}

void AdapterHost::sendSetState(const QString& remotePath, const QString& value)
{
    qCDebug(log_vyx_statemap_networkadapter).noquote() << "sendSetState:" << remotePath << value;
    Message message;
    message.type = eSetState;
    message.path = remotePath;
    message.value = value;
    send(message);
}

void AdapterHost::sendStateChanged(const vyx::refptr<Property>& property)
{
    if (!property || !currentService()) {
        return;
    }
    vyx::refptr<Translator> translator = property->translator();
    if (!translator) {
        return;
    }
    QJsonObject json;
    translator->toJson(json, property->state());
    json.insert(QStringLiteral("type"), property->stateType());
    // A redirect reports under its own path, the one the peer registered.
    auto* redirect = dynamic_cast<RedirectProperty*>(property.get());
    const std::string& ownPath = redirect ? redirect->realPath() : property->path();
    Message message;
    message.type = eStateChanged;
    message.path = fromStd(ownPath);
    message.value = QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Compact));
    qCDebug(log_vyx_statemap_networkadapter).noquote() << "sendStateChanged:" << message.path << message.value;
    send(message);
}

// ---- The peer's requests -------------------------------------------------------------------------

void AdapterHost::processRegister(const QString& path, int interval)
{
    vyx::refptr<StateMap> map = stateMap();
    const std::string localPath = toStd(path);
    if (!map || !map->propertyExists(localPath)) {
        return;
    }
    vyx::refptr<AdapterObserver> previous;
    std::lock_guard<std::mutex> guard(m_observersMutex);
    vyx::refptr<Property> property = map->getProperty(localPath);
    vyx::refptr<AdapterObserver> observer
        = vyx::make<AdapterObserver>(vyx::refptr<AdapterHost>(this), property, interval, m_settings->clock);
    vyx::refptr<AdapterObserver>& slot = m_observers[path];
    previous = slot;
    slot = observer;
    if (previous) {
        previous->disconnect();
    }
}

void AdapterHost::processUnregister(const QString& path)
{
    vyx::refptr<StateMap> map = stateMap();
    if (!map || !map->propertyExists(toStd(path))) {
        return;
    }
    vyx::refptr<AdapterObserver> removed;
    std::lock_guard<std::mutex> guard(m_observersMutex);
    auto it = m_observers.find(path);
    if (it != m_observers.end()) {
        removed = it->second;
        removed->disconnect();
        m_observers.erase(it);
    }
}

void AdapterHost::processSetState(const QString& path, const QString& value)
{
    if (!m_settings->setStateAllowList.contains(path)) {
        std::lock_guard<std::mutex> guard(m_refusedMutex);
        if (!m_refusedSetStatePaths.contains(path) && m_refusedSetStatePaths.size() < kMaxLoggedRefusals) {
            m_refusedSetStatePaths.insert(path);
            qCWarning(log_vyx_statemap_networkadapter).noquote()
                << "Refused a peer's request to set" << path << "(not open to other units)";
        }
        return;
    }
    vyx::refptr<StateMap> map = stateMap();
    const std::string localPath = toStd(path);
    if (!map || !map->propertyExists(localPath)) {
        return;
    }
    const QJsonObject object = QJsonDocument::fromJson(value.toUtf8()).object();
    if (object.isEmpty()) {
        return;
    }
    const QJsonValue typeValue = object.value(QStringLiteral("type"));
    const int type = typeValue.isDouble() ? typeValue.toInt(-1) : -1;
    vyx::refptr<Property> property = map->getProperty(localPath);
    vyx::refptr<Translator> translator = property->translator();
    if (type < 0 || !translator) {
        return;
    }
    if (type == property->stateType()) {
        translator->fromJson(object);
    }
}

void AdapterHost::processStateChanged(const QString& remotePath, const QString& value)
{
    bool refused = false;
    vyx::refptr<Property> mirror = prepareMirror(remotePath, true, &refused);
    if (!mirror) {
        return;
    }
    vyx::refptr<StringTranslator> text = mirror->translatorAs<StringTranslator>();
    if (!text) {
        // Its String value is still queued to the main thread; the next change fills it.
        return;
    }
    const std::thread::id self = std::this_thread::get_id();
    m_applyingRemoteChange.store(self);
    text->setString(value);
    m_applyingRemoteChange.store(std::thread::id());
}

// ---- StateMapNetworkAdapter ----------------------------------------------------------------------

void StateMapNetworkAdapter::EnumeratorDeleter::operator()(
    vyxNetworkExchange::HostEnumeratorInterface* enumerator) const
{
    if (!enumerator) {
        return;
    }
    QThread* home = enumerator->thread();
    if (home && home != QThread::currentThread() && home->isRunning()) {
        enumerator->deleteLater();
    } else {
        delete enumerator;
    }
}

AdapterSettings StateMapNetworkAdapter::defaultSettings()
{
    AdapterSettings settings;
    settings.setStateAllowList = RemoteSetStateAllowList::paths();
    return settings;
}

StateMapNetworkAdapter::StateMapNetworkAdapter(const vyx::refptr<StateMap>& stateMap,
    const vyx::refptr<vyxNetworkExchange::NetworkInterface>& network, AdapterSettings settings)
    : QObject(nullptr)
    , StateNode(nullptr, "RemoteState", stateMap, false)
    , m_network(network)
    , m_stateMap(stateMap)
    , m_settings(std::make_shared<const AdapterSettings>(std::move(settings)))
{
    qRegisterMetaType<QSharedPointer<vyxNetworkExchange::HostInterface>>();
    qRegisterMetaType<QSharedPointer<vyxNetworkExchange::ServiceInterface>>();
    if (m_network) {
        m_hostEnumerator.reset(m_network->createHostEnumerator(QStringList { serviceName() }, true, false).release());
    }
    qCInfo(log_vyx_statemap_networkadapter) << "StateMap Network Adapter starting up...";
    if (m_hostEnumerator) {
        connect(m_hostEnumerator.get(), &vyxNetworkExchange::HostEnumeratorInterface::hostAdded, this,
            &StateMapNetworkAdapter::onHostAdded, Qt::QueuedConnection);
        connect(m_hostEnumerator.get(), &vyxNetworkExchange::HostEnumeratorInterface::hostRemoved, this,
            &StateMapNetworkAdapter::onHostRemoved, Qt::QueuedConnection);
        m_hostEnumerator->start();
    }
}

StateMapNetworkAdapter::~StateMapNetworkAdapter()
{
    // The enumerator is deleted later on its own thread; nothing of it may reach this object.
    if (m_hostEnumerator) {
        QObject::disconnect(m_hostEnumerator.get(), nullptr, this, nullptr);
    }
    m_hostEnumerator.reset();
    // Hosts are told to let go of their peer, so no network-thread call reaches one that is
    // being destroyed.
    for (const vyx::refptr<AdapterHost>& host : m_hosts) {
        removeChild(host.get());
        host->deinit();
    }
    m_hosts.clear();
    m_stateMap.reset();
    m_network.reset();
}

void StateMapNetworkAdapter::onHostAdded(QSharedPointer<vyxNetworkExchange::HostInterface> host)
{
    if (!host) {
        return;
    }
    const QUuid uuid = host->uuid();
    auto existing = m_hosts.find(uuid);
    if (existing != m_hosts.end()) {
        // The same peer reported again: keep its node, mirrors and registrations.
        existing.value()->rebindHost(host);
    } else {
        m_hosts.insert(uuid, AdapterHost::create(this, stateMap(), host, m_settings));
    }
    if (m_hostEnumerator) {
        QMetaObject::invokeMethod(m_hostEnumerator.get(), "broadcastServices", Qt::QueuedConnection);
    }
}

void StateMapNetworkAdapter::onHostRemoved(QUuid uuid)
{
    qCDebug(log_vyx_statemap_networkadapter) << "Host removed";
    auto it = m_hosts.find(uuid);
    if (it == m_hosts.end()) {
        return;
    }
    vyx::refptr<AdapterHost> host = it.value();
    removeChild(host.get());
    host->deinit();
    m_hosts.erase(it);
}
