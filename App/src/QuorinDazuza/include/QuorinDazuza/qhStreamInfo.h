#pragma once

#include <vyx/CInterfaceComponent.h>

namespace vyxPlugin {

// What a DSP block may read and change of the stream it processes.
class IStreamInfoInterface
{
public:
    virtual ~IStreamInfoInterface() = default;
    virtual bool setTempo(double beatsPerMinute) = 0;
    virtual void updateCurrentBeat(int frames) = 0;
    virtual float getSampleRate() = 0;
    virtual void setSampleRate(const float& rate) = 0;
    virtual int getMaxFrames() = 0;
    virtual void setMaxFrames(const int& frames) = 0;
    virtual int getNumInputChannels() = 0;
    virtual void setNumInputChannels(const int& channels) = 0;
    virtual int getNumOutputChannels() = 0;
    virtual void setNumOutputChannels(const int& channels) = 0;
    virtual double getCurrentBeat() = 0;
    virtual void setCurrentBeat(const double& beat) = 0;
    virtual double getReferenceBeat() = 0;
    virtual void setReferenceBeat(const double& beat) = 0;
    virtual double getBeatsPerBar() = 0;
    virtual void setBeatsPerBar(const double& beats) = 0;
    virtual double getBeatsPerMinute() = 0;
    virtual double getBeatsPerFrame() = 0;
    virtual void setBeatsPerFrame(const double& value) = 0;
    virtual double getFramesPerBeat() = 0;
    virtual void setFramesPerBeat(const double& value) = 0;
    virtual bool isTransportRunning() = 0;
    virtual void setTransportRunning(const bool& running) = 0;
    virtual float* getBeatMarkers() = 0;
    virtual float* getBeatWeights() = 0;
    virtual bool getBeatMarkersValid() = 0;
    virtual void setBeatMarkersValid(bool valid) = 0;
};

} // namespace vyxPlugin

// The format and musical clock of one stream (one mixer channel), lent to the DSP blocks of that
// stream at reset. No lock: its owner changes it and serialises that with the blocks' reads.
class qhStreamInfo : public vyx::CInterfaceComponent, public vyxPlugin::IStreamInfoInterface
{
public:
    enum StreamKey : int32_t
    {
        KeyNone = 0
    };
    enum StreamChord : int32_t
    {
        ChordNone = 0
    };

    qhStreamInfo();
    ~qhStreamInfo() override;
    qhStreamInfo(const qhStreamInfo&) = delete;
    qhStreamInfo& operator=(const qhStreamInfo&) = delete;

    // True when the tempo changed (a NaN on either side counts as a change).
    bool setTempo(double beatsPerMinute) override;
    void updateCurrentBeat(int frames) override;
    float getSampleRate() override { return m_sampleRate; }
    void setSampleRate(const float& rate) override;
    int getMaxFrames() override { return m_maxFrames; }
    void setMaxFrames(const int& frames) override { m_maxFrames = frames; }
    int getNumInputChannels() override { return m_inputChannels; }
    void setNumInputChannels(const int& channels) override { m_inputChannels = channels; }
    int getNumOutputChannels() override { return m_outputChannels; }
    void setNumOutputChannels(const int& channels) override { m_outputChannels = channels; }
    double getCurrentBeat() override { return m_currentBeat; }
    void setCurrentBeat(const double& beat) override;
    double getReferenceBeat() override { return m_referenceBeat; }
    void setReferenceBeat(const double& beat) override { m_referenceBeat = beat; }
    double getBeatsPerBar() override { return m_beatsPerBar; }
    // Throws std::runtime_error("Bad Value!") for a value of 0 or less.
    void setBeatsPerBar(const double& beats) override;
    double getBeatsPerMinute() override { return m_beatsPerMinute; }
    double getBeatsPerFrame() override { return m_beatsPerFrame; }
    void setBeatsPerFrame(const double& value) override { m_beatsPerFrame = value; }
    double getFramesPerBeat() override { return m_framesPerBeat; }
    void setFramesPerBeat(const double& value) override { m_framesPerBeat = value; }
    bool isTransportRunning() override { return m_transportRunning; }
    void setTransportRunning(const bool& running) override { m_transportRunning = running; }
    // Beat markers and their weights: kept for the blocks, filled by nothing in the system.
    float* getBeatMarkers() override { return m_beatMarkers; }
    float* getBeatWeights() override { return m_beatWeights; }
    bool getBeatMarkersValid() override { return m_beatMarkersValid; }
    void setBeatMarkersValid(bool valid) override { m_beatMarkersValid = valid; }

    double getSignatureNominator() const { return m_signatureNominator; }
    double getSignatureDenominator() const { return m_signatureDenominator; }
    void setSignatureNominator(const double& value) { m_signatureNominator = value; }
    void setSignatureDenominator(const double& value) { m_signatureDenominator = value; }
    StreamKey getKey() const { return m_key; }
    void setKey(StreamKey key) { m_key = key; }
    StreamChord getChord() const { return m_chord; }
    void setChord(StreamChord chord) { m_chord = chord; }
    double getTuningCorrection() const { return m_tuningCorrection; }
    void setTuningCorrection(double value) { m_tuningCorrection = value; }
    double getBeatPhase() const { return m_beatPhase; }
    void updateBeatPhase();

private:
    float m_sampleRate = 44100.0f;
    int32_t m_maxFrames = 1024;
    int32_t m_inputChannels = 2;
    int32_t m_outputChannels = 2;
    double m_currentBeat = 0.0;
    double m_referenceBeat = 0.0;
    double m_beatsPerBar = 4.0;
    double m_beatsPerMinute = 120.0;
    double m_beatsPerFrame = 120.0 / (44100.0 * 60.0);
    double m_framesPerBeat = 22050.0;
    bool m_transportRunning = false;
    bool m_beatMarkersValid = false;
    double m_signatureNominator = 4.0;
    double m_signatureDenominator = 4.0;
    StreamKey m_key = KeyNone;
    StreamChord m_chord = ChordNone;
    double m_tuningCorrection = 1.0;
    float* m_beatMarkers = nullptr;
    float* m_beatWeights = nullptr;
    double m_beatPhase = 0.0;
};
