#pragma once

#include <vyx/refcounted.h>

#include <vector>

class Mixer;
class MixerChannel;
class RefcountedStateNode;
class StateMap;
class StateNode;
class TrimControl;
namespace djfx {
struct ChannelFaderCurveProvider;
}
template <class CurveProvider>
class VolumeControl;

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

    // Main thread. The channel's node "Channel<index + 1>" under the mixer's node, and the chain
    // its faders go into.
    void attach(StateNode* mixerNode, const vyx::refptr<StateMap>& stateMap, MixerChannel* chain);
    // The trim into slot 1 of the chain ("Knob" observed only).
    void setupTrim(float referenceDecibels);
    // The channel fader into slot 5 ("Level" starts at 102).
    void setupVolumeSlider();
    // The channel fader's target gain; 1.0 without a fader. Any thread.
    float volume() const;
    TrimControl* trimControl() const { return m_trim.get(); }
    VolumeControl<djfx::ChannelFaderCurveProvider>* volumeControl() const { return m_volume.get(); }

private:
    unsigned m_index;
    vyx::refptr<RefcountedStateNode> m_node;
    vyx::refptr<MixerChannel> m_chain;
    vyx::refptr<TrimControl> m_trim;
    vyx::refptr<VolumeControl<djfx::ChannelFaderCurveProvider>> m_volume;
};

// The mixer control: the mixer and one channel control per mixer channel, in index order.
class MixerControl : public vyx::refcounted
{
public:
    explicit MixerControl(vyx::refptr<Mixer> mixer);
    ~MixerControl() override;

    Mixer* mixer() const { return m_mixer.get(); }
    // Main thread: the node "Mixer" under the given parent, with one channel node per channel.
    void attachToTree(StateNode* parent, const vyx::refptr<StateMap>& stateMap);
    RefcountedStateNode* node() const { return m_node.get(); }
    unsigned channelControlCount() const { return static_cast<unsigned>(m_channels.size()); }
    // Null for an index at or beyond the count.
    MixerChannelControl* channelControl(unsigned index) const;

private:
    vyx::refptr<Mixer> m_mixer;
    vyx::refptr<RefcountedStateNode> m_node;
    std::vector<vyx::refptr<MixerChannelControl>> m_channels;
};
