#pragma once

#include <semaphore.h>

namespace platform::realtime {

// A counting semaphore whose release never locks (a futex wake at most), so the audio thread can
// start its channel threads and they can report back. Acquiring blocks: only inside a ScopedAllow.
class Semaphore
{
public:
    explicit Semaphore(unsigned initial = 0);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void acquire();
    void release();

private:
    sem_t m_semaphore;
};

} // namespace platform::realtime
