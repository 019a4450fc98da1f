#pragma once

#include <string>
#include <vector>

// Fails a test when a thread marked real-time (platform::realtime) allocates, frees, takes a
// blocking lock, waits, sleeps or logs while the check is armed. Allocation is seen through the
// allocator (the sanitizer's hooks under ASan, wrapped malloc otherwise); locks and waits through
// interposed pthread, semaphore, sleep and futex calls; logging through the logging chain's own
// report. Arm it after warm-up: first calls may allocate by design (lazy tables, first buffers).
namespace testsupport {

class RealtimeCheck {
public:
    RealtimeCheck();  // arms; only one check may be armed at a time
    ~RealtimeCheck(); // disarms

    RealtimeCheck(const RealtimeCheck&) = delete;
    RealtimeCheck& operator=(const RealtimeCheck&) = delete;

    // Number of forbidden calls seen since arming (or since the last reset()).
    std::size_t count() const;
    // The kinds seen, e.g. "malloc", "free", "pthread_mutex_lock", "log", in order, up to a cap.
    std::vector<std::string> violations() const;
    void reset();

    // ADD_FAILURE with the list when anything was seen.
    void expectNone(const char* where = "") const;

    // True in builds where allocation can be observed (always on Linux).
    static bool observesAllocation();
};

} // namespace testsupport
