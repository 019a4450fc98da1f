#include "QuorinDazuza/DazuzaParts.h"

#include "QuorinDazuza/Mixer.h"

#include "Quorin/Configuration.h"

#include "StateMap/StateNode.h"

#include <algorithm>

DazuzaDeck::~DazuzaDeck() = default;
DazuzaSyncLead::~DazuzaSyncLead() = default;
DazuzaSyncControl::~DazuzaSyncControl() = default;
DazuzaBeatKeeper::~DazuzaBeatKeeper() = default;
DazuzaParts::~DazuzaParts() = default;

namespace {

class StandInDeck : public DazuzaDeck
{
public:
    bool isPlaying() override { return false; }
    void instantDoubleAudio(long long) override { }
    void processAudioEvents() override { }
    void idle() override { }
    void setScratchSampleRate(float) override { }
    void onQuit() override { }
};

class StandInSyncLead : public DazuzaSyncLead
{
public:
    void idle() override { }
    double syncLeadTempo() override { return m_tempo; }
    void setSyncLeadTempo(double tempo) override { m_tempo = tempo; }

private:
    double m_tempo = 120.0;
};

class StandInSyncControl : public DazuzaSyncControl
{
public:
    void globalSyncableAudio(float, int) override { }
    void idle() override { }
    void onQuit() override { }
};

class StandInBeatKeeper : public DazuzaBeatKeeper
{
public:
    void updateAllDeckBeats() override { }
    void updateBeatsProperties() override { }
    void updateOnBeatWithOtherDecks() override { }
};

class StandInParts : public DazuzaParts
{
public:
    // One channel per deck, each with its trim at 0 dB reference and, where the model has one,
    // its channel fader.
    vyx::refptr<MixerControl> createMixerControl(
        RefcountedStateNode* dazuza, const vyx::refptr<StateMap>& map, unsigned decks) override
    {
        const unsigned channels = std::clamp(decks, 1u, Mixer::kMaxChannels);
        auto control = vyx::make<MixerControl>(vyx::make<Mixer>(channels));
        control->attachToTree(dazuza, map);
        const bool volume = Configuration::hasChannelVolumeControl(map.get());
        for (unsigned i = 0; i < control->channelControlCount(); ++i) {
            control->channelControl(i)->setupTrim(0.0f);
            if (volume)
                control->channelControl(i)->setupVolumeSlider();
        }
        return control;
    }
    vyx::refptr<DazuzaDeck> createDeck(unsigned, RefcountedStateNode*, const vyx::refptr<StateMap>&) override
    {
        return vyx::make<StandInDeck>();
    }
    vyx::refptr<DazuzaSyncLead> createSyncLead(RefcountedStateNode*, const vyx::refptr<StateMap>&) override
    {
        return vyx::make<StandInSyncLead>();
    }
    vyx::refptr<DazuzaSyncControl> createSyncControl(RefcountedStateNode*, const vyx::refptr<StateMap>&) override
    {
        return vyx::make<StandInSyncControl>();
    }
    vyx::refptr<DazuzaBeatKeeper> createBeatKeeper(RefcountedStateNode*, const vyx::refptr<StateMap>&) override
    {
        return vyx::make<StandInBeatKeeper>();
    }
};

} // namespace

std::unique_ptr<DazuzaParts> makeStandInDazuzaParts()
{
    return std::make_unique<StandInParts>();
}
