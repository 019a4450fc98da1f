#include "vyx/FreezeDetector.h"

#include "CoreLogging.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtGlobal>

namespace vyxFreezeDetector {

namespace {

constexpr int kIntervalMs = 1000;
// Ahead of the pool's ordinary tasks (priority 0).
constexpr int kProbeTaskPriority = 1000;

Controller* s_controller = nullptr;

void deleteController()
{
    delete s_controller;
    s_controller = nullptr;
}

void registerProbePtr()
{
    qRegisterMetaType<ProbePtr>("ProbePtr");
}

// The last owner of a probe may let go on any thread (a pool task, the checker); the probe and
// its timer are deleted on the thread they live on.
template<class T> std::shared_ptr<T> own(T* probe)
{
    return std::shared_ptr<T>(probe, [](T* p) {
        QThread* home = p->thread();
        if (home == QThread::currentThread() || !home || !home->isRunning()) {
            delete p;
        } else {
            p->deleteLater();
        }
    });
}

// Holds the probe weakly: the pool may run it after the probe is gone.
class ProbeTask : public QRunnable
{
public:
    explicit ProbeTask(std::weak_ptr<Probe> probe)
        : m_probe(std::move(probe))
    { }
    void run() override
    {
        if (std::shared_ptr<Probe> probe = m_probe.lock()) {
            probe->ping();
        }
    }

private:
    std::weak_ptr<Probe> m_probe;
};

} // namespace

void defaultFreezeCallback(std::list<std::shared_ptr<Probe>> frozen)
{
    qCritical() << frozen.size() << "probes have frozen:";
    for (const std::shared_ptr<Probe>& probe : frozen) {
        qCritical() << "*" << probe->objectName();
    }
    qFatal("Terminating application");
}

Probe::Probe(int32_t timeoutMs)
    : m_timeout(timeoutMs)
{ }

void Probe::ping()
{
    m_counter.fetch_add(1);
}

bool Probe::check(int64_t now)
{
    const int32_t counter = m_counter.load();
    const int32_t lastSeen = m_lastSeenCounter.load();
    if (counter != lastSeen) {
        m_lastSeenCounter.store(counter);
        m_lastChange = now;
        return true;
    }
    return now - m_lastChange <= m_timeout;
}

TimerProbe::TimerProbe(int32_t timeoutMs)
    : Probe(timeoutMs)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(kIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &TimerProbe::onTimer);
    m_timer->start();
}

void TimerProbe::onTimer()
{
    ping();
}

ThreadPoolProbe::ThreadPoolProbe(QThreadPool* pool, int32_t timeoutMs)
    : Probe(timeoutMs)
    , m_timer(new QTimer(this))
    , m_pool(pool)
{
    m_timer->setInterval(kIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &ThreadPoolProbe::onTriggerPing);
    m_timer->start();
}

void ThreadPoolProbe::onTriggerPing()
{
    if (!m_pool) {
        return;
    }
    const int tasks = m_pool->maxThreadCount();
    for (int i = 0; i < tasks; ++i) {
        m_pool->start(new ProbeTask(weak_from_this()), kProbeTaskPriority);
    }
}

FreezeChecker::FreezeChecker(Controller* controller)
    : m_controller(controller)
{ }

void FreezeChecker::start()
{
    m_timer = new QTimer(this);
    m_timer->setInterval(kIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &FreezeChecker::onCheckInterval);
    m_timer->start();
}

void FreezeChecker::addProbe(ProbePtr probe)
{
    m_probes.emplace_back(probe);
}

void FreezeChecker::removeProbe(ProbePtr) { }

void FreezeChecker::onCheckInterval()
{
    // Time counts in ticks of our own timer, so a checker that is itself delayed does not
    // declare probes frozen.
    m_time += m_timer ? m_timer->interval() : kIntervalMs;
    std::list<std::shared_ptr<Probe>> frozen;
    for (auto it = m_probes.begin(); it != m_probes.end();) {
        std::shared_ptr<Probe> probe = it->lock();
        if (!probe) {
            it = m_probes.erase(it);
            continue;
        }
        if (!probe->check(m_time)) {
            frozen.push_back(std::move(probe));
        }
        ++it;
    }
    if (frozen.empty()) {
        return;
    }
    FreezeCallback callback = m_controller->getFreezeCallback();
    if (!callback) {
        // A freeze must never pass unnoticed.
        callback = defaultFreezeCallback;
    }
    callback(std::move(frozen));
}

Controller* Controller::get()
{
    if (!s_controller) {
        registerProbePtr();
        s_controller = new Controller();
        qAddPostRoutine(deleteController);
    }
    return s_controller;
}

Controller::Controller(QObject* parent)
    : QObject(parent)
    , m_thread(new QThread())
    , m_callback(defaultFreezeCallback)
{
    registerProbePtr();
    m_thread->setObjectName(QStringLiteral("Freeze Checker Thread"));
    auto* checker = new FreezeChecker(this);
    checker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, checker, &QObject::deleteLater);
    m_checker = checker;
}

Controller::~Controller()
{
    m_thread->quit();
    m_thread->wait();
    // A checker whose thread never ran was never deleted by it.
    delete m_checker.data();
    delete m_thread;
}

void Controller::watch(const std::shared_ptr<Probe>& probe, const QString& name)
{
    probe->setObjectName(name + QStringLiteral("_probe"));
    QMetaObject::invokeMethod(m_checker, "addProbe", Qt::QueuedConnection, Q_ARG(ProbePtr, probe));
}

std::shared_ptr<Probe> Controller::createProbe(const QString& name, int32_t timeoutMs)
{
    qCInfo(lcFreeze).noquote() << "Creating probe:" << name << QStringLiteral("(%1)").arg(timeoutMs);
    std::shared_ptr<Probe> probe = own(new Probe(timeoutMs));
    watch(probe, name);
    return probe;
}

std::shared_ptr<TimerProbe> Controller::createTimerProbe(const QString& name, int32_t timeoutMs)
{
    qCInfo(lcFreeze).noquote() << "Creating timer probe:" << name << QStringLiteral("(%1)").arg(timeoutMs);
    std::shared_ptr<TimerProbe> probe = own(new TimerProbe(timeoutMs));
    watch(probe, name);
    return probe;
}

std::shared_ptr<ThreadPoolProbe> Controller::createThreadPoolProbe(
    const QString& name, QThreadPool* pool, int32_t timeoutMs)
{
    qCInfo(lcFreeze).noquote() << "Creating threadpool probe:" << name << QStringLiteral("(%1)").arg(timeoutMs);
    std::shared_ptr<ThreadPoolProbe> probe = own(new ThreadPoolProbe(pool, timeoutMs));
    watch(probe, name);
    return probe;
}

void Controller::startDetection()
{
    m_thread->start(QThread::InheritPriority);
    QMetaObject::invokeMethod(m_checker, "start", Qt::QueuedConnection);
}

void Controller::setFreezeCallback(FreezeCallback callback)
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    m_callback = std::move(callback);
}

FreezeCallback Controller::getFreezeCallback() const
{
    std::lock_guard<std::mutex> lock(m_callbackMutex);
    return m_callback;
}

} // namespace vyxFreezeDetector

#include "vyx/moc_FreezeDetector.cpp"
