#include "Modifiers/PositionModifierStack.h"
#include "Modifiers/SyncModifier.h"

#include "ModifierTestDeck.h"

#include <gtest/gtest.h>

using namespace decktest;

namespace {

struct SyncDeck : LongTrackDeck
{
    SyncDeck()
    {
        loadTrack();
        EventManager& m = stack().eventManager();
        m.registerListener(this, &SyncDeck::onCorrection, false);
        m.registerListener(this, &SyncDeck::onRequest, false);
        m.registerListener(this, &SyncDeck::onTransport, false);
    }
    ~SyncDeck()
    {
        EventManager& m = stack().eventManager();
        m.unregisterListener(this, &SyncDeck::onCorrection, false);
        m.unregisterListener(this, &SyncDeck::onRequest, false);
        m.unregisterListener(this, &SyncDeck::onTransport, false);
    }
    SyncModifier& sync() { return *stack().syncModifier(); }
    void onCorrection(PlaybackEvents::TempoCorrection* e) { corrections.push_back(e->factor); }
    void onRequest(SyncEvents::RequestSwitchToTempoSync*) { ++tempoSyncRequests; }
    void onTransport(SyncEvents::TransportRunningChanged* e) { transport.push_back(e->value); }

    // A playing follower of a playing lead at 120 BPM.
    void follow(double beat)
    {
        placeAt(beat);
        send(PlaybackEvents::Play());
        send(SyncEvents::LeadDeckPlaying(true));
    }
    void followerPass(double leadBeat, vyx::SyncDefinitions::Mode mode, unsigned frames = 512)
    {
        auto lead = std::make_shared<vyx::SyncInfo>();
        lead->setBeatsPerMinute(120.0);
        lead->setCurrentBeat(leadBeat);
        SyncEvents::SyncAsFollower pass;
        pass.SyncInfoAspect::value = lead;
        pass.SyncModeAspect::value = mode;
        pass.NumSamplesAspect::value = frames;
        stack().eventManager().executeEventInAudio(&pass);
    }

