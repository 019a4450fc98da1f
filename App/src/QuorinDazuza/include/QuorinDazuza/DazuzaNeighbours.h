#pragma once

#include <vyx/refcounted.h>

#include <vector>

class Mixer;

// What the audio core needs of the deck and the mixer-and-effects subsystems, which own these
// classes and replace this file: a deck's play state, and the mixer control's per-channel
// controls.

// A deck (deck subsystem).
class DeckControl : public virtual vyx::refcounted
{
public:
    ~DeckControl() override;
    // Any thread, the audio thread included: whether the deck's transport runs.
    virtual bool isPlaying() = 0;
};

// The control of one mixer channel (mixer-and-effects subsystem).
class MixerChannelControl : public vyx::refcounted
{
public:
    explicit MixerChannelControl(unsigned index);
    ~MixerChannelControl() override;
    unsigned index() const { return m_index; }

private:
    unsigned m_index;
};

// The mixer control: the mixer and one channel control per mixer channel, in index order.
class MixerControl : public vyx::refcounted
{
public:
    explicit MixerControl(vyx::refptr<Mixer> mixer);
    ~MixerControl() override;

    Mixer* mixer() const { return m_mixer.get(); }
    unsigned channelControlCount() const { return static_cast<unsigned>(m_channels.size()); }
    // Null for an index at or beyond the count.
    MixerChannelControl* channelControl(unsigned index) const;

private:
    vyx::refptr<Mixer> m_mixer;
    std::vector<vyx::refptr<MixerChannelControl>> m_channels;
};
