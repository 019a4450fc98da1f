#include "QuorinDazuza/MixerChannelThread.h"

#include "Platform/RealtimeThread.h"

#include <pthread.h>

MixerChannelRenderer::MixerChannelRenderer(vyx::refptr<MixerChannel> channel)
    : m_channel(std::move(channel))
{ }

void MixerChannelRenderer::prepareRun(unsigned frames, float* left, float* right)
{
    m_frames = frames;
    m_left = left;
    m_right = right;
}

void MixerChannelRenderer::run()
{
    if (!m_left || !m_right) {
        return;
    }
    float* pair[2] = { m_left, m_right };
    long position = 0;
    m_channel->audio(2, nullptr, 2, pair, m_frames, position, 0);
}

MixerChannelThread::MixerChannelThread(
    int cpu, platform::realtime::Semaphore* start, platform::realtime::Semaphore* done)
    : vyx::Thread(5, 0)
    , m_start(start)
    , m_done(done)
    , m_cpu(cpu)
{ }

MixerChannelThread::~MixerChannelThread()
{
    // The owner normally stops the thread first; a thread still waiting for a period is woken.
    if (isThreadRunning()) {
        requestStop();
        m_start->release();
        stopThread();
    }
}

void MixerChannelThread::registerRenderer(std::shared_ptr<MixerChannelRenderer> renderer)
{
    m_renderers.push_back(std::move(renderer));
}

void MixerChannelThread::requestStop()
{
    m_stopRequested.store(true);
    askThreadToStop();
}

void MixerChannelThread::prepareRun(unsigned index, unsigned frames, float* left, float* right)
{
    if (index < m_renderers.size()) {
        m_renderers[index]->prepareRun(frames, left, right);
    }
}

void MixerChannelThread::run()
{
    vyx::Thread::lockCurrentThreadToCPU(m_cpu);
    vyx::Thread::setThreadPriority(pthread_self(), kPriorityLevel);
    platform::realtime::ScopedMark realtime;
    for (;;) {
        if (m_stopRequested.load()) {
            return;
        }
        {
            platform::realtime::ScopedAllow waitForPeriod;
            m_start->acquire();
        }
        if (m_stopRequested.load()) {
            return;
        }
        for (const auto& renderer : m_renderers) {
            renderer->run();
        }
        m_done->release();
    }
}
