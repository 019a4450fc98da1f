#include "QuorinDazuza/DazuzaNeighbours.h"

#include "QuorinDazuza/Mixer.h"

DeckControl::~DeckControl() = default;

MixerChannelControl::MixerChannelControl(unsigned index)
    : m_index(index)
{ }

MixerChannelControl::~MixerChannelControl() = default;

MixerControl::MixerControl(vyx::refptr<Mixer> mixer)
    : m_mixer(std::move(mixer))
{
    const unsigned count = m_mixer ? m_mixer->channelCount() : 0;
    for (unsigned i = 0; i < count; ++i) {
        m_channels.push_back(vyx::make<MixerChannelControl>(i));
    }
}

MixerControl::~MixerControl() = default;

MixerChannelControl* MixerControl::channelControl(unsigned index) const
{
    return index < m_channels.size() ? m_channels[index].get() : nullptr;
}
