#include "Player/SimplePlayer.h"

#include "QuorinDazuza/qhStreamInfo.h"

#include <algorithm>

SimplePlayer::SimplePlayer(std::shared_ptr<EventManager> events)
    : m_events(std::move(events))
    , m_ownedSlot(std::make_unique<TrackSlot>())
    , m_slot(m_ownedSlot.get())
    , m_active(&SimplePlayer::audioPaused)
{
    m_ownedSlot->loadNewTrack(nullptr);
    m_events->registerListener(this, &SimplePlayer::onDeactivate, false);
    m_events->registerListener(this, &SimplePlayer::onLoadTrack, true);
    m_events->registerListener(this, &SimplePlayer::onUnLoadTrack, true);
    m_events->registerListener(this, &SimplePlayer::onPlayPause, false);
}

SimplePlayer::~SimplePlayer()
{
    m_events->unregisterListener(this, &SimplePlayer::onDeactivate, false);
    m_events->unregisterListener(this, &SimplePlayer::onLoadTrack, true);
    m_events->unregisterListener(this, &SimplePlayer::onUnLoadTrack, true);
    m_events->unregisterListener(this, &SimplePlayer::onPlayPause, false);
}

void SimplePlayer::audio(unsigned int, float**, unsigned int outputChannels, float** outputs, unsigned int frames,
    long&, long)
{
    m_events->processAudioEvents();
    (this->*m_active)(outputs, outputChannels, frames);
}

bool SimplePlayer::reset(qhStreamInfo* info)
{
    if (info)
        m_ownedSlot->setSystemSampleRate(static_cast<double>(info->getSampleRate()));
    return vyx::Dsp::reset(info);
}

// The fade spans one whole period: the rate is divided by 0.01, which at every rate in use exceeds
// the period.
unsigned int SimplePlayer::fadeLength(unsigned int frames) const
{
    const double limit = getTrackSlot()->systemSampleRate() / static_cast<double>(0.01f);
    const unsigned int length = static_cast<unsigned int>(std::min(static_cast<double>(frames), limit));
    return std::max(length, 1u);
}

void SimplePlayer::applyRamp(float** channels, unsigned int count, unsigned int frames, float from, float step)
{
    for (unsigned int c = 0; c < std::min(count, 2u); ++c) {
        float g = from;
        for (unsigned int j = 0; j < frames; ++j) {
            channels[c][j] *= std::clamp(g, 0.0f, 1.0f);
            g += step;
        }
    }
}

void SimplePlayer::audioPlayback(float** outputs, unsigned int channels, unsigned int frames)
{
    getTrackSlot()->read(outputs, channels, frames);
}

void SimplePlayer::audioPaused(float** outputs, unsigned int channels, unsigned int frames)
{
    if (channels == 0 || frames == 0)
        return;
    for (unsigned int c = 0; c < channels; ++c)
        std::fill(outputs[c], outputs[c] + frames, 0.0f);
}

void SimplePlayer::audioFadePlayback(float** outputs, unsigned int channels, unsigned int frames)
{
    TrackSlot* slot = getTrackSlot();
    if (!slot->readyForPlayback())
        return;
    slot->read(outputs, channels, frames);
    const unsigned int length = fadeLength(frames);
    applyRamp(outputs, channels, frames, 0.0f, 1.0f / static_cast<float>(length));
    switchAudioFunction(&SimplePlayer::audioPlayback);
}

void SimplePlayer::audioFadePaused(float** outputs, unsigned int channels, unsigned int frames)
{
    const unsigned int length = fadeLength(frames);
    getTrackSlot()->read(outputs, channels, std::min(length, frames));
    applyRamp(outputs, channels, frames, 1.0f, -1.0f / static_cast<float>(length));
    switchAudioFunction(&SimplePlayer::audioPaused);
}

void SimplePlayer::onPlayPause(PlayerEvents::PlayPause* event)
{
    const int action = event->action();
    const bool play = action == 0 ? !isPlaying() : action == 1;
    switchAudioFunction(play ? &SimplePlayer::audioFadePlayback : &SimplePlayer::audioFadePaused);
    setPlaying(play);
    event->setPlaying(play);
}

void SimplePlayer::onDeactivate(PlayerEvents::Deactivate* event)
{
    switchAudioFunction(&SimplePlayer::audioFadePaused);
    setPlaying(false);
    event->setPlaying(false);
}

void SimplePlayer::onLoadTrack(PlayerEvents::Load* event)
{
    getTrackSlot()->loadNewTrack(std::move(event->reader));
}

void SimplePlayer::onUnLoadTrack(PlayerEvents::UnLoad*)
{
    unload();
}

void SimplePlayer::unload()
{
    getTrackSlot()->loadNewTrack(nullptr);
}

void SimplePlayer::idle()
{
    m_events->idle();
    if (!isPlaying())
        return;
    TrackSlot* slot = getTrackSlot();
    if (slot->trackLength() == 0)
        return;
    if (slot->justFinishedPlayback())
        m_events->executeEventInIdle(PlayerEvents::TrackEnded());
}

double SimplePlayer::getTrackLengthSeconds() const
{
    const double rate = getTrackSlot()->trackSampleRate();
    return rate > 0.0 ? static_cast<double>(getTrackLengthSamples()) / rate : 0.0;
}

double SimplePlayer::getCurrentTimeSeconds() const
{
    const double rate = getTrackSlot()->trackSampleRate();
    return rate > 0.0 ? getTrackSlot()->currentTrackPosition() / rate : 0.0;
}

double SimplePlayer::getRemainingTimeSeconds() const
{
    const double rate = getTrackSlot()->trackSampleRate();
    if (!(rate > 0.0))
        return 0.0;
    return static_cast<double>(getTrackLengthSamples()) / rate - getTrackSlot()->currentTrackPosition() / rate;
}
