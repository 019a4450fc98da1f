#pragma once

#include "Platform/AudioHostPeriod.h"
#include "Platform/PeriodPacer.h"
#include "Platform/WavSink.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::audio {

// The device the simulated hosts play: its rate, its period and its channels.
struct SimulatedDevice
{
    unsigned rate = 44100;
    unsigned frames = 256;
    unsigned inputChannels = 2;
    unsigned outputChannels = 2;
};

// Device buffers of one period, planar, owned.
class DeviceBuffers
{
public:
    DeviceBuffers(unsigned channels, unsigned frames);
    float** data() { return m_pointers.empty() ? nullptr : m_pointers.data(); }
    float* channel(unsigned c) { return m_pointers[c]; }
    unsigned channels() const { return static_cast<unsigned>(m_pointers.size()); }

private:
    std::vector<std::vector<float>> m_samples;
    std::vector<float*> m_pointers;
};

// Runs device periods back to back on the calling thread, as fast as they render: deterministic,
// for golden renders. Each period's outputs can be written to a float WAV file. The client runs
// with the calling thread marked real-time; the sink writes outside that mark.
class FreeRunningHost
{
public:
    explicit FreeRunningHost(SimulatedDevice device);

    void setClient(AudioHostClient* client) { m_period.setClient(client); }
    // Records every later period's outputs; false when the file cannot be created.
    bool recordTo(const std::string& path);
    // Before each period, fills the inputs (the microphone, a record input).
    void setInputSource(std::function<void(float** inputs, unsigned frames)> source) { m_source = std::move(source); }
    // After each period, with the outputs (read-only use).
    void setOutputObserver(std::function<void(float** outputs, unsigned frames)> observer)
    {
        m_observer = std::move(observer);
    }
    // A device clock for the render-start stamps (deterministic goldens).
    void setClock(HostPeriod::ClockNs clock) { m_period.setClock(clock); }
    void run(unsigned periods);
    // Closes the recording.
    bool finish();
    // The device changes its rate (as after a device switch).
    void setRate(unsigned rate) { m_device.rate = rate; }

    float** outputs() { return m_outputs.data(); }
    HostPeriod& period() { return m_period; }

private:
    SimulatedDevice m_device;
    HostPeriod m_period;
    DeviceBuffers m_inputs;
    DeviceBuffers m_outputs;
    std::unique_ptr<WavSink> m_sink;
    std::function<void(float**, unsigned)> m_source;
    std::function<void(float**, unsigned)> m_observer;
};

// Runs device periods at the device's pace on a real-time thread (see PeriodPacer) and measures
// the cost of each against its budget.
class PacedHost
{
public:
    PacedHost(SimulatedDevice device, PeriodPacer::Config pacing);

    void setClient(AudioHostClient* client) { m_period.setClient(client); }
    void start();
    void join() { m_pacer.join(); }
    void stop() { m_pacer.stop(); }
    PacingStats stats() const { return m_pacer.stats(); }

private:
    SimulatedDevice m_device;
    HostPeriod m_period;
    DeviceBuffers m_inputs;
    DeviceBuffers m_outputs;
    PeriodPacer m_pacer;
};

} // namespace platform::audio
