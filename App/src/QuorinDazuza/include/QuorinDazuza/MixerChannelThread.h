#pragma once

#include "QuorinDazuza/MixerChannels.h"

#include <vyx/Thread.h>

#include "Platform/RealtimeSemaphore.h"

#include <atomic>
#include <memory>
#include <vector>

// Renders one mixer channel into a stereo pair. Its target is written by the audio thread before
// it releases the channel thread's start semaphore, and read after the acquire.
class MixerChannelRenderer
{
public:
    explicit MixerChannelRenderer(vyx::refptr<MixerChannel> channel);

    void prepareRun(unsigned frames, float* left, float* right);
    // Renders with no input when both outputs are set; otherwise nothing.
    void run();
    MixerChannel* channel() const { return m_channel.get(); }

private:
    vyx::refptr<MixerChannel> m_channel;
    float* m_left = nullptr;
    float* m_right = nullptr;
    unsigned m_frames = 0;
};

// A real-time thread, pinned to one core, that renders its channels each period while the audio
// thread renders channel 0: it waits on its start semaphore, renders, releases its done semaphore.
// It marks itself as a real-time thread; the wait for the next period is its one allowed wait.
class MixerChannelThread : public vyx::Thread
{
public:
    static constexpr int kPriorityLevel = 11; // real-time FIFO at priority 49

    MixerChannelThread(int cpu, platform::realtime::Semaphore* start, platform::realtime::Semaphore* done);
    ~MixerChannelThread() override;

    void registerRenderer(std::shared_ptr<MixerChannelRenderer> renderer);
    // Any thread: the stop request, also seen by the running loop without a lock (the base's
    // check of the native thread's interruption takes a mutex, which a real-time thread must not).
    void requestStop();
    // Audio thread, before releasing the start semaphore.
    void prepareRun(unsigned index, unsigned frames, float* left, float* right);
    int cpu() const { return m_cpu; }

protected:
    void run() override;

private:
    platform::realtime::Semaphore* m_start;
    platform::realtime::Semaphore* m_done;
    int32_t m_cpu;
    std::atomic<bool> m_stopRequested { false };
    std::vector<std::shared_ptr<MixerChannelRenderer>> m_renderers;
};
