#include "Platform/SimulatedAudioHost.h"

#include "Platform/RealtimeThread.h"

namespace platform::audio {

DeviceBuffers::DeviceBuffers(unsigned channels, unsigned frames)
    : m_samples(channels, std::vector<float>(frames, 0.0f))
{
    for (auto& samples : m_samples) {
        m_pointers.push_back(samples.data());
    }
}

FreeRunningHost::FreeRunningHost(SimulatedDevice device)
    : m_device(device)
    , m_period(device.inputChannels, device.outputChannels)
    , m_inputs(device.inputChannels, device.frames)
    , m_outputs(device.outputChannels, device.frames)
{ }

bool FreeRunningHost::recordTo(const std::string& path)
{
    m_sink = std::make_unique<WavSink>(path, m_device.outputChannels, m_device.rate);
    return m_sink->isOpen();
}

void FreeRunningHost::run(unsigned periods)
{
    for (unsigned i = 0; i < periods; ++i) {
        if (m_source) {
            m_source(m_inputs.data(), m_device.frames);
        }
        {
            realtime::ScopedMark audioThread;
            m_period.run(m_device.rate, m_device.inputChannels, m_inputs.data(), m_device.outputChannels,
                m_outputs.data(), m_device.frames);
        }
        if (m_sink) {
            m_sink->write(m_outputs.data(), m_device.frames);
        }
        if (m_observer) {
            m_observer(m_outputs.data(), m_device.frames);
        }
    }
}

bool FreeRunningHost::finish()
{
    if (!m_sink) {
        return true;
    }
    const bool ok = m_sink->close();
    m_sink.reset();
    return ok;
}

PacedHost::PacedHost(SimulatedDevice device, PeriodPacer::Config pacing)
    : m_device(device)
    , m_period(device.inputChannels, device.outputChannels)
    , m_inputs(device.inputChannels, device.frames)
    , m_outputs(device.outputChannels, device.frames)
    , m_pacer([&] {
        pacing.rate = device.rate;
        pacing.frames = device.frames;
        return pacing;
    }())
{ }

void PacedHost::start()
{
    m_pacer.start([this] {
        m_period.run(m_device.rate, m_device.inputChannels, m_inputs.data(), m_device.outputChannels, m_outputs.data(),
            m_device.frames);
    });
}

} // namespace platform::audio
