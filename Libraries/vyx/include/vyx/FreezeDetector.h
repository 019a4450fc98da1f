#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

class QThread;
class QThreadPool;
class QTimer;

// Watches threads that must never stall and ends the process when one does, so that the unit
// restarts instead of hanging. Each watched thing pings a probe; the checker on "Freeze Checker
// Thread" looks at every probe once a second.
namespace vyxFreezeDetector {

class Probe;
class Controller;
using ProbePtr = std::shared_ptr<Probe>;
using FreezeCallback = std::function<void(std::list<std::shared_ptr<Probe>>)>;

// Logs the frozen probes and ends the application.
void defaultFreezeCallback(std::list<std::shared_ptr<Probe>> frozen);

// A counter the watched thread increments while it is healthy. Lives on the thread that made it.
class Probe : public QObject, public std::enable_shared_from_this<Probe>
{
    Q_OBJECT

public:
    explicit Probe(int32_t timeoutMs);

    // Any thread.
    void ping();
    // Checker thread. `now` is checker time in ms; false once the counter has not moved for
    // longer than the timeout.
    bool check(int64_t now);

    int32_t timeout() const { return m_timeout; }

private:
    int64_t m_lastChange = 0;
    std::atomic<int32_t> m_counter { 0 };
    // -1 so that the first check always counts as movement.
    std::atomic<int32_t> m_lastSeenCounter { -1 };
    int32_t m_timeout;
};

// Pinged by a timer of the creating thread's event loop: detects a stalled loop.
class TimerProbe : public Probe
{
    Q_OBJECT

public:
    explicit TimerProbe(int32_t timeoutMs);

public slots:
    void onTimer();

private:
    QTimer* m_timer;
};

// Feeds high-priority ping tasks into a thread pool: detects a pool whose threads all block.
class ThreadPoolProbe : public Probe
{
    Q_OBJECT

public:
    ThreadPoolProbe(QThreadPool* pool, int32_t timeoutMs);

public slots:
    void onTriggerPing();

private:
    QTimer* m_timer;
    QPointer<QThreadPool> m_pool;
};

// Lives on the checker thread; keeps the probes weakly.
class FreezeChecker : public QObject
{
    Q_OBJECT

public:
    explicit FreezeChecker(Controller* controller);

    Q_INVOKABLE void start();
    Q_INVOKABLE void addProbe(ProbePtr probe);
    // Does nothing: a probe leaves once its last owner drops it.
    Q_INVOKABLE void removeProbe(ProbePtr probe);

    int64_t checkerTime() const { return m_time; }
    size_t probeCount() const { return m_probes.size(); }

public slots:
    void onCheckInterval();

private:
    Controller* m_controller;
    std::vector<std::weak_ptr<Probe>> m_probes;
    QTimer* m_timer = nullptr;
    int64_t m_time = 0;
};

// One per process; see get().
class Controller : public QObject
{
    Q_OBJECT

public:
    // The process-wide controller, deleted when the application object is destroyed.
    static Controller* get();

    explicit Controller(QObject* parent = nullptr);
    ~Controller() override;

    // The caller keeps a probe alive while it is to be watched; a plain probe is pinged by
    // the caller.
    std::shared_ptr<Probe> createProbe(const QString& name, int32_t timeoutMs);
    std::shared_ptr<TimerProbe> createTimerProbe(const QString& name, int32_t timeoutMs);
    std::shared_ptr<ThreadPoolProbe> createThreadPoolProbe(const QString& name, QThreadPool* pool, int32_t timeoutMs);

    // Starts the checker thread; checks begin once it runs.
    void startDetection();

    // Any thread. With an empty callback the checker uses the default one: a freeze is never
    // ignored.
    void setFreezeCallback(FreezeCallback callback);
    FreezeCallback getFreezeCallback() const;

    FreezeChecker* checker() const { return m_checker; }
    QThread* checkerThread() const { return m_thread; }

private:
    void watch(const std::shared_ptr<Probe>& probe, const QString& name);

    QThread* m_thread;
    QPointer<FreezeChecker> m_checker;
    mutable std::mutex m_callbackMutex;
    FreezeCallback m_callback;
};

} // namespace vyxFreezeDetector

Q_DECLARE_METATYPE(vyxFreezeDetector::ProbePtr)
