#pragma once

#include "FileFormats/vyxAudioFormatReader.h"

#include <atomic>
#include <cstdint>
#include <memory>

class DirectAccessSource;

// One loaded track of a simple player: its decoded source, the play position in the file's own
// frames and the step that converts the file's rate to the system's.
//
// Threads: loadNewTrack, setTrackPosition and setSystemSampleRate on the idle thread (or the
// chain's reset); read and readyForPlayback on the audio thread. The numbers cross between them
// as whole atomic values.
class TrackSlot
{
public:
    TrackSlot();
    ~TrackSlot();
    TrackSlot(const TrackSlot&) = delete;
    TrackSlot& operator=(const TrackSlot&) = delete;

    // Null unloads.
    void loadNewTrack(std::unique_ptr<vyxAudioFormatReader> reader);
    // Audio thread: n frames into channels 0 and 1 (as far as c allows); advances the position.
    void read(float** outputs, unsigned int channels, unsigned int frames);
    // Audio thread: whether the audio at the position is decoded; asks for it when not.
    bool readyForPlayback();

    uint64_t trackLength() const { return m_trackLength.load(std::memory_order_acquire); }
    double currentTrackPosition() const { return m_position.load(std::memory_order_relaxed); }
    double trackSampleRate() const;
    double systemSampleRate() const { return m_systemSampleRate.load(std::memory_order_relaxed); }
    void setSystemSampleRate(const double& rate);
    void calculatePositionIncrement();
    void setTrackPosition(uint64_t frame);
    bool isAtEnd() const;
    // True exactly once per loaded track, when its end has been reached.
    bool justFinishedPlayback();

private:
    std::unique_ptr<DirectAccessSource> m_source;
    std::atomic<uint64_t> m_trackLength {0};
    std::atomic<double> m_position {0.0};
    float m_frame[2] = {0.0f, 0.0f};
    std::atomic<bool> m_finished {false};
    std::atomic<double> m_systemSampleRate {44100.0};
    std::atomic<double> m_increment {1.0};
};
