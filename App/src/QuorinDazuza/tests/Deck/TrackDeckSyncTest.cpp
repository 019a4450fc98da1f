#include "TrackDeckTestSupport.h"

#include <stdexcept>

using namespace decktest;

namespace {

struct SyncListener
{
    std::vector<double> phaseResets;
    std::vector<double> leadTempi;
    std::vector<unsigned> numSamples;
    int followers = 0;
    int leadInfoRequests = 0;
    void onPhaseReset(SyncEvents::RequestPhaseReset* e) { phaseResets.push_back(e->value); }
    void onLead(SyncEvents::SyncAsLead* e)
    {
        leadTempi.push_back(e->SyncEvents::TempoAspect::value);
        numSamples.push_back(e->SyncEvents::NumSamplesAspect::value);
    }
    void onFollower(SyncEvents::SyncAsFollower* e)
    {
        ++followers;
        numSamples.push_back(e->SyncEvents::NumSamplesAspect::value);
    }
    void onLeadInfo(SyncEvents::RequestSyncLeadInfo*) { ++leadInfoRequests; }
};

// Raises the sync lead's phase reset from inside the deck's render pass, as a modifier would.
class PhaseResettingScratch : public ScratchControlAudioInterface, public vyx::refcounted
{
public:
    explicit PhaseResettingScratch(EventManager* events)
        : m_events(events)
    {
    }
    void idle() override { }
    void setSpeedMultiplier(const double&) override { }
    void setTimeStretching(bool) override { }
    void audio(float**, unsigned, double) override
    {
        SyncEvents::ResetSyncLeadPhase reset;
        m_events->executeEventInAudio(&reset);
    }
    void setPlayState(const PlayState&) override { }

private:
    EventManager* m_events;
};

class RecordingSyncControl : public DeckSyncControlInjection, public vyx::refcounted
{
public:
    void scheduleSwitchToTempoSyncForIdleCall() override { ++switches; }
    void scheduleDisableSyncLeadAndRequestAutoSyncLeadIfNeeded(bool requestAutoSyncLead) override
    {
        disables.push_back(requestAutoSyncLead);
    }
    int switches = 0;
    std::vector<bool> disables;
};

struct SyncFixture : public TrackDeckFixture
{
    SyncFixture()
    {
        EventManager& events = *deck->eventManager();
        events.registerListener(&listener, &SyncListener::onPhaseReset, false);
        events.registerListener(&listener, &SyncListener::onLead, false);
        events.registerListener(&listener, &SyncListener::onFollower, false);
        events.registerListener(&listener, &SyncListener::onLeadInfo, false);
    }
    ~SyncFixture() override
    {
        EventManager& events = *deck->eventManager();
        events.unregisterListener(&listener, &SyncListener::onPhaseReset, false);
        events.unregisterListener(&listener, &SyncListener::onLead, false);
        events.unregisterListener(&listener, &SyncListener::onFollower, false);
        events.unregisterListener(&listener, &SyncListener::onLeadInfo, false);
    }
    SyncListener listener;
};

vyxDj::LoopRegion loop(double start, double end, bool active = true)
{
    vyxDj::LoopRegion region(start, end);
    region.setActive(active);
    return region;
}

} // namespace

TEST(TrackDeckSync, ALoopMustSpanWholeBarsOrBeatsForBeatSync)
{
    struct Case
    {
        vyxDj::LoopRegion region;
        int mode;
        bool valid;
    };
    const Case cases[] = {
        { loop(0, 16), 0, true },
        { loop(0, 6), 1, true },
        { loop(0, 6), 0, false },
        { loop(1, 3.5), 1, false },
        { loop(1, 3.5), 0, false },
        { loop(1, 3.5), 2, true },
        { loop(0, 3.5, false), 0, true },
        { loop(0, 3.9999999999999), 0, true }, // within the relative tolerance of 4
        { loop(0, 3.99999999999), 0, false },
        { loop(8, 12.000000000000002), 0, true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrackDeck::loopLengthValidForSyncMode(&c.region, c.mode), c.valid)
            << c.region.start() << ".." << c.region.end() << " mode " << c.mode;
    }
    EXPECT_TRUE(TrackDeck::loopLengthValidForSyncMode(nullptr, 0));
    const vyxDj::LoopRegion region = loop(0, 4);
    EXPECT_THROW(TrackDeck::loopLengthValidForSyncMode(&region, 3), std::runtime_error);
}

