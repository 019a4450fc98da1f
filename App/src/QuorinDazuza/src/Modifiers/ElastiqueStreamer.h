#pragma once

#include "Modifiers/SampleProviders.h"
#include "Modifiers/TimeStretcherKit.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// A multi-channel frame buffer for the stretcher's input and output.
class ElastiqueAudioBuffer
{
public:
    static constexpr unsigned kMaxChannels = 8;
    explicit ElastiqueAudioBuffer(unsigned channels);

    // Not on the audio thread (resizes).
    void resetBuffer(int frames);
    int length() const { return m_channels[0].empty() ? 0 : static_cast<int>(m_channels[0].size()); }
    int validSamplesFilled() const { return m_samplesFilled - m_offset; }
    double endPosition() const { return m_startPosition + validSamplesFilled(); }
    double lastValidPosition() const { return endPosition() - 1; }
    // A buffer without valid frames reads silence.
    float sampleAtPosition(unsigned channel, double position) const;
    bool covers(double position) const;
    void increaseNumberOfSamplesFilled(int n) { m_samplesFilled += n; }
    float* startAdress(unsigned channel) { return m_channels[channel].data(); }
    float** adresses() { return m_adresses.data(); }
    void resetAdresssesToStart();
    bool shiftAdresses(int n);
    bool clip(int start, int count);
    bool findNoise() const;

    bool filled() const { return m_filled; }
    void setFilled(bool f) { m_filled = f; }
    double startPosition() const { return m_startPosition; }
    void setStartPosition(double p) { m_startPosition = p; }
    int samplesFilled() const { return m_samplesFilled; }
    void setSamplesFilled(int n) { m_samplesFilled = n; }
    int offset() const { return m_offset; }
    void setOffset(int o) { m_offset = o; }
    ElastiqueAudioBuffer* next() const { return m_next; }
    void setNext(ElastiqueAudioBuffer* n) { m_next = n; }
    unsigned numChannels() const { return m_numChannels; }

private:
    std::array<std::vector<float>, kMaxChannels> m_channels;
    std::array<float*, kMaxChannels> m_adresses {};
    bool m_filled = false;
    double m_startPosition = 0.0;
    int m_samplesFilled = 0;
    int m_offset = 0;
    ElastiqueAudioBuffer* m_next = nullptr;
    unsigned m_numChannels;
};

// Wraps one stretcher instance: feeds it input from the provider, double-buffers its output and
// returns one output frame per call for an input position that advances at the playback speed.
// Audio thread, except setSystemSampleRate when it must create the instance.
class ElastiqueReader
{
public:
    static constexpr double kMinStretch = 0.45;
    static constexpr double kMaxStretch = 1000.0;
    static constexpr float kMinCombinedStretchPitchFactor = 0.05f;
    static constexpr float kPitchCorrectionSafetyMargin = 1.02f;
    static constexpr double kSpeedCorrectionThesholdAt44kHz = 5.0;
    static constexpr double kElastiqueProcessingAcceleration = 0.95;
    static constexpr double kElastiquePreProcessError = 2.0;
    static constexpr unsigned kReapplyInterval = 4096;

    ElastiqueReader(ElastiqueSampleProvider* provider, int version);
    ~ElastiqueReader();

    // Creates the stretcher (never on a real-time thread: there the reader stays unusable and the
    // deck reads unstretched). False when no instance could be made.
    bool setSystemSampleRate(double rate);
    void setSpeed(double speed);
    void setPitch(float pitch) { m_requestedPitch = pitch; }
    void setCurrentStretch(double stretch) { m_currentStretch = stretch; }
    void setCurrentPitch(float pitch) { m_appliedPitch = pitch; }
    void readContinuousSample(unsigned channels, float* out, double x);
    void jumpToUnstretchedPosition(double x);
    double nextStretchedPosition() const { return m_position + 1; }
    double nextPositionWhenReadingContinuous() const { return (m_position + 1) / m_currentStretch; }
    double inputToOutputDomain(double x) const { return x * m_currentStretch; }
    double outputToInputDomain(double x) const { return x / m_currentStretch; }
    void updateStretch();
    void updateBufferPositionRemainder();
    void switchOutBuffers();
    void prepareNextInputbuffer(int frames);
    void destroyElastiqueInstanceIfNeeded();
    void elastiqueProcessing();

