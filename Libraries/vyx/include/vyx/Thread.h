#pragma once

#include "vyx/refcounted.h"

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <cstdint>
#include <pthread.h>

namespace boost {
class thread;
}

namespace vyx {

// Base of the worker threads run outside Qt's thread classes. Each has an abstract priority:
// 8 or below runs SCHED_BATCH, above 8 SCHED_FIFO at up to 49.
class Thread
{
public:
    // The process-wide hook called on every such thread as it starts and ends.
    class ThreadInitializer : public refcounted
    {
    public:
        virtual void initializeThread(int32_t threadType);
        virtual void uninitializeThread(int32_t threadType);
    };

    Thread(int32_t priority, int32_t threadType);
    // Stops and joins the thread. A subclass whose run() uses its own members stops the
    // thread in its own destructor, before those members go.
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts or restarts the thread; -2 keeps the stored priority.
    void startThread(int32_t priority = -2);
    // Asks the thread to stop, wakes it and joins it. From the thread itself it only logs.
    void stopThread();
    bool isThreadRunning() const;
    // True when called on this object's thread.
    bool isCurrentThread() const;
    // Sets the stop flag only; does not wake or join.
    void askThreadToStop();
    // True once a stop was asked for (or the boost thread was interrupted). Any thread.
    bool threadShouldStop() const;

    // Waits once on the thread's condition variable; a notify sent while nobody waits is lost.
    // Returns at once while a stop is requested.
    void wait();
    // The same with a deadline on the monotonic clock; true when woken (or asked to stop)
    // before it.
    bool wait(int32_t milliseconds);
    void notify();

    void setPriority(int32_t priority);
    int32_t priority() const { return m_priority.load(); }
    int32_t threadType() const { return m_threadType; }

    static void sleep(int32_t milliseconds);
    static void setThreadPriority(pthread_t handle, int32_t priority);
    static void setGlobalThreadInitializer(refptr<ThreadInitializer> initializer);

    static void lockCurrentThreadToCPU(int32_t cpu);
    static void lockThreadToCPU(pthread_t handle, int32_t cpu);
    static void lockProcessToFirstCPU();
    static void lockProcessToFirstTwoCPUs();
    static void setCurrentThreadRealtimeIO();
    // Does nothing: threads that want a visible name set their QThread's object name.
    static void setCurrentThreadName(const char* name);

    static refptr<ThreadInitializer> s_threadInitializer;

protected:
    // The thread's body; return when threadShouldStop() becomes true.
    virtual void run() = 0;

    // Stores a priority that the thread applies to itself at its next applyRequestedPriority().
    // Never touches the thread object, so any thread may call it at any moment, also while
    // stopThread is deleting that object.
    void requestPriority(int32_t priority) { m_priority.store(priority); }
    // On this object's thread: applies the stored priority when it differs from the one the
    // thread runs at.
    void applyRequestedPriority();

private:
    void _run();

    std::atomic<bool> m_stop { false };
    std::atomic<int32_t> m_priority;
    int32_t m_threadType;
    boost::mutex m_mutex;
    // 0 not started or stopped, 1 starting, 2 running, 3 run() has returned.
    std::atomic<int32_t> m_runState { 0 };
    boost::condition_variable m_condition;
    std::atomic<boost::thread*> m_thread { nullptr };
    // The priority the thread last applied to itself; its own thread only.
    int32_t m_appliedPriority = 0;
};

// The priority mapping applied to a boost thread (the calling thread when it has no handle).
bool _setThreadPriority(boost::thread& thread, int32_t priority);

} // namespace vyx
