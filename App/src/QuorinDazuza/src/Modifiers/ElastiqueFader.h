#pragma once

#include "Modifiers/ElastiqueStreamer.h"
#include "Modifiers/LoopRegion.h"

#include <array>
#include <memory>

// Produces a deck's frames while time-stretching is in use: unstretched (the provider's
// interpolation resamples, so the pitch follows the speed) or stretched through the streamer (the
// pitch stays), switching between the two, and across jumps and reversals, with 100-frame linear
// cross-fades. A stretcher that failed makes stretched reading fall back to unstretched reading.
// Audio thread, except setSystemSampleRate (which creates the stretcher).
class ElastiqueFader
{
public:
    static constexpr double kFadeLength = 100.0;
    static constexpr int kRingSize = 100;

    ElastiqueFader(ElastiqueSampleProvider* provider, int timeStretchMode);

    void readOneSample(double position, unsigned channels, float* out);
    void setSpeed(double speed) { m_speed = speed; }
    void setPitch(double pitch) { m_streamer.setPitch(pitch); }
    void lockSpeed(bool locked) { m_speedLocked = locked; }
    bool speedLocked() const { return m_speedLocked; }
    void requestFade() { m_fadeRequested = true; }
    void requestFadeToStretched()
    {
        m_fadeToStretchedRequested = true;
        m_fadeToUnstretchedRequested = false;
    }
    void requestFadeToUnstretched()
    {
        m_fadeToUnstretchedRequested = true;
        m_fadeToStretchedRequested = false;
    }
    void requestContinuosFadeToUnstretched()
    {
        m_continuousFadeRequested = true;
        m_fadeToStretchedRequested = false;
    }
    void forceUnstretched(bool force);
    void setDirection(vyxDj::PlayDirection direction, double position, bool a, bool b);
    void initiateJumpToPositionStretched(double position);
    void initiateJumpToPositionUnstretched(double position);
    void setSystemSampleRate(double rate);
    void updateSampleRateRatio();
    double toSystemSamplerateDomain(double x) const { return x * m_systemSampleRate / m_provider->sampleRate(); }
    void updateStretchAndPitch();
    void clearFadeBuffers();
    void fadeSampleBetweenTempBuffers(unsigned channels, float* out);

    bool stretched() const { return m_stretched; }
    double speed() const { return m_speed; }
    double fadeProgress() const { return m_progress; }
    ElastiqueStreamer& streamer() { return m_streamer; }
    // Idle side: the stretcher's failure code to log once, 0 when there is nothing (new) to log.
    int takeFailureToLog() { return m_streamer.reader().takeFailureToLog(); }

    enum class Render
    {
        Unstretched,
        Stretched,
        FadingToStretched,
        FadingToUnstretched,
        ContinuousFadingToUnstretched,
        FadingBetweenPositions,
        FadingBetweenPositionsUnstretched
    };
    Render renderState() const;

private:
    using RenderFunction = void (ElastiqueFader::*)(unsigned, float*, double);
    struct Ring
    {
        std::array<float, kRingSize> samples {};
        int read = 0;
        int write = 0;
        int count = 0;
        void push(float v);
        float pop();
        void clear()
        {
            read = write;
            count = 0;
        }
    };

    void renderUnstretched(unsigned channels, float* out, double x);
    void renderStretched(unsigned channels, float* out, double x);
    void renderFadingToStretched(unsigned channels, float* out, double x);
    void renderFadingToUnstretched(unsigned channels, float* out, double x);
    void renderContinuousFadingToUnstretched(unsigned channels, float* out, double x);
    void renderFadingBetweenPositions(unsigned channels, float* out, double x);
    void renderFadingBetweenPositionsUnstretched(unsigned channels, float* out, double x);
    void goTo(RenderFunction render, unsigned channels, float* out, double x);
    void readUnstretched(double x, float* out);
    void readStretched(double x, float* out);
    void prepareFadeBufferStretched();
    void prepareFadeBufferUnstretched();
    void blend(unsigned channels, float* out);

    RenderFunction m_savedRender = &ElastiqueFader::renderStretched;
    RenderFunction m_currentRender = &ElastiqueFader::renderUnstretched;
    ElastiqueSampleProvider* m_provider;
    ElastiqueStreamer m_streamer;
    std::array<float, ElastiqueAudioBuffer::kMaxChannels> m_a {};
    std::array<float, ElastiqueAudioBuffer::kMaxChannels> m_b {};
    std::array<float, ElastiqueAudioBuffer::kMaxChannels> m_lastOutput {};
    unsigned m_numChannels;
    std::array<Ring, ElastiqueAudioBuffer::kMaxChannels> m_rings;
    double m_fadeIncrement = 0.01;
    double m_progress = 0.0;
    double m_lastPosition = 0.0;
    double m_handedSpeed = 1.0;
    bool m_handedLock = false;
    double m_speed = 1.0;
    bool m_speedLocked = false;
    bool m_fadeRequested = false;
    bool m_fadeToUnstretchedRequested = false;
    bool m_fadeToStretchedRequested = false;
    bool m_continuousFadeRequested = false;
    bool m_unstretchedForced = true;
    bool m_stretched = false;
    double m_fadeFrom = 0.0;
    double m_systemSampleRate = 44100.0;
    double m_rateRatio = 1.0;
    double m_continuousPosition = 0.0;
    double m_positionIncrement = 1.0;
};
