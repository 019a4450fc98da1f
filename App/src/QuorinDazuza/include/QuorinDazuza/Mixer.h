#pragma once

#include "QuorinDazuza/MicrophoneSender.h"
#include "QuorinDazuza/MixerChannelThread.h"
#include "QuorinDazuza/MixerChannels.h"
#include "QuorinDazuza/qhStreamInfo.h"

#include "Platform/RealtimeSemaphore.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class ChannelRecorder;

// The dazuza's audio graph: one channel per deck, the main mix, output, speaker, headphone, cue
// and preview chains, the recorder and the microphone sender; which chain feeds which, the order
// they run in a period, which device buffer each writes. Channels 1..N-1 render on channel
// threads while the audio thread renders channel 0.
//
// A "pair" argument is a pointer to two channel pointers (left, right); it is complete when both
// are set. Absent arguments are skipped. The device output buffers arrive silent.
class Mixer : public vyx::refcounted
{
public:
    enum Channel
    {
        Channel1 = 0,
        Channel2 = 1,
        Channel3 = 2,
        Channel4 = 3,
        Main = 4,
        Recorder = 5,
        Output = 6,
        Cue = 7,
        Speaker = 8,
        Preview = 9,
        Headphone = 10,
    };
    enum MixerMode
    {
        Internal = 0,
        External = 2
    };
    static constexpr unsigned kStreamInfoCount = 11;
    static constexpr unsigned kMaxChannels = 4;

    // 1 <= channels <= 4.
    explicit Mixer(unsigned channels);
    ~Mixer() override;

    // Audio thread: the active pass.
    void audio(float** mainPair, float** deviceOutputs, float** headphonePair, float** speakerPair,
        float** recordInputPair, float** cueInputPair, float** unused, float** microphonePair, unsigned frames);
    void audioInternal(float** mainPair, float** deviceOutputs, float** headphonePair, float** speakerPair,
        float** recordInputPair, float** cueInputPair, float** unused, float** microphonePair, unsigned frames);
    void audioInternalThreaded(float** mainPair, float** deviceOutputs, float** headphonePair, float** speakerPair,
        float** recordInputPair, float** cueInputPair, float** unused, float** microphonePair, unsigned frames);
    void audioExternal(float** mainPair, float** deviceOutputs, float** headphonePair, float** speakerPair,
        float** recordInputPair, float** cueInputPair, float** unused, float** microphonePair, unsigned frames);
    void audioExternalThreaded(float** mainPair, float** deviceOutputs, float** headphonePair, float** speakerPair,
        float** recordInputPair, float** cueInputPair, float** unused, float** microphonePair, unsigned frames);

    // Control thread; takes effect in the next period. Any other mode ends the program.
    void setInternalMixerMode(MixerMode mode);
    // Brings the stream informations and chains up to date; only on a rate change after the first.
    // The largest period is not applied: the stream informations keep their maximum frames.
    void updateStreamInfo(float sampleRate, int maxFrames);
    // Idle thread.
    void idle();
    void reset(qhStreamInfo*) { }

    qhStreamInfo* streamInfo(Channel channel) const { return m_streamInfos[channel]; }
    MixerChannel* mixerChannel(unsigned index) const { return m_channels[index].get(); }
    CueChannel* cueChannel() const { return m_cue.get(); }
    SpeakerChannel* speakerChannel() const { return m_speaker.get(); }
    PreviewChannel* previewChannel() const { return m_preview.get(); }
    HeadphoneChannel* headphoneChannel() const { return m_headphone.get(); }
    OutputChannel* outputChannel() const { return m_output.get(); }
    ChannelRecorder* recorderChannel() const { return m_recorder.get(); }
    MicrophoneSender* microphoneSender() const { return m_microphone.get(); }
    // One-based deck number; 0 counts as deck 1.
    void setPreviewOutputDeck(unsigned deck) { m_previewOutputDeck.store(deck == 0 ? 0 : deck - 1); }
    void setRecordInput(bool recordInput) { m_recordInput.store(recordInput); }

    unsigned channelCount() const { return m_channelCount; }
    unsigned channelThreadCount() const { return m_threadCount; }
    const MixerChannelThread* channelThread(unsigned k) const { return m_threads[k].get(); }

private:
    enum Pass
    {
        PassInternal,
        PassInternalThreaded,
        PassExternal,
        PassExternalThreaded
    };

    static void render(vyx::DspChain& chain, float** inputs, float** outputs, unsigned frames);
    static float** ownBuffer(vyx::DspChain& chain) { return chain.outputDelegate()->buffer().data(); }
    void feedRecorder(float** pair, unsigned frames);
    void addPreview(float** deviceOutputs, unsigned frames);
    // Hands channels N-n.. to their threads with the given targets, renders the rest here, waits.
    template<class Target> void renderChannels(Target target, unsigned frames);

    std::atomic<int> m_pass { PassInternal };
    bool m_streamInfoPending = true;
    std::vector<vyx::refptr<MixerChannel>> m_channels;
    vyx::refptr<CueChannel> m_cue;
    vyx::refptr<SpeakerChannel> m_speaker;
    vyx::refptr<MainChannel> m_main;
    vyx::refptr<OutputChannel> m_output;
    vyx::refptr<PreviewChannel> m_preview;
    vyx::refptr<HeadphoneChannel> m_headphone;
    vyx::refptr<ChannelRecorder> m_recorder;
    vyx::refptr<MicrophoneSender> m_microphone;
    std::array<qhStreamInfo*, kStreamInfoCount> m_streamInfos {};
    std::array<platform::realtime::Semaphore, 3> m_start;
    std::array<platform::realtime::Semaphore, 3> m_done;
    std::array<std::unique_ptr<MixerChannelThread>, 3> m_threads;
    unsigned m_threadCount;
    unsigned m_channelCount;
    std::atomic<unsigned> m_previewOutputDeck { 0 };
    std::atomic<bool> m_recordInput { true };
};
