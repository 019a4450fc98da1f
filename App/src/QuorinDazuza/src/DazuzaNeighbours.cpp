#include "QuorinDazuza/DazuzaNeighbours.h"

#include "QuorinDazuza/Mixer.h"
#include "QuorinDazuza/MixerChannels.h"

#include "Deck/TrimControl.h"
#include "Mixer/VolumeControl.h"

#include "StateMap/StateNode.h"

#include <string>

DeckControl::~DeckControl() = default;

MixerChannelControl::MixerChannelControl(unsigned index)
    : m_index(index)
{ }

MixerChannelControl::~MixerChannelControl() = default;

void MixerChannelControl::attach(StateNode* mixerNode, const vyx::refptr<StateMap>& stateMap, MixerChannel* chain)
{
    m_node = vyx::make<RefcountedStateNode>(mixerNode, "Channel" + std::to_string(m_index + 1), stateMap, false);
    mixerNode->addChildNode(m_node.get());
    m_chain = chain;
}

void MixerChannelControl::setupTrim(float referenceDecibels)
{
    if (!m_node || !m_chain)
        return;
    m_trim = vyx::make<TrimControl>(m_node.get(), m_node->stateMap(), referenceDecibels, StateNode::Observe);
    m_node->addChildNode(m_trim.get());
    m_chain->setDspToSlot(m_trim->getTrimFader().get(), 1);
}

void MixerChannelControl::setupVolumeSlider()
{
    if (!m_node || !m_chain)
        return;
    m_volume = vyx::make<VolumeControl<djfx::ChannelFaderCurveProvider>>(m_node.get(), m_node->stateMap(), 102, 1.0f);
    m_node->addChildNode(m_volume.get());
    m_chain->setDspToSlot(m_volume->fader().get(), 5);
}

float MixerChannelControl::volume() const
{
    return m_volume ? m_volume->fader()->targetGain() : 1.0f;
}

MixerControl::MixerControl(vyx::refptr<Mixer> mixer)
    : m_mixer(std::move(mixer))
{
    const unsigned count = m_mixer ? m_mixer->channelCount() : 0;
    for (unsigned i = 0; i < count; ++i) {
        m_channels.push_back(vyx::make<MixerChannelControl>(i));
    }
}

MixerControl::~MixerControl() = default;

void MixerControl::attachToTree(StateNode* parent, const vyx::refptr<StateMap>& stateMap)
{
    m_node = vyx::make<RefcountedStateNode>(parent, "Mixer", stateMap, false);
    for (const vyx::refptr<MixerChannelControl>& channel : m_channels)
        channel->attach(m_node.get(), stateMap, m_mixer->mixerChannel(channel->index()));
}

MixerChannelControl* MixerControl::channelControl(unsigned index) const
{
    return index < m_channels.size() ? m_channels[index].get() : nullptr;
}
