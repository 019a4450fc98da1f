#include "Player/PlaylistDeckPlayer.h"

#include "QuorinDazuza/qhStreamInfo.h"

#include <algorithm>
#include <cmath>

PlaylistDeckPlayer::PlaylistDeckPlayer(std::shared_ptr<EventManager> events)
    : SimplePlayer(std::move(events))
    , m_ownedIdleSlot(std::make_unique<TrackSlot>())
    , m_idleSlot(m_ownedIdleSlot.get())
{
    m_ownedIdleSlot->loadNewTrack(nullptr);
    eventManager().registerListener(this, &PlaylistDeckPlayer::onTriggerCrossfade, false);
    eventManager().registerListener(this, &PlaylistDeckPlayer::onLoadIdleTrack, true);
}

PlaylistDeckPlayer::~PlaylistDeckPlayer()
{
    eventManager().unregisterListener(this, &PlaylistDeckPlayer::onTriggerCrossfade, false);
    eventManager().unregisterListener(this, &PlaylistDeckPlayer::onLoadIdleTrack, true);
}

void PlaylistDeckPlayer::onLoadTrack(PlayerEvents::Load* event)
{
    getTrackSlot()->loadNewTrack(std::move(event->reader));
    calculateCrossfadeSamples();
}

void PlaylistDeckPlayer::onLoadIdleTrack(PlaylistDeckEvents::LoadIdleTrack* event)
{
    getIdleTrackSlot()->loadNewTrack(std::move(event->reader));
}

void PlaylistDeckPlayer::setCrossfadeTime(float seconds)
{
    m_crossfadeTime.store(seconds, std::memory_order_relaxed);
    calculateCrossfadeSamples();
}

void PlaylistDeckPlayer::calculateCrossfadeSamples()
{
    const double samples
        = std::ceil(static_cast<double>(m_crossfadeTime.load(std::memory_order_relaxed)) * getTrackSlot()->trackSampleRate());
    m_crossfadeSamples.store(samples > 0.0 ? static_cast<uint32_t>(samples) : 0u, std::memory_order_relaxed);
}

void PlaylistDeckPlayer::lockCrossfadeTime()
{
    m_lockedCrossfadeSamples = crossfadeSamples();
}

float PlaylistDeckPlayer::calculateFadePerBuffer(unsigned int frames) const
{
    return static_cast<float>(frames) / static_cast<float>(m_lockedCrossfadeSamples);
}

void PlaylistDeckPlayer::idle()
{
    eventManager().idle();
    if (m_swapPending.exchange(false, std::memory_order_acq_rel))
        eventManager().executeEventInIdle(PlaylistDeckEvents::Swap());
    if (!isPlaying())
        return;
    TrackSlot* slot = getTrackSlot();
    const uint64_t length = slot->trackLength();
    const uint32_t crossfade = crossfadeSamples();
    // A crossfade longer than the track wraps the difference and is never reached.
    const bool past = crossfade != 0 && static_cast<double>(length - crossfade) < slot->currentTrackPosition();
    if (length != 0 && slot->justFinishedPlayback()) {
        eventManager().executeEventInIdle(PlaylistDeckEvents::TrackEndedWithoutCrossfade());
        return;
    }
    if (m_readyNotified.load(std::memory_order_relaxed))
        return;
    // Tracks of 30 seconds or less never announce a crossfade.
    if (static_cast<double>(length) > 30.0 * slot->trackSampleRate() && past) {
        eventManager().executeEventInIdle(PlaylistDeckEvents::TrackReadyToEndWithCrossfade());
        m_readyNotified.store(true, std::memory_order_relaxed);
    }
}

void PlaylistDeckPlayer::onTriggerCrossfade(PlaylistDeckEvents::TriggerCrossfade*)
{
    m_fadeInGain = 0.0f;
    m_fadeOutGain = 1.0f;
    TrackSlot* incoming = getIdleTrackSlot();
    m_idleSlot.store(getTrackSlot(), std::memory_order_release);
    setTrackSlot(incoming);
    lockCrossfadeTime();
    m_crossfadeCounter = 0;
    m_readyNotified.store(false, std::memory_order_relaxed);
    switchAudioFunction(static_cast<AudioFunction>(&PlaylistDeckPlayer::audioCrossfade));
    calculateCrossfadeSamples();
    m_swapPending.store(true, std::memory_order_release);
}

void PlaylistDeckPlayer::audioCrossfade(float** outputs, unsigned int channels, unsigned int frames)
{
    if (frames == 0)
        return;
    const uint32_t length = m_lockedCrossfadeSamples;
    const unsigned int n = std::min<unsigned int>(frames, m_maxFrames);
    if (n == 0) {
        // No buffers for the outgoing track (never reset): continue with the incoming one alone.
        getTrackSlot()->read(outputs, channels, frames);
        switchAudioFunction(&SimplePlayer::audioPlayback);
        return;
    }
    // A crossfade shorter than one period (zero included) completes in this one.
    const float step = length >= n ? static_cast<float>(n) / static_cast<float>(length) : 1.0f;
    m_fadeInGain += step;
    m_fadeOutGain -= step;
    const float perFrame = step / static_cast<float>(n);

    getTrackSlot()->read(outputs, channels, n);
    if (m_channelCount >= 2) {
        getIdleTrackSlot()->read(m_crossfadeChannels, 2, n);
        if (channels != 0) {
            applyRamp(m_crossfadeChannels, 2, n, m_fadeOutGain, -perFrame);
            applyRamp(outputs, channels, n, m_fadeInGain, perFrame);
            for (unsigned int c = 0; c < std::min(channels, 2u); ++c) {
                for (unsigned int j = 0; j < n; ++j)
                    outputs[c][j] += m_crossfadeChannels[c][j];
            }
        }
    }
    ++m_crossfadeCounter;
    const uint32_t periods = length / n;
    if (periods == 0 || m_crossfadeCounter == periods) {
        switchAudioFunction(&SimplePlayer::audioPlayback);
        m_crossfadeCounter = 0;
    }
}

bool PlaylistDeckPlayer::reset(qhStreamInfo* info)
{
    if (info) {
        const double rate = static_cast<double>(info->getSampleRate());
        getTrackSlot()->setSystemSampleRate(rate);
        getIdleTrackSlot()->setSystemSampleRate(rate);
        m_channelCount = static_cast<uint32_t>(std::max(info->getNumOutputChannels(), 0));
        m_maxFrames = static_cast<uint32_t>(std::max(info->getMaxFrames(), 0));
        m_crossfadeBuffers.resize(m_channelCount);
        for (std::vector<float>& buffer : m_crossfadeBuffers)
            buffer.resize(m_maxFrames, 0.0f);
        for (unsigned int c = 0; c < 2; ++c)
            m_crossfadeChannels[c] = c < m_crossfadeBuffers.size() ? m_crossfadeBuffers[c].data() : nullptr;
    }
    return vyx::Dsp::reset(info);
}
