#include "Platform/RealtimeSemaphore.h"

#include <cerrno>

namespace platform::realtime {

Semaphore::Semaphore(unsigned initial)
{
    sem_init(&m_semaphore, 0, initial);
}

Semaphore::~Semaphore()
{
    sem_destroy(&m_semaphore);
}

void Semaphore::acquire()
{
    while (sem_wait(&m_semaphore) != 0 && errno == EINTR) { }
}

void Semaphore::release()
{
    sem_post(&m_semaphore);
}

} // namespace platform::realtime