TEST_F(SyncFixture, LeadAndFollowerStepsReachTheStackWithTheirValues)
{
    auto info = std::make_shared<vyx::SyncInfo>();
    info->setBeatsPerMinute(126.0);
    deck->sync(info, true, 256);
    deck->sync(info, false, 128);
    EXPECT_EQ(listener.leadTempi, std::vector<double> { 126.0 });
    EXPECT_EQ(listener.followers, 1);
    EXPECT_EQ(listener.numSamples, (std::vector<unsigned> { 256, 128 }));

    // Lead information only from a track that can be synchronised.
    deck->requestSyncLeadInfo(info);
    EXPECT_EQ(listener.leadInfoRequests, 0);
    auto track = load(44100);
    track->synchronizable = false;
    deck->requestSyncLeadInfo(info);
    EXPECT_EQ(listener.leadInfoRequests, 0);
    track->synchronizable = true;
    deck->requestSyncLeadInfo(info);
    EXPECT_EQ(listener.leadInfoRequests, 1);
}

TEST_F(SyncFixture, ALeadPhaseResetFromInsideTheRenderWaitsForTheEndOfThePeriod)
{
    load(2 * 44100);
    vyx::refptr<PhaseResettingScratch> scratch = vyx::make<PhaseResettingScratch>(deck->eventManager());
    deck->setScratchControlAudioInterface(scratch.get());
    post(new PlaybackEvents::Play);
    period(256);
    EXPECT_TRUE(listener.phaseResets.empty());
    deck->postAudioSync(nullptr, false, 256);
    ASSERT_EQ(listener.phaseResets.size(), 1u);
    EXPECT_EQ(listener.phaseResets[0], deck->stack().slipModeBeat());
    deck->postAudioSync(nullptr, false, 256);
    EXPECT_EQ(listener.phaseResets.size(), 1u);

    deck->setScratchControlAudioInterface(nullptr);
    SyncEvents::ResetSyncLeadPhase outside;
    deck->eventManager()->executeEventInAudio(&outside);
    EXPECT_EQ(listener.phaseResets.size(), 2u);
}

TEST_F(SyncFixture, BackwardPlaySynchronisesFromTheMirroredBeatOfItsBar)
{
    load(10 * 44100);
    deck->setDirection(vyxDj::Reverse);
    period(0);
    deck->stack().setBeat(5.5);
    deck->stack().processStackReturnBeat();
    EXPECT_EQ(deck->beatToSyncTo(), 6.5);
    EXPECT_EQ(deck->getBeatPhase(), 6.5);
}

TEST_F(SyncFixture, QuantisationAndSyncLeadRequestsReachTheirOwners)
{
    const struct
    {
        int n;
        double beats;
        double divider;
    } quantise[] = { { 8, 1.0, 2.0 }, { 32, 4.0, 4.0 }, { 24, 3.0, 3.0 }, { 4, 0.5, 2.0 } };
    for (const auto& q : quantise) {
        deck->setNumberOf32ndToQuantizeTo(q.n);
        EXPECT_EQ(deck->quantizeSizeInBeats(), q.beats) << q.n;
        EXPECT_EQ(deck->fudgeQuantizationDivider(), q.divider) << q.n;
        EXPECT_EQ(deck->numberOf16thToQuantizeTo(), q.n);
    }

    auto control = vyx::make<RecordingSyncControl>();
    deck->setDeckSyncControlInjection(control);
    deck->requestDisableSyncLead(false);
    EXPECT_TRUE(control->disables.empty());
    deck->requestDisableSyncLead(true);
    deck->setAnyOtherSyncedDeckPlaying(true);
    deck->requestDisableSyncLead(false);
    EXPECT_EQ(control->disables, (std::vector<bool> { true, false }));
    SyncEvents::RequestSwitchToTempoSync tempoSync;
    deck->eventManager()->executeEventInAudio(&tempoSync);
    EXPECT_EQ(control->switches, 1);

    SyncEvents::TransportRunningChanged running(true);
    deck->eventManager()->executeEventInAudio(&running);
    EXPECT_FALSE(deck->syncLeadPhaseStopped());
}
