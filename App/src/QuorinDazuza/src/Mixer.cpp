#include "QuorinDazuza/Mixer.h"

#include "QuorinDazuza/ChannelRecorder.h"

#include "Platform/RealtimeThread.h"

#include <QtGlobal>

namespace {

bool complete(float** pair)
{
    return pair && pair[0] && pair[1];
}

template<class Chain> vyx::refptr<Chain> makeChain()
{
    vyx::refptr<Chain> chain = vyx::make<Chain>();
    chain->setOutputDelegate(vyx::make<vyx::AudioDelegate>().get());
    return chain;
}

} // namespace

Mixer::Mixer(unsigned channels)
    : m_threadCount(channels - 1)
    , m_channelCount(channels)
{
    Q_ASSERT(channels >= 1 && channels <= kMaxChannels);
    for (qhStreamInfo*& info : m_streamInfos) {
        info = new qhStreamInfo();
        info->setNumOutputChannels(6);
        info->setNumInputChannels(6);
    }
    m_cue = makeChain<CueChannel>();
    m_main = makeChain<MainChannel>();
    m_output = makeChain<OutputChannel>();
    m_speaker = makeChain<SpeakerChannel>();
    m_preview = makeChain<PreviewChannel>();
    m_headphone = makeChain<HeadphoneChannel>();
    m_output->registerAudioDelegate(m_main->outputDelegate());
    m_speaker->registerAudioDelegate(m_main->outputDelegate());
    m_recorder = vyx::make<ChannelRecorder>();
    m_microphone = vyx::make<MicrophoneSender>();
    for (unsigned i = 0; i < channels; ++i) {
        vyx::refptr<MixerChannel> channel = makeChain<MixerChannel>();
        m_main->registerAudioDelegate(channel->outputDelegate());
        m_channels.push_back(channel);
    }
    for (unsigned k = 0; k < m_threadCount; ++k) {
        m_threads[k]
            = std::make_unique<MixerChannelThread>(std::max(2 - static_cast<int>(k), 0), &m_start[k], &m_done[k]);
        m_threads[k]->registerRenderer(std::make_shared<MixerChannelRenderer>(m_channels[k + 1]));
        m_threads[k]->startThread(MixerChannelThread::kPriorityLevel);
    }
}

Mixer::~Mixer()
{
    for (unsigned k = 0; k < m_threadCount; ++k) {
        m_threads[k]->requestStop();
        m_start[k].release();
        m_threads[k]->stopThread();
    }
    for (qhStreamInfo*& info : m_streamInfos) {
        delete info;
        info = nullptr;
    }
    for (unsigned k = m_threads.size(); k-- > 0;) {
        m_threads[k].reset();
    }
}

void Mixer::render(vyx::DspChain& chain, float** inputs, float** outputs, unsigned frames)
{
    long position = 0;
    chain.audio(2, inputs, 2, outputs, frames, position, 0);
}

void Mixer::feedRecorder(float** pair, unsigned frames)
{
    long position = 0;
    m_recorder->audio(2, pair, 0, nullptr, frames, position, 0);
}

void Mixer::audio(float** mainPair, float** deviceOutputs, float** headphonePair, float** speakerPair,
    float** recordInputPair, float** cueInputPair, float** unused, float** microphonePair, unsigned frames)
{
    switch (m_pass.load()) {
    case PassInternal:
        audioInternal(mainPair, deviceOutputs, headphonePair, speakerPair, recordInputPair, cueInputPair, unused,
            microphonePair, frames);
        break;
    case PassInternalThreaded:
        audioInternalThreaded(mainPair, deviceOutputs, headphonePair, speakerPair, recordInputPair, cueInputPair,
            unused, microphonePair, frames);
        break;
    case PassExternal:
        audioExternal(mainPair, deviceOutputs, headphonePair, speakerPair, recordInputPair, cueInputPair, unused,
            microphonePair, frames);
        break;
    default:
        audioExternalThreaded(mainPair, deviceOutputs, headphonePair, speakerPair, recordInputPair, cueInputPair,
            unused, microphonePair, frames);
        break;
    }
}

void Mixer::audioInternal(float** mainPair, float**, float** headphonePair, float** speakerPair, float**, float**,
    float**, float**, unsigned frames)
{
    if (!mainPair || !headphonePair) {
        return;
    }
    for (const auto& channel : m_channels) {
        render(*channel, nullptr, ownBuffer(*channel), frames);
    }
    render(*m_main, nullptr, ownBuffer(*m_main), frames);
    render(*m_output, nullptr, ownBuffer(*m_output), frames);
    float** out = ownBuffer(*m_output);
    const int n = static_cast<int>(frames);
    if (mainPair[0] && mainPair[0] == mainPair[1]) {
        // A mono output: half of each side.
        vyx::AudioBufferUtils::addWithGain(mainPair[0], out[0], n, 0.5f);
        vyx::AudioBufferUtils::addWithGain(mainPair[0], out[1], n, 0.5f);
    } else if (complete(mainPair)) {
        vyx::AudioBufferUtils::stereoAdd(mainPair, out, n);
    }
    feedRecorder(mainPair, frames);
    if (complete(headphonePair)) {
        render(*m_headphone, ownBuffer(*m_main), ownBuffer(*m_headphone), frames);
        vyx::AudioBufferUtils::stereoAdd(headphonePair, ownBuffer(*m_headphone), n);
    }
    if (complete(speakerPair)) {
        render(*m_speaker, nullptr, speakerPair, frames);
    }
}

