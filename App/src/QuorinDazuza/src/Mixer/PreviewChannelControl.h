#pragma once

#include "Deck/TrimControl.h"
#include "Mixer/ChannelPad.h"
#include "Mixer/VolumeControl.h"

#include "StateMap/StateNode.h"

class PreviewChannel;
class SimplePlayer;

// The node "Preview" of the mixer control: fills the mixer's preview chain once with the preview
// player and, as the model has them, a trim fader and a volume fader (consoles) or a fixed pad
// (players).
class PreviewChannelControl : public StateNode
{
public:
    // trimBaseDecibels: −(20 × log10(decks) + 2) dB on the models that have a preview trim.
    PreviewChannelControl(StateNodeDefinition definition, PreviewChannel* channel, SimplePlayer* player,
        float trimBaseDecibels);
    ~PreviewChannelControl() override;

    // The pad's gain, about −4 dB.
    static constexpr float kPadGain = 0.6309570074081421f;

    TrimControl* trimControl() const { return m_trim.get(); }
    VolumeControl<djfx::ChannelFaderCurveProvider>* volumeControl() const { return m_volume.get(); }
    ChannelPad* pad() const { return m_pad.get(); }

private:
    vyx::refptr<PreviewChannel> m_channel;
    vyx::refptr<TrimControl> m_trim;
    vyx::refptr<VolumeControl<djfx::ChannelFaderCurveProvider>> m_volume;
    vyx::refptr<ChannelPad> m_pad;
};
