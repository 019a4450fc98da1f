#pragma once

#include <pthread.h>
#include <sched.h>

// Real-time scheduling, CPU pinning and I/O priority. Each call returns 0 or the errno value of
// the failed system call; what a failure means is decided by failureIsFatal.
namespace platform {

int setThreadScheduling(pthread_t thread, int policy, int priority);
int setThreadAffinity(pthread_t thread, const cpu_set_t& set);
int getThreadAffinity(pthread_t thread, cpu_set_t& set);
int setProcessAffinity(const cpu_set_t& set);
int getProcessAffinity(cpu_set_t& set);
// ioprio_set(IOPRIO_WHO_PROCESS, 0, class RT level 0) for the calling thread.
int setCurrentThreadRealtimeIO();

// On the unit every failure is fatal. A desktop refuses real-time rights to a normal user
// (EPERM): that is logged and the program goes on; any other error stays fatal.
bool failureIsFatal(int error);

// Ends the program through Qt's fatal message `fatalText` when failureIsFatal(error); otherwise
// logs `fatalText` as a warning on "vyx.platform" once per distinct text and returns.
void reportSchedulingFailure(int error, const char* fatalText);

} // namespace platform
