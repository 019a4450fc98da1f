#include "Network/Discoverer.h"

#include "Network/DiscoveryMessage.h"
#include "NetworkLogging.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QSettings>
#include <QUdpSocket>

namespace vyxNetworkDiscoverer {

namespace {

std::shared_ptr<const vyxNetwork::InterfaceTable> tableOrSystem(std::shared_ptr<const vyxNetwork::InterfaceTable> t)
{
    return t ? t : vyxNetwork::systemInterfaceTable();
}

// The lighting product's embedded back end announces itself from the unit's own addresses.
constexpr const char* kEmbeddedPeerName = "LumivoxEmbedded";

} // namespace

// ---------------------------------------------------------------------------------------------

Sender::Sender(
    const QUuid& uuid, uint16_t port, const QString& appId, const QString& appVersion, const DiscoveryOptions& options)
    : m_port(port)
    , m_uuid(uuid)
    , m_appId(appId)
    , m_appVersion(appVersion)
    , m_options(options)
{
    m_options.interfaces = tableOrSystem(m_options.interfaces);
    connect(&m_timer, &QTimer::timeout, this, &Sender::sendGreeting);
    m_timer.setInterval(m_options.broadcastIntervalMs);
    m_timer.start();
}

qint64 Sender::sendBroadcast(const QString& kind)
{
    message::Message message;
    message.uuid = m_uuid;
    message.name = QHostInfo::localHostName();
    message.kind = kind;
    message.appId = m_appId;
    message.appVersion = m_appVersion;
    message.port = m_maintenancePort;
    const QByteArray bytes = message::encodeMessage(message);
    if (bytes.size() > kMaxMessageSize) {
        return 0;
    }

    qint64 total = 0;
    const auto entries = m_options.interfaces->wiredEntries();
    for (const vyxNetwork::InterfaceEntry& entry : entries) {
        if (!m_options.interfaces->mayBind(entry.ip)) {
            qCDebug(log_vyx_discoverer) << "Sender may not bind" << entry.ip;
            continue;
        }
        QUdpSocket socket;
        if (!socket.bind(entry.ip, 0)) {
            qCDebug(log_vyx_discoverer) << "Sender was unable to bind any port" << socket.error()
                                        << socket.errorString() << entry.ip;
            continue;
        }
        const QNetworkInterface interface = QNetworkInterface::interfaceFromIndex(entry.interfaceIndex);
        if (interface.isValid()) {
            socket.setMulticastInterface(interface);
        }
        const qint64 sent = socket.writeDatagram(bytes, m_options.destination, m_port);
        if (sent != kWriteDatagramFailure) {
            total += sent;
        }
        socket.waitForBytesWritten(30000);
    }
    return total;
}

void Sender::start()
{
    m_sinceGreeting.start();
    m_timer.start(m_options.broadcastIntervalMs);
    sendGreeting();
}

void Sender::stop()
{
    sendFarewell();
    m_timer.stop();
}

qlonglong Sender::sendGreeting()
{
    const qint64 sent = sendBroadcast(QString::fromLatin1(message::kDiscovererHowdy));
    if (m_sinceGreeting.isValid()) {
        const qint64 gap = m_sinceGreeting.restart();
        m_lastGapMs = gap;
        if (gap > kLateGreetingMs) {
            qCWarning(log_vyx_discoverer) << "Late Greeting:" << gap;
        }
    } else {
        m_sinceGreeting.start();
    }
    return sent;
}

qlonglong Sender::sendFarewell()
{
    return sendBroadcast(QString::fromLatin1(message::kDiscovererExit));
}

void Sender::onHostAdded()
{
    if (m_sinceExtraGreeting.isValid() && m_sinceExtraGreeting.elapsed() < m_options.extraGreetingGapMs) {
        return;
    }
    m_sinceExtraGreeting.start();
    sendGreeting();
}

// ---------------------------------------------------------------------------------------------

Receiver::Receiver(uint16_t listenPort, std::shared_ptr<const vyxNetwork::InterfaceTable> interfaces)
    : m_socket(new QUdpSocket(this))
    , m_listenPort(listenPort)
    , m_interfaces(tableOrSystem(std::move(interfaces)))
{
    registerMetaTypes();
    if (!m_socket->bind(QHostAddress::Any, listenPort, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        qCWarning(log_vyx_discoverer) << "Receiver failed to bind port:" << listenPort;
    }
    if (!connect(m_socket, &QUdpSocket::readyRead, this, &Receiver::processPendingDatagrams)) {
        qCWarning(log_vyx_discoverer) << "Receiver failed to establish connection with UDP Socket";
    }
    connect(m_socket, &QUdpSocket::errorOccurred, this, &Receiver::onError);
}

bool Receiver::isBound() const
{
    return m_socket->state() == QAbstractSocket::BoundState;
}

void Receiver::processPendingDatagrams()
{
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        const QHostAddress sender = datagram.senderAddress();
        const message::Message message = message::decodeMessage(datagram.data());
        if (m_interfaces->isOwnAddress(sender) && message.name != QLatin1String(kEmbeddedPeerName)) {
            continue;
        }
        if (message.kind == QLatin1String(message::kDiscovererHowdy)) {
            emit newHost(message.uuid, sender, message.name, message.port, message.appId, message.appVersion);
        } else if (message.kind == QLatin1String(message::kDiscovererExit)) {
            emit removeHost(message.uuid);
        }
    }
}

void Receiver::onError(QAbstractSocket::SocketError error)
{
    qCWarning(log_vyx_discoverer) << "Receiver UDP Socket error:" << error << m_socket->errorString();
}

// ---------------------------------------------------------------------------------------------

DiscovererThread::DiscovererThread(Discoverer* discoverer)
    : m_discoverer(discoverer)
{
    setObjectName(QStringLiteral("Network Discovery Thread"));
    // Direct: both signals are emitted on the discovery thread itself, so init and deinit run
    // there and everything they create lives there.
    connect(this, &QThread::started, this, &DiscovererThread::init, Qt::DirectConnection);
    connect(this, &QThread::finished, this, &DiscovererThread::deinit, Qt::DirectConnection);
}

DiscovererThread::~DiscovererThread()
{
    if (isRunning()) {
        quit();
        wait();
    }
    m_sender.reset();
    m_receiver.reset();
    m_hostController.reset();
}

std::shared_ptr<HostController> DiscovererThread::hostController() const
{
    std::lock_guard lock(m_mutex);
    return m_hostController;
}

void DiscovererThread::waitForLife()
{
    std::unique_lock lock(m_mutex);
    const uint64_t seen = m_lifeEvents;
    m_condition.wait(lock, [&] { return m_lifeEvents != seen; });
}

void DiscovererThread::startAndWait()
{
    {
        std::lock_guard lock(m_mutex);
        m_initDone = false;
    }
    start();
    std::unique_lock lock(m_mutex);
    m_condition.wait(lock, [&] { return m_initDone; });
}

void DiscovererThread::init()
{
    std::lock_guard lock(m_mutex);
    const DiscoveryOptions& options = m_discoverer->options();
    const QUuid uuid = m_discoverer->getUuid();
    m_hostController = std::make_shared<HostController>(uuid, options.limits, options.lifespanMs);
    m_receiver = std::make_unique<Receiver>(m_listenPort, options.interfaces);
    m_sender = std::make_unique<Sender>(
        uuid, m_receiver->listenPort(), m_discoverer->productCode(), m_discoverer->applicationVersion(), options);
    m_sender->setMaintenancePort(m_discoverer->maintenancePort());

    HostController* controller = m_hostController.get();
    connect(controller, &HostController::hostAdded, m_sender.get(), &Sender::onHostAdded);
    connect(m_receiver.get(), &Receiver::newHost, controller, &HostController::addHost);
    connect(m_receiver.get(), &Receiver::removeHost, controller, &HostController::removeHost);
    connect(controller, &HostController::hostAdded, m_discoverer, &AbstractDiscoverer::hostAdded, Qt::QueuedConnection);
    connect(controller, &HostController::hostRemovedUuid, m_discoverer, &AbstractDiscoverer::hostRemovedUuid,
        Qt::QueuedConnection);

    m_sender->start();
    m_initDone = true;
    ++m_lifeEvents;
    m_condition.notify_all();
}

void DiscovererThread::deinit()
{
    std::shared_ptr<HostController> controller;
    {
        std::lock_guard lock(m_mutex);
        controller.swap(m_hostController);
    }
    // Outside the lock: the removals it signals may reach code that calls getHosts.
    controller.reset();
    std::lock_guard lock(m_mutex);
    m_receiver.reset();
    m_sender.reset();
    ++m_lifeEvents;
    m_condition.notify_all();
}

// ---------------------------------------------------------------------------------------------

Discoverer::Discoverer(bool temporaryUuid, const QString& organizationName, const QString& applicationName,
    const QString& applicationVersion, const QString& productCode, DiscoveryOptions options)
    : m_temporaryUuid(temporaryUuid)
    , m_organizationName(organizationName)
    , m_applicationName(applicationName)
    , m_applicationVersion(applicationVersion)
    , m_productCode(productCode)
    , m_options(std::move(options))
{
    registerMetaTypes();
    m_options.interfaces = tableOrSystem(m_options.interfaces);
    m_uuid = obtainUuid();
    // Kept at once, not only at a clean exit: a unit switched off without shutting down keeps its
    // identity, and its peers do not meet a new unit on every start.
    storeUuid();
    m_thread = std::make_unique<DiscovererThread>(this);
    if (log_vyx_discoverer().isDebugEnabled()) {
        connect(m_thread.get(), &QThread::started, [] { qCDebug(log_vyx_discoverer) << "SendReceiveThread::started"; });
        connect(
            m_thread.get(), &QThread::finished, [] { qCDebug(log_vyx_discoverer) << "SendReceiveThread::finished"; });
    }
}

Discoverer::~Discoverer()
{
    stop();
    storeUuid();
    m_thread.reset();
}

QList<QSharedPointer<Host>> Discoverer::getHosts() const
{
    const std::shared_ptr<HostController> controller = m_thread->hostController();
    return controller ? controller->getHosts() : QList<QSharedPointer<Host>>();
}

void Discoverer::start(uint16_t maintenancePort)
{
    if (m_thread->isRunning()) {
        qFatal("Discoverer started twice!");
    }
    m_maintenancePort = maintenancePort;
    m_thread->startAndWait();
}

void Discoverer::stop()
{
    if (m_thread && m_thread->isRunning()) {
        m_thread->quit();
        m_thread->wait();
    }
}

void Discoverer::setListenPort(uint16_t port)
{
    m_thread->setListenPort(port);
}

QUuid Discoverer::obtainUuid() const
{
    if (m_temporaryUuid) {
        return QUuid::createUuid();
    }
    QSettings settings(m_organizationName, m_applicationName);
    const QVariant value = settings.value(QLatin1String(kUuidSettingsValue), QUuid::createUuid());
    if (value.canConvert<QUuid>()) {
        const QUuid uuid = value.value<QUuid>();
        if (!uuid.isNull()) {
            return uuid;
        }
    }
    return QUuid::createUuid();
}

void Discoverer::storeUuid() const
{
    if (m_temporaryUuid) {
        return;
    }
    QSettings settings(m_organizationName, m_applicationName);
    settings.setValue(QLatin1String(kUuidSettingsValue), QVariant::fromValue(m_uuid));
}

vyx::refptr<Discoverer> create(bool temporaryUuid, const QString& organizationName, const QString& applicationName,
    const QString& applicationVersion, const QString& productCode, DiscoveryOptions options)
{
    return vyx::make<Discoverer>(
        temporaryUuid, organizationName, applicationName, applicationVersion, productCode, std::move(options));
}

} // namespace vyxNetworkDiscoverer
