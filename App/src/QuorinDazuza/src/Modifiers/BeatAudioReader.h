#pragma once

#include "Modifiers/BeatGridAccess.h"
#include "Modifiers/ElastiqueUtils.h"
#include "Modifiers/SampleProviders.h"

#include <memory>
#include <utility>

class ElastiqueFader;

// A deck's reader in the beat domain: the boundary between beats and the audio file. All
// operations run on the deck's audio thread unless noted; none takes a lock or allocates.
class BeatAudioReaderBase
{
public:
    virtual ~BeatAudioReaderBase() = default;

    virtual void audio(double& beat, unsigned channels, float* out) = 0;
    virtual void jumpTo(double& beat) = 0;
    virtual void setSystemSampleRate(double& rate) = 0;
    virtual double systemSampleRate() const = 0;
    virtual double audioFileSampleRate() const = 0;
    virtual void setBeatGrid(vyx::refptr<BeatGrid> grid) = 0;
    virtual vyx::refptr<BeatGrid> beatGrid() = 0;
    virtual double lengthInBeats() const = 0;
    virtual double lengthInSamples() const = 0;
    virtual double lastSamplePosition() const = 0;
    virtual double lastBeatPosition() const = 0;
    virtual bool isAtEnd() = 0;
    virtual double firstValidBeat() const = 0;
    virtual double lastValidBeat() const = 0;
    virtual bool isBeatAtStart(double& beat) const = 0;
    virtual bool isBeatAtEnd(double& beat) const = 0;
    virtual bool isBeatValid(double beat) const = 0;
    virtual void createSpecialBufferAt(double beat, ElastiqueUtils::PreBufferPurpose& purpose) = 0;
    virtual bool isMarkerReadyAndRequestIfNeeded(double beat, ElastiqueUtils::PreBufferPurpose& purpose) = 0;
    virtual bool isPositionStreamed(double beat) = 0;
    virtual std::shared_ptr<ElastiqueFader> elastique() const = 0;
    virtual void setMuted(bool muted) = 0;
    virtual bool muted() = 0;
    virtual unsigned muteFadeLengthSamples() const = 0;
    virtual void calculateBeatBoundaries() = 0;
    virtual std::pair<double, double> beatBoundaries() = 0;
};

// Stands in wherever no track is loaded.
class DummyBeatAudioReader : public BeatAudioReaderBase
{
public:
    static constexpr double kLengthInBeats = 4.535147392290249e-06; // 0.1 frames at 120 BPM, 44.1 kHz

    void audio(double&, unsigned, float*) override { }
    void jumpTo(double&) override { }
    void setSystemSampleRate(double&) override { }
    double systemSampleRate() const override { return 44100.0; }
    double audioFileSampleRate() const override { return 44100.0; }
    void setBeatGrid(vyx::refptr<BeatGrid>) override { }
    vyx::refptr<BeatGrid> beatGrid() override { return {}; }
    double lengthInBeats() const override { return m_lengthInBeats; }
    double lengthInSamples() const override { return 0.1; }
    double lastSamplePosition() const override { return 0.0; }
    double lastBeatPosition() const override { return 0.0; }
    bool isAtEnd() override { return true; }
    double firstValidBeat() const override { return 0.0; }
    double lastValidBeat() const override { return 0.0; }
    bool isBeatAtStart(double&) const override { return true; }
    bool isBeatAtEnd(double&) const override { return true; }
    bool isBeatValid(double) const override { return true; }
    void createSpecialBufferAt(double, ElastiqueUtils::PreBufferPurpose&) override { }
    bool isMarkerReadyAndRequestIfNeeded(double, ElastiqueUtils::PreBufferPurpose&) override { return true; }
    bool isPositionStreamed(double) override { return false; }
    std::shared_ptr<ElastiqueFader> elastique() const override { return {}; }
    void setMuted(bool) override { }
    bool muted() override { return false; }
    unsigned muteFadeLengthSamples() const override { return 0; }
    void calculateBeatBoundaries() override { }
    std::pair<double, double> beatBoundaries() override { return { 0.0, 0.0 }; }

