#include "Platform/PeriodPacer.h"

#include "Platform/RealtimeThread.h"
#include "Platform/Scheduling.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>
#include <sched.h>

namespace platform::audio {
namespace {

double nowMs(clockid_t clock)
{
    timespec t {};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

void addNs(timespec& t, long long ns)
{
    long long total = t.tv_nsec + ns;
    t.tv_sec += static_cast<time_t>(total / 1000000000LL);
    t.tv_nsec = static_cast<long>(total % 1000000000LL);
}

} // namespace

PeriodPacer::PeriodPacer(Config config)
    : m_config(config)
{ }

PeriodPacer::~PeriodPacer()
{
    stop();
}

void PeriodPacer::start(std::function<void()> work)
{
    stop();
    m_work = std::move(work);
    m_stop.store(false);
    m_thread = std::thread([this] { loop(); });
}

void PeriodPacer::join()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void PeriodPacer::stop()
{
    m_stop.store(true);
    join();
}

void PeriodPacer::record(Histogram& histogram, double ms)
{
    int bucket = static_cast<int>(ms * 100.0);
    if (bucket < 0) {
        bucket = 0;
    }
    if (bucket > kBuckets) {
        bucket = kBuckets;
    }
    histogram[static_cast<size_t>(bucket)].fetch_add(1, std::memory_order_relaxed);
}

double PeriodPacer::percentile(const Histogram& histogram, double fraction)
{
    uint64_t total = 0;
    for (const auto& bucket : histogram) {
        total += bucket.load();
    }
    if (total == 0) {
        return 0.0;
    }
    const uint64_t rank = static_cast<uint64_t>(fraction * double(total - 1));
    uint64_t seen = 0;
    for (int i = 0; i <= kBuckets; ++i) {
        seen += histogram[static_cast<size_t>(i)].load();
        if (seen > rank) {
            return (i + 1) / 100.0; // upper edge of the bucket
        }
    }
    return kBuckets / 100.0;
}

void PeriodPacer::loop()
{
    if (int rc = setThreadScheduling(pthread_self(), SCHED_FIFO, m_config.priority)) {
        reportSchedulingFailure(rc, "Failed to set thread priority");
    }
    if (m_config.cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(m_config.cpu, &set);
        if (int rc = setThreadAffinity(pthread_self(), set)) {
            reportSchedulingFailure(rc, "Failed setting CPU Affinity");
        }
    }
    realtime::ScopedMark realtime;
    const long long periodNs = static_cast<long long>(1e9 * double(m_config.frames) / double(m_config.rate));
    const double budgetMs = periodNs * 1e-6;
    timespec next {};
    clock_gettime(CLOCK_MONOTONIC, &next);
    while (!m_stop.load() && (m_config.periods == 0 || m_periods.load() < m_config.periods)) {
        addNs(next, periodNs);
        {
            realtime::ScopedAllow pacingSleep;
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) { }
        }
        const double woke = nowMs(CLOCK_MONOTONIC);
        const double late = woke - (double(next.tv_sec) * 1e3 + double(next.tv_nsec) * 1e-6);
        const double begin = nowMs(CLOCK_MONOTONIC_RAW);
        m_work();
        const double cost = nowMs(CLOCK_MONOTONIC_RAW) - begin;
        record(m_cost, cost);
        record(m_jitter, late);
        if (cost > m_costMax.load()) {
            m_costMax.store(cost);
        }
        if (late > m_jitterMax.load()) {
            m_jitterMax.store(late);
        }
        if (late + cost > budgetMs) {
            m_overruns.fetch_add(1);
        }
        m_periods.fetch_add(1);
    }
}

PacingStats PeriodPacer::stats() const
{
    PacingStats s;
    s.periods = m_periods.load();
    s.overruns = m_overruns.load();
    s.budgetMs = 1e3 * periodSeconds();
    s.costP50Ms = percentile(m_cost, 0.5);
    s.costP99Ms = percentile(m_cost, 0.99);
    s.costMaxMs = m_costMax.load();
    s.jitterP99Ms = percentile(m_jitter, 0.99);
    s.jitterMaxMs = m_jitterMax.load();
    return s;
}

} // namespace platform::audio
