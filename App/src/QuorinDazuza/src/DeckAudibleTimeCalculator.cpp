#include "QuorinDazuza/DeckAudibleTimeCalculator.h"

DeckAudibleTimeCalculator::DeckAudibleTimeCalculator(
    unsigned index, vyx::refptr<MixerControl> mixerControl, vyx::refptr<DeckControl> deck)
    : m_channelControl(mixerControl ? mixerControl->channelControl(index) : nullptr)
    , m_deck(std::move(deck))
{ }

DeckAudibleTimeCalculator::~DeckAudibleTimeCalculator() = default;

void DeckAudibleTimeCalculator::audio(unsigned frames)
{
    if (frames == 0) {
        return;
    }
    const double rate = m_sampleRate.load();
    if (!(rate > 0.0)) {
        return;
    }
    if (m_deck && m_deck->isPlaying()) {
        m_audibleTime.store(m_audibleTime.load() + static_cast<double>(frames) / rate);
    } else {
        m_audibleTime.store(0.0);
    }
}