    // True once the stretcher failed (creation or processing): the fader then reads unstretched.
    bool failed() const { return m_failed; }
    // Idle side: the failure code to log once, 0 when there is nothing (new) to log.
    int takeFailureToLog() { return m_failureToLog.exchange(0); }
    double targetStretch() const { return m_targetStretch; }
    double currentStretch() const { return m_currentStretch; }
    double speedCorrection() const { return m_speedCorrection; }
    float stretchToApply() const { return m_stretchToApply; }
    float pitchHandedToKit() const { return m_pitchHandedToKit; }
    bool usable() const { return m_kit && !m_failed; }
    int outputBufferSize() const { return m_outputSize; }
    int maxFramesNeeded() const { return m_maxFrames; }

private:
    using PrepareFunction = void (ElastiqueReader::*)(int, int64_t);
    using ApplyFunction = void (ElastiqueReader::*)(bool);

    void prepareInputBuffer(int frames, int64_t start);
    void prepareInputBufferInterpolated(int frames, int64_t start);
    void applyStretchAndPitchDummy(bool) { }
    void applyStretchAndPitchToElastiqueIfNeeded(bool force);
    void speedCorrection();
    void fail(int code);
    float sampleAt(unsigned channel, double position) const;

    PrepareFunction m_prepare = &ElastiqueReader::prepareInputBuffer;
    std::unique_ptr<TimeStretcherKit> m_kit;
    int m_maxFrames = 0;
    int m_outputSize = 0;
    unsigned m_numChannels;
    double m_position = -1.0;
    ElastiqueAudioBuffer m_input;
    ElastiqueAudioBuffer m_outA;
    ElastiqueAudioBuffer m_outB;
    ElastiqueAudioBuffer* m_current = &m_outA;
    ElastiqueAudioBuffer* m_next = &m_outB;
    double m_currentStretch = 1.0;
    double m_targetStretch = 1.0;
    double m_speedCorrection = 1.0;
    float m_stretchToApply = 1.0f;
    float m_lastAppliedStretch = 1.0f;
    float m_pitchHandedToKit = 1.0f;
    ElastiqueSampleProvider* m_provider;
    double m_preRollStart = 0.0;
    float m_appliedPitch = 1.0f;
    float m_requestedPitch = 1.0f;
    std::array<float, ElastiqueAudioBuffer::kMaxChannels> m_interpolationFrame {};
    int m_processCalls = 0;
    int m_callsDone = 0;
    double m_framesPerCall = 0.0;
    double m_readyPosition = 0.0;
    double m_expectedLength = 0.0;
    int m_state = 0;
    ApplyFunction m_apply = &ElastiqueReader::applyStretchAndPitchToElastiqueIfNeeded;
    double m_systemSampleRate = 1.0;
    unsigned m_framesSinceApplied = 0;
    int m_version;
    bool m_failed = false;
    std::atomic<int> m_failureToLog { 0 };
};

// Owns one reader and adds the jump rule: a position far from where continuous reading would be
// restarts the stretcher there.
class ElastiqueStreamer
{
public:
    static constexpr double kJumpThreshold = 10.0;

    ElastiqueStreamer(ElastiqueSampleProvider* provider, int version)
        : m_reader(provider, version)
    { }

    void readOneSample(double x, unsigned channels, float* out);
    void setSpeed(double speed) { m_speed = speed; }
    void setPitch(double pitch)
    {
        m_pitch = pitch;
        m_reader.setPitch(static_cast<float>(pitch));
    }
    bool setSystemSampleRate(double rate) { return m_reader.setSystemSampleRate(rate); }
    bool needToJump(double position, double threshold) const
    {
        return std::abs(m_reader.nextPositionWhenReadingContinuous() - position) >= threshold;
    }
    double diffOfCurrentReaderTo(double position) const
    {
        return position - m_reader.nextPositionWhenReadingContinuous();
    }
    void setForceBasicMode(bool) { }
    double speed() const { return m_speed; }
    double pitch() const { return m_pitch; }
    ElastiqueReader& reader() { return m_reader; }

    static double stretchForSpeed(double speed);

private:
    ElastiqueReader m_reader;
    double m_speed = 1.0;
    double m_pitch = 1.0;
};
