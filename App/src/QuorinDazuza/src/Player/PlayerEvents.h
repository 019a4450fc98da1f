#pragma once

#include "Modifiers/EventManager.h"

#include "FileFormats/vyxAudioFormatReader.h"

#include <memory>

namespace PlayerEvents {

// A play request: action 0 toggles, 1 plays, anything else pauses. The handler writes whether the
// player now plays.
class PlayState : public Event
{
public:
    explicit PlayState(int action = 0)
        : m_action(action)
    {
    }
    int action() const { return m_action; }
    virtual void setPlaying(bool playing) { m_playing = playing; }
    bool playing() const { return m_playing; }

private:
    int m_action;
    bool m_playing = false;
};

class PlayPause : public PlayState
{
public:
    using PlayState::PlayState;
};

class Deactivate : public PlayState
{
public:
    using PlayState::PlayState;
};

// Owns its reader until the handler takes it; an event freed unhandled frees the reader on the
// idle thread.
class Load : public Event
{
public:
    explicit Load(std::unique_ptr<vyxAudioFormatReader> r = nullptr)
        : reader(std::move(r))
    {
    }
    std::unique_ptr<vyxAudioFormatReader> reader;
};

class UnLoad : public Event
{
};

class TrackEnded : public Event
{
};

} // namespace PlayerEvents

namespace PlaylistDeckEvents {

class TriggerCrossfade : public PlayerEvents::PlayState
{
public:
    using PlayState::PlayState;
};

class LoadIdleTrack : public Event
{
public:
    explicit LoadIdleTrack(std::unique_ptr<vyxAudioFormatReader> r = nullptr)
        : reader(std::move(r))
    {
    }
    std::unique_ptr<vyxAudioFormatReader> reader;
};

class TrackReadyToEndWithCrossfade : public Event
{
};

class TrackEndedWithoutCrossfade : public Event
{
};

class Swap : public Event
{
};

} // namespace PlaylistDeckEvents