    double firstDownBeatFrame() const { return 0.0; }
    double fileDomainFrameToBeat(double) const { return 0.0; }
    double beatToFileDomainFrame(double) const { return 0.0; }
    double beatToSeconds(double) const { return 0.0; }

    // One shared instance, made before main; stands in where no track is loaded.
    static const std::shared_ptr<BeatAudioReaderBase>& instance();

private:
    double m_lengthInBeats = kLengthInBeats;
};

class BeatAudioReader : public BeatAudioReaderBase
{
public:
    static constexpr float kDcFilterTimeInSeconds = 0.02f; // length of a mute fade
    static constexpr double kPreRollTimeInSeconds = 300.0; // valid beats start this far before the file

    // Not on the audio thread: creates the stretch fader when time-stretching is used. Throws
    // std::runtime_error when stretching is asked of a provider that cannot serve it.
    BeatAudioReader(BeatAudioReaderSampleProvider* provider, bool useTimeStretching, int timeStretchMode,
        vyx::refptr<BeatGrid> grid);
    ~BeatAudioReader() override;

    void audio(double& beat, unsigned channels, float* out) override;
    void jumpTo(double& beat) override;
    void setSystemSampleRate(double& rate) override;
    double systemSampleRate() const override { return m_systemSampleRate; }
    double audioFileSampleRate() const override { return m_audioFileSampleRate; }
    void setBeatGrid(vyx::refptr<BeatGrid> grid) override;
    vyx::refptr<BeatGrid> beatGrid() override { return m_beatGrid; }
    double lengthInBeats() const override;
    double lengthInSamples() const override;
    double lastSamplePosition() const override { return m_lastSamplePosition; }
    double lastBeatPosition() const override;
    bool isAtEnd() override;
    double firstValidBeat() const override { return m_firstValidBeat; }
    double lastValidBeat() const override { return m_lastValidBeat; }
    bool isBeatAtStart(double& beat) const override;
    bool isBeatAtEnd(double& beat) const override;
    bool isBeatValid(double beat) const override;
    void createSpecialBufferAt(double beat, ElastiqueUtils::PreBufferPurpose& purpose) override;
    bool isMarkerReadyAndRequestIfNeeded(double beat, ElastiqueUtils::PreBufferPurpose& purpose) override;
    bool isPositionStreamed(double beat) override;
    std::shared_ptr<ElastiqueFader> elastique() const override { return m_fader; }
    void setMuted(bool muted) override;
    bool muted() override { return m_muted; }
    unsigned muteFadeLengthSamples() const override;
    void calculateBeatBoundaries() override;
    std::pair<double, double> beatBoundaries() override { return { m_firstValidBeat, m_lastValidBeat }; }

    void setLastSamplePosition(double frame);
    void updateMuteFade() { (this->*m_muteFadeStep)(); }
    void updateMuteFadeIn();
    void updateMuteFadeOut();
    void updateMuteFadeDummy() { }
    float gain() const { return m_gain; }

private:
    using MuteFadeStep = void (BeatAudioReader::*)();
    using AudioFunction = void (BeatAudioReader::*)(double, unsigned, float*);

    double beatToFrame(double beat) const;
    double frameToBeat(double frame) const;
    // Frames handed to the provider: a position from a damaged grid must not overflow the cast.
    static int64_t toProviderFrame(double frame);
    void audioWithElastique(double frame, unsigned channels, float* out);
    void audioUnstretched(double frame, unsigned channels, float* out);

    MuteFadeStep m_muteFadeStep = &BeatAudioReader::updateMuteFadeDummy;
    double m_audioFileSampleRate;
    double m_systemSampleRate = 0.0;
    double m_lastSamplePosition;
    BeatAudioReaderSampleProvider* m_provider;
    ElastiqueSampleProvider* m_elastiqueProvider = nullptr;
    std::shared_ptr<ElastiqueFader> m_fader;
    vyx::refptr<BeatGrid> m_beatGrid;
    AudioFunction m_audioFunction;
    float m_gain = 0.0f;
    float m_gainStep = 0.0f;
    bool m_muted = true;
    double m_firstValidBeat = 0.0;
    double m_lastValidBeat = 0.0;
};