    std::vector<double> corrections;
    int tempoSyncRequests = 0;
    std::vector<bool> transport;
};

void expectFactors(const std::vector<double>& seen, const std::vector<double>& expected, const char* name)
{
    ASSERT_EQ(seen.size(), expected.size()) << name;
    for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_NEAR(seen[i], expected[i], 1e-12) << name;
}

TEST(SyncModifier, AFollowerCorrectsSmallLagsBySpeedAndLargeOnesByAJump)
{
    struct Case
    {
        const char* name;
        vyx::SyncDefinitions::Mode mode;
        double lag;
        std::vector<double> corrections;
        double beatAfter;
    };
    const double own = 10.0;
    for (const Case& c : {
             // 220.5 frames over a window of 9 periods of 512 frames at 44.1 kHz.
             Case { "0.01 behind", vyx::SyncDefinitions::BarSync, 0.01, { 1.0478515625 }, own },
             Case { "0.3 behind: clamped", vyx::SyncDefinitions::BarSync, 0.3, { 1.2 }, own },
             Case { "0.6 behind: a jump", vyx::SyncDefinitions::BarSync, 0.6, {}, own + 0.6 },
             Case { "0.6 behind on the beat grid is 0.4 ahead", vyx::SyncDefinitions::BeatSync, 0.6, { 0.8 }, own },
             Case { "too small to matter", vyx::SyncDefinitions::BarSync, 0.0001, {}, own },
         }) {
        SyncDeck d;
        d.follow(own);
        d.followerPass(own, c.mode); // the first pass of a deck that was not playing
        ASSERT_TRUE(d.sync().wasPlaying());
        d.followerPass(own + c.lag, c.mode);
        expectFactors(d.corrections, c.corrections, c.name);
        EXPECT_NEAR(d.stack().beat(), c.beatAfter, 1e-12) << c.name;
    }
}

TEST(SyncModifier, BarSyncTakesTheShorterWayRound)
{
    SyncDeck d;
    d.follow(1.0);
    d.followerPass(7.5, vyx::SyncDefinitions::BarSync);
    EXPECT_DOUBLE_EQ(d.stack().beat(), -0.5) << "moved by -1.5, not +2.5";
}

TEST(SyncModifier, TheCorrectionEndsWithTheError)
{
    SyncDeck d;
    d.follow(10.0);
    d.followerPass(10.0, vyx::SyncDefinitions::BeatSync);
    d.followerPass(10.01, vyx::SyncDefinitions::BeatSync);
    d.followerPass(10.0, vyx::SyncDefinitions::BeatSync);
    expectFactors(d.corrections, { 1.0478515625, 1.0 }, "lag then none");
}

TEST(SyncModifier, TheFirstBeatSyncPassAfterTempoSyncMatchesTheTempoOnly)
{
    SyncDeck d;
    d.follow(10.0);
    d.followerPass(10.0, vyx::SyncDefinitions::TempoSync);
    d.followerPass(10.3, vyx::SyncDefinitions::BeatSync);
    EXPECT_TRUE(d.corrections.empty());
    EXPECT_DOUBLE_EQ(d.stack().beat(), 10.0);
    d.followerPass(10.3, vyx::SyncDefinitions::BeatSync);
    expectFactors(d.corrections, { 1.2 }, "second beat-sync pass");
}

TEST(SyncModifier, ReversePlayMirrorsTheBeatInsideItsBar)
{
    SyncDeck d;
    d.send(PlaybackEvents::DirectionChange(vyxDj::Reverse));
    for (const auto& [beat, mirrored] : { std::pair { 5.25, 6.75 }, std::pair { 4.0, 8.0 } }) {
        d.placeAt(beat);
        EXPECT_DOUBLE_EQ(d.sync().beatToSyncTo(), mirrored);
        EXPECT_DOUBLE_EQ(d.stack().beatToSyncTo(), mirrored);
    }
}

TEST(SyncModifier, JumpsThatBreakTheBarAskForTempoSync)
{
    for (const auto& [distance, requests] : { std::pair { 4.0, 0 }, std::pair { 1.5, 1 }, std::pair { 8.0, 0 } }) {
        SyncDeck d;
        d.follow(10.0);
        d.followerPass(10.0, vyx::SyncDefinitions::BarSync);
        d.send(JumpEvents::Jump(10.0 + distance));
        EXPECT_EQ(d.tempoSyncRequests, requests) << distance;
        EXPECT_FALSE(d.sync().jumpBreaksSyncQuantization());
    }
}

TEST(SyncModifier, ScratchingABeatSyncedFollowerAsksForTempoSyncOnce)
{
    SyncDeck beatSynced;
    beatSynced.follow(10.0);
    beatSynced.followerPass(10.0, vyx::SyncDefinitions::BeatSync);
    beatSynced.send(ScratchEvents::Start());
    EXPECT_EQ(beatSynced.tempoSyncRequests, 1);

    SyncDeck tempoSynced;
    tempoSynced.follow(10.0);
    tempoSynced.followerPass(10.0, vyx::SyncDefinitions::TempoSync);
    tempoSynced.send(ScratchEvents::Start());
    EXPECT_EQ(tempoSynced.tempoSyncRequests, 0);
}

TEST(SyncModifier, TheTransportRunsWhilePlayingOrCueing)
{
    SyncDeck d;
    d.send(CueEvents::StateChanged(true));
    d.send(PlaybackEvents::Play());
    d.send(PlaybackEvents::Stop());
    EXPECT_EQ(d.transport, std::vector<bool>({ true }));
    d.send(CueEvents::StateChanged(false));
    EXPECT_EQ(d.transport, std::vector<bool>({ true, false }));
}

TEST(SyncModifier, ATrackChangeKeepsTheLeadRoleAndTheSyncMode)
{
    SyncDeck d;
    SyncEvents::CanHaveSyncFollowers lead;
    lead.CanHaveFollowersAspect::value = true;
    d.run(lead);
    SyncEvents::DeckIsSynced synced;
    synced.value = vyx::SyncDefinitions::TempoSync;
    d.run(synced);
    d.follow(10.0);
    d.stack().reset();
    EXPECT_TRUE(d.sync().isSyncLeader());
    EXPECT_TRUE(d.sync().isTempoSynced());
    EXPECT_FALSE(d.sync().wasPlaying());
}

TEST(SyncModifier, TheLeadFillsTheRequestersRecordUnlessItsPhaseIsStopped)
{
    for (const bool stopped : { false, true }) {
        SyncDeck d;
        d.placeAt(12.5);
        SyncEvents::RequestSyncLeadInfo request;
        request.SyncInfoAspect::value = std::make_shared<vyx::SyncInfo>();
        request.SyncInfoAspect::value->setBeatsPerMinute(90.0);
        request.SyncLeadPhaseStoppedAspect::value = stopped;
        d.run(request);
        EXPECT_EQ(request.SyncInfoAspect::value->getBeatsPerMinute(), 120.0);
        EXPECT_EQ(request.SyncInfoAspect::value->getCurrentBeat(), stopped ? 0.0 : 12.5);
        EXPECT_EQ(d.sync().syncInfo()->getCurrentBeat(), 12.5);
    }
}

} // namespace
