#pragma once

// What a deck's sample source offers the readers. The deck's source (decoded-audio cache in blocks
// of 44100 frames, decoded on its own streaming thread) implements both; none of these calls ever
// waits: frames not decoded yet read as silence and their blocks are requested.

#include "Modifiers/ElastiqueUtils.h"
#include "Modifiers/LoopRegion.h"

#include <cstdint>

class DirectionTranslator;
class ElastiqueSampleProvider;

class BeatAudioReaderSampleProvider
{
public:
    virtual ~BeatAudioReaderSampleProvider() = default;

    // File-domain position through the direction translator; cubic interpolation between whole
    // frames; silence before the cache start or without audio.
    virtual void readOneSample(double& position, unsigned channels, float* out) = 0;
    virtual double lengthInSamples() const = 0;
    virtual double sampleRate() const = 0;
    // Pins the block holding the frame and its two neighbours in the purpose's slot; never waits.
    virtual void createSpecialBufferAt(int64_t frame, int purpose) = 0;
    virtual bool isMarkerReadyAndRequestIfNeeded(int64_t frame, int purpose) = 0;
    virtual bool isPositionStreamed(int64_t frame) = 0;
    virtual void setDirection(vyxDj::PlayDirection direction, double position) = 0;
    // The same source seen by the time-stretching side; null when it cannot serve it.
    virtual ElastiqueSampleProvider* elastiqueSampleProvider() = 0;
};

class ElastiqueSampleProvider
{
public:
    virtual ~ElastiqueSampleProvider() = default;

    virtual unsigned numChannels() const = 0;
    virtual double sampleRate() const = 0;
    // Frames at whole virtual positions [start, start + frames) into per-channel arrays.
    virtual void readSamples(float** out, unsigned channels, int64_t start, int frames) = 0;
    virtual void readSample(int64_t position, unsigned channels, float* out) = 0;
    virtual void readInterpolatedSample(double position, unsigned channels, float* out) = 0;
    virtual DirectionTranslator& directionTranslator() = 0;
    virtual void setDirection(vyxDj::PlayDirection direction, double position) = 0;
};
