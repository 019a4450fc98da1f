#include "vyx/Thread.h"

#include "CoreLogging.h"

#include <Platform/Scheduling.h>

#include <QtGlobal>

#include <boost/chrono.hpp>
#include <boost/thread/thread.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>

namespace vyx {

refptr<Thread::ThreadInitializer> Thread::s_threadInitializer;

void Thread::ThreadInitializer::initializeThread(int32_t) { }

void Thread::ThreadInitializer::uninitializeThread(int32_t) { }

namespace {

constexpr int32_t kKeepPriority = -2;
constexpr int32_t kHighestBatchPriority = 8;
constexpr int kHighestFifoPriority = 49;
constexpr int32_t kCpuSetBits = 1024;

const char* priorityFailureText(int error)
{
    switch (error) {
    case ESRCH:
        return "No thread with the ID thread could be found.";
    case EINVAL:
        return "policy is not a recognized policy, or param does not make sense for the policy.";
    case EPERM:
        return "The caller does not have appropriate privileges to set the specified scheduling "
               "policy and parameters.";
    case EOPNOTSUPP:
        return "tempt was made to set the policy or scheduling parameters to an unsupported value";
    default:
        return "Failed to set thread priority";
    }
}

void sleepMilliseconds(int32_t milliseconds)
{
    timespec duration {};
    duration.tv_sec = milliseconds / 1000;
    duration.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&duration, &duration) != 0 && errno == EINTR) { }
}

// 1024 bits, as many CPUs as the kernel's default mask; a CPU beyond it leaves the set empty.
cpu_set_t cpuSetOf(std::initializer_list<int32_t> cpus)
{
    static_assert(sizeof(cpu_set_t) * 8 == kCpuSetBits, "cpu_set_t is expected to hold 1024 CPUs");
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int32_t cpu : cpus) {
        if (cpu >= 0 && cpu < kCpuSetBits) {
            CPU_SET(cpu, &set);
        }
    }
    return set;
}

void lockToCPU(pthread_t handle, int32_t cpu)
{
    const cpu_set_t set = cpuSetOf({ cpu });
    int rc = platform::setThreadAffinity(handle, set);
    if (rc != 0) {
        platform::reportSchedulingFailure(rc, "Failed setting CPU Affinity");
        return;
    }
    cpu_set_t readBack;
    CPU_ZERO(&readBack);
    rc = platform::getThreadAffinity(handle, readBack);
    if (rc != 0) {
        platform::reportSchedulingFailure(rc, "Failed retrieving CPU Affinity");
        return;
    }
    qCDebug(lcThread) << "CPU Affinity set to:" << cpu;
}

void lockProcessTo(std::initializer_list<int32_t> cpus, int32_t cpuCount, const char* successText)
{
    const cpu_set_t set = cpuSetOf(cpus);
    const int rc = platform::setProcessAffinity(set);
    if (rc != 0) {
        platform::reportSchedulingFailure(rc, "Failed to set process affinity!");
        return;
    }
    cpu_set_t readBack;
    CPU_ZERO(&readBack);
    platform::getProcessAffinity(readBack);
    bool right = CPU_ISSET(0, &readBack) && !CPU_ISSET(2, &readBack);
    right = right && (cpuCount == 2 ? CPU_ISSET(1, &readBack) : !CPU_ISSET(1, &readBack));
    if (!right) {
        qFatal("Wrong CPU affinities set affinity!");
    }
    qCDebug(lcThread, "%s", successText);
}

} // namespace

Thread::Thread(int32_t priority, int32_t threadType)
    : m_priority(priority)
    , m_threadType(threadType)
{ }

Thread::~Thread()
{
    stopThread();
    if (boost::thread* thread = m_thread.exchange(nullptr)) {
        thread->detach();
        delete thread;
    }
}

void Thread::startThread(int32_t priority)
{
    stopThread();
    m_runState.store(1);
    if (priority != kKeepPriority) {
        if (boost::thread* thread = m_thread.load()) {
            _setThreadPriority(*thread, priority);
        }
        m_priority.store(priority);
    }
    m_stop.store(false);
    auto* thread = new boost::thread([this] { _run(); });
    if (boost::thread* previous = m_thread.exchange(thread)) {
        previous->detach();
        delete previous;
    }
    m_runState.fetch_add(1);
}

void Thread::_run()
{
    while (m_runState.load() == 1) {
        sleepMilliseconds(1);
    }
    boost::thread* thread = m_thread.load();
    if (!thread) {
        qFatal("There was no thread pointer ?!");
    }
    m_appliedPriority = m_priority.load();
    _setThreadPriority(*thread, m_appliedPriority);
    if (refptr<ThreadInitializer> hook = s_threadInitializer) {
        hook->initializeThread(m_threadType);
    }
    try {
        run();
    } catch (const boost::thread_interrupted&) {
    } catch (...) {
        qCWarning(lcThread) << "general exception in _run()";
    }
    int32_t expected = 2;
    m_runState.compare_exchange_strong(expected, 3);
    if (refptr<ThreadInitializer> hook = s_threadInitializer) {
        hook->uninitializeThread(m_threadType);
    }
}

