#include "Mixer/PreviewChannelControl.h"

#include "Player/SimplePlayer.h"

#include "QuorinDazuza/MixerChannels.h"

#include "Quorin/Configuration.h"

PreviewChannelControl::PreviewChannelControl(
    StateNodeDefinition definition, PreviewChannel* channel, SimplePlayer* player, float trimBaseDecibels)
    : StateNode(std::move(definition))
    , m_channel(channel)
{
    if (!m_channel)
        return;
    m_channel->setDspToSlot(player, 0);
    StateMap* map = stateMap().get();
    if (Configuration::isConsole(map)) {
        if (Configuration::hasPreviewTrim(map)) {
            m_trim = vyx::make<TrimControl>(this, stateMap(), trimBaseDecibels, Observe | Persistent);
            addChildNode(m_trim.get());
            m_channel->setDspToSlot(m_trim->getTrimFader().get(), 1);
        }
        m_volume = vyx::make<VolumeControl<djfx::ChannelFaderCurveProvider>>(this, stateMap(), 127, 1.0f);
        m_channel->setDspToSlot(m_volume->fader().get(), 2);
    }
    if (Configuration::isPlayer(map)) {
        m_pad = vyx::make<ChannelPad>(kPadGain);
        m_channel->setDspToSlot(m_pad.get(), 3);
    }
}

PreviewChannelControl::~PreviewChannelControl()
{
    m_pad.reset();
    m_volume.reset();
    m_trim.reset();
    m_channel.reset();
}
