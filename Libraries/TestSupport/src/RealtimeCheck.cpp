#include "TestSupport/RealtimeCheck.h"

#include "Platform/RealtimeThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>
#include <sstream>
#include <stdarg.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VANTOR_RT_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VANTOR_RT_ASAN 1
#endif
// ThreadSanitizer owns malloc as well and is not ready when the first allocation comes: it
// offers the same hooks, and an interposer of ours would run before its runtime starts.
#if defined(__SANITIZE_THREAD__)
#define VANTOR_RT_ASAN 1
#endif

#ifdef VANTOR_RT_ASAN
// Declared here: GCC ships the runtime but not this header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace testsupport {
namespace {

// Fixed storage: the recorder runs on the offending thread and may itself neither allocate nor
// lock. Kinds are static texts.
constexpr std::size_t kMaxRecorded = 64;
std::atomic<bool> g_armed{false};
std::atomic<std::size_t> g_count{0};
std::atomic<const char*> g_kinds[kMaxRecorded];

// Keeps the recorder from recursing into itself (dladdr, gtest, ...).
thread_local int t_inRecorder = 0;

void record(const char* what)
{
    if (!g_armed.load(std::memory_order_acquire) || t_inRecorder) {
        return;
    }
    if (!platform::realtime::isCurrentThreadRestricted()) {
        return;
    }
    ++t_inRecorder;
    const std::size_t index = g_count.fetch_add(1, std::memory_order_acq_rel);
    if (index < kMaxRecorded) {
        g_kinds[index].store(what, std::memory_order_release);
    }
    --t_inRecorder;
}

void violationHandler(const char* what) { record(what); }

#ifdef VANTOR_RT_ASAN
void mallocHook(const volatile void*, size_t) { record("malloc"); }
void freeHook(const volatile void* ptr)
{
    if (ptr) {
        record("free");
    }
}
struct HookInstaller {
    HookInstaller() { __sanitizer_install_malloc_and_free_hooks(&mallocHook, &freeHook); }
} g_hookInstaller;
#endif

template <typename Fn> Fn next(const char* name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

} // namespace

RealtimeCheck::RealtimeCheck()
{
    bool expected = false;
    if (!g_armed.compare_exchange_strong(expected, true)) {
        ADD_FAILURE() << "a real-time check is already armed";
        return;
    }
    reset();
    platform::realtime::setViolationHandler(&violationHandler);
}

RealtimeCheck::~RealtimeCheck()
{
    platform::realtime::setViolationHandler(nullptr);
    g_armed.store(false, std::memory_order_release);
}

std::size_t RealtimeCheck::count() const { return g_count.load(std::memory_order_acquire); }

std::vector<std::string> RealtimeCheck::violations() const
{
    std::vector<std::string> result;
    const std::size_t n = std::min(count(), kMaxRecorded);
    for (std::size_t i = 0; i < n; ++i) {
        const char* kind = g_kinds[i].load(std::memory_order_acquire);
        result.emplace_back(kind ? kind : "?");
    }
    return result;
}

void RealtimeCheck::reset()
{
    for (auto& kind : g_kinds) {
        kind.store(nullptr, std::memory_order_relaxed);
    }
    g_count.store(0, std::memory_order_release);
}

void RealtimeCheck::expectNone(const char* where) const
{
    if (count() == 0) {
        return;
    }
    std::ostringstream text;
    text << count() << " forbidden call(s) on a real-time thread " << where << ":";
    for (const std::string& kind : violations()) {
        text << ' ' << kind;
    }
    ADD_FAILURE() << text.str();
}

bool RealtimeCheck::observesAllocation() { return true; }

} // namespace testsupport

// Interposers. The executable's definitions take precedence over libc's for every caller in the
// process (Qt and libstdc++ included); each forwards to the next definition.
using testsupport::record;

