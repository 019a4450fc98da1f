#pragma once

#include "QuorinDazuza/DazuzaNeighbours.h"

#include <vyx/refcounted.h>

#include <atomic>

// How long one deck has been playing without a break, in seconds of audio: grows by each period
// while the deck plays, back to 0 in any period in which it does not. Read by key sync.
class DeckAudibleTimeCalculator : public vyx::refcounted
{
public:
    DeckAudibleTimeCalculator(unsigned index, vyx::refptr<MixerControl> mixerControl, vyx::refptr<DeckControl> deck);
    ~DeckAudibleTimeCalculator() override;

    // Client thread (audio format changes).
    void setSampleRate(double rate) { m_sampleRate.store(rate); }
    // Audio thread: one period.
    void audio(unsigned frames);
    // Any thread.
    double audibleTime() const { return m_audibleTime.load(); }

private:
    vyx::refptr<MixerChannelControl> m_channelControl;
    vyx::refptr<DeckControl> m_deck;
    std::atomic<double> m_audibleTime { 0.0 };
    std::atomic<double> m_sampleRate { 0.0 };
};
