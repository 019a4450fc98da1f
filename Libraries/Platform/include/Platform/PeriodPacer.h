#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace platform::audio {

// What the pacing loop measured: the cost of each period's work against its budget, how late
// each wake-up came, and the periods whose work overran the budget.
struct PacingStats
{
    uint64_t periods = 0;
    uint64_t overruns = 0;
    double budgetMs = 0.0;
    double costP50Ms = 0.0;
    double costP99Ms = 0.0;
    double costMaxMs = 0.0;
    double jitterP99Ms = 0.0;
    double jitterMaxMs = 0.0;
};

// Stands in for a sound card's clock: a SCHED_FIFO thread woken at absolute deadlines
// (clock_nanosleep with TIMER_ABSTIME on CLOCK_MONOTONIC), one period of `frames` at `rate`
// apart, that runs the given work each period. The thread marks itself as a real-time thread;
// its own sleep is its one allowed wait. Measurements go into fixed histograms (no allocation).
class PeriodPacer
{
public:
    struct Config
    {
        unsigned rate = 44100;
        unsigned frames = 256;
        int priority = 49; // SCHED_FIFO; refused rights are reported through the platform policy
        int cpu = -1; // pin to this core when >= 0
        uint64_t periods = 0; // stop by itself after this many; 0 runs until stop()
    };

    explicit PeriodPacer(Config config);
    ~PeriodPacer();
    PeriodPacer(const PeriodPacer&) = delete;
    PeriodPacer& operator=(const PeriodPacer&) = delete;

    // Starts the thread; `work` runs once per period on it.
    void start(std::function<void()> work);
    // Waits for a thread started with a period count to finish, or stops it now.
    void join();
    void stop();
    PacingStats stats() const;
    double periodSeconds() const { return double(m_config.frames) / double(m_config.rate); }

private:
    static constexpr int kBuckets = 4000; // 10 µs each: up to 40 ms
    using Histogram = std::array<std::atomic<uint32_t>, kBuckets + 1>;

    void loop();
    static void record(Histogram& histogram, double ms);
    static double percentile(const Histogram& histogram, double fraction);

    Config m_config;
    std::function<void()> m_work;
    std::thread m_thread;
    std::atomic<bool> m_stop { false };
    Histogram m_cost {};
    Histogram m_jitter {};
    std::atomic<uint64_t> m_periods { 0 };
    std::atomic<uint64_t> m_overruns { 0 };
    std::atomic<double> m_costMax { 0.0 };
    std::atomic<double> m_jitterMax { 0.0 };
};

} // namespace platform::audio