extern "C" {

#ifndef VANTOR_RT_ASAN
extern void* __libc_malloc(size_t);
extern void __libc_free(void*);
extern void* __libc_calloc(size_t, size_t);
extern void* __libc_realloc(void*, size_t);
extern void* __libc_memalign(size_t, size_t);

void* malloc(size_t size)
{
    record("malloc");
    return __libc_malloc(size);
}
void free(void* ptr)
{
    if (ptr) {
        record("free");
    }
    __libc_free(ptr);
}
void* calloc(size_t n, size_t size)
{
    record("calloc");
    return __libc_calloc(n, size);
}
void* realloc(void* ptr, size_t size)
{
    record("realloc");
    return __libc_realloc(ptr, size);
}
int posix_memalign(void** out, size_t alignment, size_t size)
{
    record("posix_memalign");
    void* p = __libc_memalign(alignment, size);
    if (!p) {
        return 12; // ENOMEM
    }
    *out = p;
    return 0;
}
void* aligned_alloc(size_t alignment, size_t size)
{
    record("aligned_alloc");
    return __libc_memalign(alignment, size);
}
#endif

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    static const auto real = testsupport::next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    record("pthread_mutex_lock");
    return real(mutex);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* lock)
{
    static const auto real = testsupport::next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
    record("pthread_rwlock_rdlock");
    return real(lock);
}

int pthread_rwlock_wrlock(pthread_rwlock_t* lock)
{
    static const auto real = testsupport::next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
    record("pthread_rwlock_wrlock");
    return real(lock);
}

int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex)
{
    static const auto real =
        reinterpret_cast<int (*)(pthread_cond_t*, pthread_mutex_t*)>(dlvsym(RTLD_NEXT, "pthread_cond_wait", "GLIBC_2.3.2"));
    record("pthread_cond_wait");
    return real(cond, mutex);
}

int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex, const struct timespec* deadline)
{
    static const auto real = reinterpret_cast<int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*)>(
        dlvsym(RTLD_NEXT, "pthread_cond_timedwait", "GLIBC_2.3.2"));
    record("pthread_cond_timedwait");
    return real(cond, mutex, deadline);
}

int sem_wait(sem_t* sem)
{
    static const auto real = testsupport::next<int (*)(sem_t*)>("sem_wait");
    record("sem_wait");
    return real(sem);
}

int sem_timedwait(sem_t* sem, const struct timespec* deadline)
{
    static const auto real = testsupport::next<int (*)(sem_t*, const struct timespec*)>("sem_timedwait");
    record("sem_timedwait");
    return real(sem, deadline);
}

int nanosleep(const struct timespec* duration, struct timespec* remaining)
{
    static const auto real = testsupport::next<int (*)(const struct timespec*, struct timespec*)>("nanosleep");
    record("nanosleep");
    return real(duration, remaining);
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* request, struct timespec* remaining)
{
    static const auto real =
        testsupport::next<int (*)(clockid_t, int, const struct timespec*, struct timespec*)>("clock_nanosleep");
    record("clock_nanosleep");
    return real(clock, flags, request, remaining);
}

int usleep(useconds_t usec)
{
    static const auto real = testsupport::next<int (*)(useconds_t)>("usleep");
    record("usleep");
    return real(usec);
}

// Qt's mutexes and wait conditions and std::atomic waits block through the futex system call.
long syscall(long number, ...)
{
    static const auto real = testsupport::next<long (*)(long, ...)>("syscall");
    va_list args;
    va_start(args, number);
    long a[6];
    for (long& value : a) {
        value = va_arg(args, long);
    }
    va_end(args);
    if (number == SYS_futex) {
        // FUTEX_WAIT family blocks; FUTEX_WAKE does not.
        const int op = static_cast<int>(a[1]) & 0x7f;
        if (op == 0 /*WAIT*/ || op == 9 /*WAIT_BITSET*/ || op == 6 /*LOCK_PI*/) {
            record("futex_wait");
        }
    }
    return real(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

} // extern "C"
