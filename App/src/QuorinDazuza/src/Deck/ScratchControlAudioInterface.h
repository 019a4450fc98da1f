#pragma once

#include <vyx/refcounted.h>

// The deck's play state as an integer: 0 paused, 1 stopped immediately, 2 paused with slip mode
// on, 3 cueing, 4 playing.
struct PlayState;

// The audio side of a deck's scratching. The track deck calls it every audio period and on
// play-state and key-lock changes; the deck's scratch receiver forwards speed changes to it.
// Implementers are counted (vyx::refcounted supplies the counting).
class ScratchControlAudioInterface : public virtual vyx::Irefcounted
{
public:
    ~ScratchControlAudioInterface() override = default;

    virtual void idle() = 0;
    virtual void setSpeedMultiplier(const double& multiplier) = 0;
    virtual void setTimeStretching(bool active) = 0;
    // Audio thread: channel pointers, frame count, the deck's current beat.
    virtual void audio(float** channels, unsigned int frames, double beat) = 0;
    virtual void setPlayState(const PlayState& state) = 0;
    // Audio thread; one load and one store of a double.
    virtual double tempo() { return m_tempo; }
    virtual void setTempo(double tempo) { m_tempo = tempo; }
    virtual void trackLoaded() { }

protected:
    double m_tempo = 0.0;
};

// Stands in while no scratch control is connected to a deck: accepts every call, remembers the
// last tempo and does nothing else, so the deck always has an object to call.
class DummyScratchControlAudioInterface : public ScratchControlAudioInterface, public vyx::refcounted
{
public:
    void idle() override { }
    void setSpeedMultiplier(const double&) override { }
    void setTimeStretching(bool) override { }
    void audio(float**, unsigned int, double) override { }
    void setPlayState(const PlayState&) override { }
};

// Base of a deck's scratch receiver (the deck's track control). Its current interface is never
// empty: its own dummy until a scratch control connects, and again after it leaves.
class ScratchReceiver : public virtual vyx::Irefcounted
{
public:
    ScratchReceiver();
    ~ScratchReceiver() override;
    ScratchReceiver(const ScratchReceiver&) = delete;
    ScratchReceiver& operator=(const ScratchReceiver&) = delete;

    // No reference added.
    DummyScratchControlAudioInterface* dummyInterface() const { return m_dummy.get(); }
    ScratchControlAudioInterface* controlAudioInterface() const { return m_current.get(); }

    // Adds a reference to the new interface before the previous one is released, so making the
    // current interface current again keeps it alive.
    virtual void setControlAudioInterface(ScratchControlAudioInterface* interface);
    void setSpeedMultiplier(const double& multiplier);

private:
    vyx::refptr<ScratchControlAudioInterface> m_current;
    vyx::refptr<DummyScratchControlAudioInterface> m_dummy;
};
