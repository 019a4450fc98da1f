#include "Platform/Scheduling.h"
#include "Platform/UnitPaths.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include <cerrno>
#include <sys/syscall.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPlatform, "vyx.platform", QtInfoMsg)

namespace platform {

int setThreadScheduling(pthread_t thread, int policy, int priority)
{
    sched_param param {};
    param.sched_priority = priority;
    return pthread_setschedparam(thread, policy, &param);
}

int setThreadAffinity(pthread_t thread, const cpu_set_t& set)
{
    return pthread_setaffinity_np(thread, sizeof(cpu_set_t), &set);
}

int getThreadAffinity(pthread_t thread, cpu_set_t& set)
{
    return pthread_getaffinity_np(thread, sizeof(cpu_set_t), &set);
}

int setProcessAffinity(const cpu_set_t& set)
{
    return sched_setaffinity(0, sizeof(cpu_set_t), &set) == 0 ? 0 : errno;
}

int getProcessAffinity(cpu_set_t& set)
{
    return sched_getaffinity(0, sizeof(cpu_set_t), &set) == 0 ? 0 : errno;
}

int setCurrentThreadRealtimeIO()
{
    constexpr int kWhoProcess = 1;
    constexpr int kClassRealtime = 1;
    constexpr int kClassShift = 13;
    const long rc = syscall(SYS_ioprio_set, kWhoProcess, 0, kClassRealtime << kClassShift);
    return rc == 0 ? 0 : errno;
}

bool failureIsFatal(int error)
{
    return isUnit() || error != EPERM;
}

void reportSchedulingFailure(int error, const char* fatalText)
{
    if (failureIsFatal(error)) {
        qFatal("%s", fatalText);
    }
    static QMutex mutex;
    static QSet<QByteArray> reported;
    QMutexLocker lock(&mutex);
    if (!reported.contains(fatalText)) {
        reported.insert(fatalText);
        qCWarning(lcPlatform, "%s (not permitted on this host; going on without it)", fatalText);
    }
}

} // namespace platform