void Thread::stopThread()
{
    const int32_t state = m_runState.load();
    if (state == 0) {
        return;
    }
    boost::thread* thread = m_thread.load();
    if (state == 3 && (!thread || !thread->joinable())) {
        return;
    }
    while (m_runState.load() == 1) {
        sleepMilliseconds(1);
    }
    thread = m_thread.load();
    if (thread) {
        {
            boost::lock_guard<boost::mutex> lock(m_mutex);
            m_stop.store(true);
        }
        m_condition.notify_all();
        try {
            thread->join();
        } catch (const std::exception& e) {
            qCWarning(lcThread) << "caught exception stopping the thread" << typeid(e).name() << e.what();
            return;
        }
        if (boost::thread* joined = m_thread.exchange(nullptr)) {
            joined->detach();
            delete joined;
        }
    }
    m_runState.store(0);
}

bool Thread::isThreadRunning() const
{
    return m_thread.load() != nullptr;
}

bool Thread::isCurrentThread() const
{
    boost::thread* thread = m_thread.load();
    return thread && thread->get_id() == boost::this_thread::get_id();
}

void Thread::askThreadToStop()
{
    boost::lock_guard<boost::mutex> lock(m_mutex);
    m_stop.store(true);
}

bool Thread::threadShouldStop() const
{
    if (m_stop.load()) {
        return true;
    }
    boost::thread* thread = m_thread.load();
    return thread && thread->interruption_requested();
}

// A stop requested before the worker got to wait would otherwise be lost with its notify, and
// stopThread would then wait forever for the join; so a pending stop ends the wait at once.
void Thread::wait()
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    if (m_stop.load()) {
        return;
    }
    m_condition.wait(lock);
}

bool Thread::wait(int32_t milliseconds)
{
    boost::unique_lock<boost::mutex> lock(m_mutex);
    if (m_stop.load()) {
        return true;
    }
    const auto deadline = boost::chrono::steady_clock::now() + boost::chrono::milliseconds(milliseconds);
    return m_condition.wait_until(lock, deadline) == boost::cv_status::no_timeout;
}

void Thread::notify()
{
    m_condition.notify_one();
}

void Thread::setPriority(int32_t priority)
{
    if (boost::thread* thread = m_thread.load()) {
        _setThreadPriority(*thread, priority);
    }
    m_priority.store(priority);
}

void Thread::applyRequestedPriority()
{
    const int32_t requested = m_priority.load(std::memory_order_relaxed);
    if (requested != m_appliedPriority && isCurrentThread()) {
        m_appliedPriority = requested;
        setThreadPriority(pthread_self(), requested);
    }
}

void Thread::sleep(int32_t milliseconds)
{
    sleepMilliseconds(milliseconds);
}

void Thread::setThreadPriority(pthread_t handle, int32_t priority)
{
    int policy = SCHED_BATCH;
    int schedPriority = 0;
    if (priority > kHighestBatchPriority) {
        policy = SCHED_FIFO;
        const int max = std::min(sched_get_priority_max(SCHED_FIFO), kHighestFifoPriority);
        const int min = sched_get_priority_min(SCHED_FIFO);
        schedPriority = priority * max / 11 + 1;
        schedPriority = std::max(std::min(schedPriority, max), min);
    }
    const int rc = platform::setThreadScheduling(handle, policy, schedPriority);
    if (rc != 0) {
        platform::reportSchedulingFailure(rc, priorityFailureText(rc));
    }
}

bool _setThreadPriority(boost::thread& thread, int32_t priority)
{
    pthread_t handle = thread.native_handle();
    if (handle == 0) {
        handle = pthread_self();
    }
    Thread::setThreadPriority(handle, priority);
    return true;
}

void Thread::setGlobalThreadInitializer(refptr<ThreadInitializer> initializer)
{
    s_threadInitializer = std::move(initializer);
}

void Thread::lockCurrentThreadToCPU(int32_t cpu)
{
    lockToCPU(pthread_self(), cpu);
}

void Thread::lockThreadToCPU(pthread_t handle, int32_t cpu)
{
    lockToCPU(handle, cpu);
}

void Thread::lockProcessToFirstCPU()
{
    lockProcessTo({ 0 }, 1, "Successfully set process affinity to CPU 0.");
}

void Thread::lockProcessToFirstTwoCPUs()
{
    lockProcessTo({ 0, 1 }, 2, "Successfully set process affinity to CPU 0 and CPU 1.");
}

void Thread::setCurrentThreadRealtimeIO()
{
    const int rc = platform::setCurrentThreadRealtimeIO();
    if (rc != 0) {
        qWarning("failed to set ioprio class RT: %s", strerror(rc));
        return;
    }
    qCDebug(lcThread) << "I/O priority set to realtime";
}

void Thread::setCurrentThreadName(const char*) { }

} // namespace vyx
