#pragma once

// Real-time threads (the audio callback's thread and the mixer's channel threads) must never
// allocate, free, lock, wait or log: one page fault or priority inversion there is an audible
// drop-out. Those threads mark themselves here; code that must not run on them reports itself
// through noteForbiddenCall(), and the tests' real-time check turns every report into a failure.
namespace platform::realtime {

// Any thread. Marks or unmarks the calling thread as a real-time thread.
void markCurrentThread(bool realtime);
bool isCurrentThreadMarked();

// Marks the calling thread for the lifetime of the object and restores the previous mark.
class ScopedMark {
public:
    explicit ScopedMark(bool realtime = true);
    ~ScopedMark();
    ScopedMark(const ScopedMark&) = delete;
    ScopedMark& operator=(const ScopedMark&) = delete;

private:
    bool m_previous;
};

// The few waits a real-time thread is allowed (the host's own pacing sleep between periods, a
// channel thread waiting for its next period) are wrapped in this, so the check skips them.
class ScopedAllow {
public:
    ScopedAllow();
    ~ScopedAllow();
    ScopedAllow(const ScopedAllow&) = delete;
    ScopedAllow& operator=(const ScopedAllow&) = delete;
};

// True while the calling thread is marked and no ScopedAllow is active on it.
bool isCurrentThreadRestricted();

// Called by code that must not run on a real-time thread (the logging chain, ...). Does nothing
// unless the calling thread is restricted and a handler is installed. `what` is a static text.
void noteForbiddenCall(const char* what);

// Installed by the tests' real-time check; nullptr removes it. The handler runs on the offending
// thread and must itself neither allocate nor lock.
using ViolationHandler = void (*)(const char* what);
void setViolationHandler(ViolationHandler handler);

} // namespace platform::realtime
