// The deck's performance modifiers at work on the audio thread: slip, loops, rolls, phase-keeping
// jumps and sync passes neither allocate nor lock nor wait once warmed up.
#include "Modifiers/PositionModifierStack.h"
#include "Modifiers/SlipModeModifier.h"

#include "ModifierTestDeck.h"

#include "Platform/RealtimeThread.h"
#include "TestSupport/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <thread>

using namespace decktest;

namespace {

SyncEvents::SyncAsFollower* followerPass(double leadBeat)
{
    auto* pass = new SyncEvents::SyncAsFollower;
    pass->SyncInfoAspect::value = std::make_shared<vyx::SyncInfo>();
    pass->SyncInfoAspect::value->setCurrentBeat(leadBeat);
    pass->SyncModeAspect::value = vyx::SyncDefinitions::BeatSync;
    pass->NumSamplesAspect::value = 512;
    return pass;
}

TEST(PerformanceModifiers, APeriodWithSlipLoopsRollsAndSyncNeitherAllocatesNorLocks)
{
    LongTrackDeck d(true);
    d.loadTrack();
    d.quantize(1);
    std::vector<float> out(2 * 512);
    d.deck.post(new SlipModeEvents::ActiveChangeEvent(true));
    d.deck.post(new PlaybackEvents::Play);
    d.deck.post(new PlaybackEvents::PlayStateChanged(true));
    d.deck.post(new SyncEvents::LeadDeckPlaying(true));
    d.deck.post(new LoopEvents::SetLoopIn);
    d.deck.period(512, out.data()); // warm-up
    d.deck.post(new LoopEvents::SetLoopOut);
    d.deck.post(followerPass(0.0));
    d.deck.period(512, out.data());
    d.deck.idle();

    auto* divider = new LoopRollEvents::DividerChange;
    divider->divider = 16;
    d.deck.post(divider);
    d.deck.post(new ScratchEvents::Start);
    d.deck.post(followerPass(0.02));
    auto* stopRoll = new LoopRollEvents::DividerChange;
    auto* autoLoop = new LoopEvents::CreateAutoLoop;
    autoLoop->IndexAspect::value = 5;
    auto* halve = new LoopEvents::HalveLoop;
    auto* reloop = new LoopEvents::Reloop;
    testsupport::RealtimeCheck check;
    std::thread audio([&] {
        platform::realtime::ScopedMark mark;
        d.deck.period(512, out.data());
        d.stack().eventManager().executeEventInAudio(stopRoll);
        d.send(ScratchEvents::Stop());
        d.stack().eventManager().executeEventInAudio(autoLoop);
        d.stack().eventManager().executeEventInAudio(halve);
        d.send(PlaybackEvents::Stop());
        d.send(PlaybackEvents::Play());
        d.stack().eventManager().executeEventInAudio(reloop);
        for (int i = 0; i < 4; ++i)
            d.deck.period(512, out.data());
    });
    audio.join();
    check.expectNone("performance modifiers");
    EXPECT_TRUE(autoLoop->accepted);
    EXPECT_TRUE(halve->accepted);
    EXPECT_TRUE(d.stack().slipModeModifier()->active());
    delete stopRoll;
    delete autoLoop;
    delete halve;
    delete reloop;
    d.deck.idle();
}

} // namespace