template<class Target> void Mixer::renderChannels(Target target, unsigned frames)
{
    const unsigned first = m_channelCount - m_threadCount;
    for (unsigned k = 0; k < m_threadCount; ++k) {
        float** pair = target(first + k);
        m_threads[k]->prepareRun(0, frames, pair ? pair[0] : nullptr, pair ? pair[1] : nullptr);
        m_start[k].release();
    }
    for (unsigned i = 0; i < first; ++i) {
        float** pair = target(i);
        if (complete(pair)) {
            render(*m_channels[i], nullptr, pair, frames);
        }
    }
    // The one wait the audio thread makes: its channel threads finishing this period.
    platform::realtime::ScopedAllow waitForChannels;
    for (unsigned k = 0; k < m_threadCount; ++k) {
        m_done[k].acquire();
    }
}

void Mixer::audioInternalThreaded(float** mainPair, float**, float** headphonePair, float** speakerPair,
    float** recordInputPair, float**, float**, float** microphonePair, unsigned frames)
{
    if (!mainPair && complete(recordInputPair) && m_recordInput.load()) {
        feedRecorder(recordInputPair, frames);
        return;
    }
    if (!headphonePair) {
        return;
    }
    const bool microphone = complete(microphonePair);
    if (microphone) {
        m_microphone->setPair(microphonePair);
    }
    renderChannels([this](unsigned i) { return ownBuffer(*m_channels[i]); }, frames);
    float** main = ownBuffer(*m_main);
    render(*m_main, nullptr, main, frames);
    if (complete(speakerPair)) {
        render(*m_speaker, nullptr, ownBuffer(*m_speaker), frames);
        vyx::AudioBufferUtils::stereoAdd(speakerPair, ownBuffer(*m_speaker), static_cast<int>(frames));
    }
    if (microphone) {
        // After the speaker took the main mix: the booth never carries the microphone.
        vyx::AudioBufferUtils::stereoAdd(main, microphonePair, static_cast<int>(frames));
    }
    if (mainPair) {
        render(*m_output, nullptr, mainPair, frames);
    }
    if (!m_recordInput.load()) {
        feedRecorder(main, frames);
    }
    if (complete(headphonePair)) {
        render(*m_headphone, main, headphonePair, frames);
    }
}

void Mixer::addPreview(float** deviceOutputs, unsigned frames)
{
    render(*m_preview, nullptr, ownBuffer(*m_preview), frames);
    const unsigned p = m_previewOutputDeck.load();
    float** preview = ownBuffer(*m_preview);
    const int n = static_cast<int>(frames);
    if (deviceOutputs[2 * p]) {
        vyx::AudioBufferUtils::add(deviceOutputs[2 * p], preview[0], n);
    }
    if (deviceOutputs[2 * p + 1]) {
        vyx::AudioBufferUtils::add(deviceOutputs[2 * p + 1], preview[1], n);
    }
}

void Mixer::audioExternal(float**, float** deviceOutputs, float** headphonePair, float** speakerPair,
    float** recordInputPair, float** cueInputPair, float**, float**, unsigned frames)
{
    if (deviceOutputs) {
        for (unsigned i = 0; i < m_channelCount; ++i) {
            if (complete(deviceOutputs + 2 * i)) {
                render(*m_channels[i], nullptr, deviceOutputs + 2 * i, frames);
            }
        }
        addPreview(deviceOutputs, frames);
    }
    if (complete(headphonePair)) {
        render(*m_cue, complete(cueInputPair) ? cueInputPair : nullptr, headphonePair, frames);
    }
    if (complete(speakerPair)) {
        render(*m_speaker, nullptr, speakerPair, frames);
    }
    if (complete(recordInputPair)) {
        long position = 0;
        m_output->audio(2, recordInputPair, 0, nullptr, frames, position, 0);
    }
}

void Mixer::audioExternalThreaded(float**, float** deviceOutputs, float**, float** speakerPair, float** recordInputPair,
    float**, float**, float**, unsigned frames)
{
    if (complete(recordInputPair)) {
        feedRecorder(recordInputPair, frames);
    }
    if (!deviceOutputs) {
        return;
    }
    renderChannels([deviceOutputs](unsigned i) { return deviceOutputs + 2 * i; }, frames);
    addPreview(deviceOutputs, frames);
    if (complete(speakerPair)) {
        render(*m_speaker, nullptr, speakerPair, frames);
    }
}

void Mixer::setInternalMixerMode(MixerMode mode)
{
    switch (mode) {
    case Internal:
        m_pass.store(PassInternalThreaded);
        break;
    case External:
        m_pass.store(m_channelCount > 1 ? PassExternalThreaded : PassExternal);
        break;
    default:
        qFatal("Invalid mixermode selected!");
    }
}

void Mixer::updateStreamInfo(float sampleRate, int)
{
    if (!m_streamInfoPending && m_streamInfos[0]->getSampleRate() == sampleRate) {
        return;
    }
    for (qhStreamInfo* info : m_streamInfos) {
        info->setSampleRate(sampleRate);
    }
    for (unsigned i = 0; i < m_channelCount; ++i) {
        m_channels[i]->reset(m_streamInfos[i]);
    }
    m_cue->reset(m_streamInfos[Cue]);
    m_speaker->reset(m_streamInfos[Speaker]);
    m_main->reset(m_streamInfos[Main]);
    m_output->reset(m_streamInfos[Output]);
    m_preview->reset(m_streamInfos[Preview]);
    m_headphone->reset(m_streamInfos[Headphone]);
    m_recorder->reset(m_streamInfos[Recorder]);
    m_streamInfoPending = false;
}

void Mixer::idle()
{
    for (const auto& channel : m_channels) {
        channel->idle();
    }
    m_preview->idle();
    m_speaker->idle();
    m_cue->idle();
    m_main->idle();
    m_output->idle();
    m_recorder->idle();
}
