#include "Deck/AudioStreamingBuffer.h"

#include <sched.h>

#include "Platform/Scheduling.h"

namespace streamingdetail {

int decodingCpu(int counter)
{
    return allowedCpu(counter % 4);
}

int allowedCpu(int wanted)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (platform::getProcessAffinity(allowed) != 0 || CPU_ISSET(wanted, &allowed)) {
        return wanted;
    }
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            cpus.push_back(cpu);
        }
    }
    return cpus.empty() ? wanted : cpus[static_cast<std::size_t>(wanted) % cpus.size()];
}

} // namespace streamingdetail

template class AudioStreamingBuffer<44100>;
