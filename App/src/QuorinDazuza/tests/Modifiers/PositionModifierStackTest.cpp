#include "Modifiers/PositionModifierStack.h"
#include "Modifiers/JumpModifiers.h"
#include "Modifiers/OtherStackListener.h"
#include "Modifiers/PlaybackModifier.h"

#include "DeckTestSupport.h"

#include "Platform/RealtimeThread.h"
#include "TestSupport/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <thread>

using namespace decktest;

namespace {

struct DeckFixture : testing::Test, ConstantTrackDeck
{
    struct Listener
    {
        int reachedEnd = 0;
        std::vector<double> beats;
        int jumps = 0;
        int slipEnds = 0;
        bool lastSlipEnd = false;
        void onReachedEnd(StackEvents::ReachedEndEvent*) { ++reachedEnd; }
        void onBeat(StackEvents::BeatChanged* e) { beats.push_back(e->value); }
        void onJump(StackEvents::Jump*) { ++jumps; }
        void onSlipEnd(SlipModeEvents::SlipModeEnd* e)
        {
            ++slipEnds;
            lastSlipEnd = e->value;
        }
    };
};

} // namespace

TEST_F(DeckFixture, AStoppedStackLeavesTheBeatAlone)
{
    stack().setBeat(0); // range [0, 0] without a track
    deck.post(new PlaybackEvents::Play(true));
    deck.period(100);
    EXPECT_EQ(stack().beat(), 0.0);
    EXPECT_EQ(stack().firstValidBeat(), 0.0);
    EXPECT_EQ(stack().lastValidBeat(), 0.0);
    stack().setBeat(5);
    EXPECT_EQ(stack().beat(), 0.0);
}

TEST_F(DeckFixture, ClampsToTheValidRangeAndStopsAtBeatZeroOrTheRangeEnd)
{
    loadTrack();
    EXPECT_DOUBLE_EQ(stack().lastValidBeat(), 20.0);
    stack().setBeat(25);
    EXPECT_EQ(stack().beat(), 20.0);
    stack().setBeat(-1e6);
    EXPECT_EQ(stack().beat(), stack().firstValidBeat());
    stack().setBeat(std::nan(""));
    EXPECT_EQ(stack().beat(), stack().firstValidBeat());

    stack().setBeat(12);
    StackEvents::Stop stop;
    stack().eventManager().executeEventInAudio(&stop);
    EXPECT_EQ(stack().beat(), 0.0);
}

TEST_F(DeckFixture, JumpsMoveByTheDistanceTellTheDeckAndSkipOneIncrement)
{
    loadTrack();
    Listener listener;
    stack().eventManager().registerListener(&listener, &Listener::onJump, false);
    stack().setBeat(4);
    stack().jump(2.5, stack().modifier(PositionModifierStack::JumpSlot));
    EXPECT_EQ(stack().beat(), 6.5);
    EXPECT_EQ(listener.jumps, 1);
    EXPECT_DOUBLE_EQ(reader->lastSamplePosition(), 6.5 * 22050);
    stack().jump(100, nullptr);
    EXPECT_EQ(stack().beat(), 20.0);

    deck.post(new PlaybackEvents::Play);
    deck.post(new JumpEvents::Jump(8.0));
    deck.period(1);
    EXPECT_EQ(stack().beat(), 8.0); // the frame after an event jump starts exactly at the target
    deck.period(1);
    EXPECT_DOUBLE_EQ(stack().beat(), 8.0 + 1.0 / 22050);
    stack().eventManager().unregisterListener(&listener, &Listener::onJump, false);
    deck.idle();
}

TEST_F(DeckFixture, ReachingTheEndIsAnnouncedOnBothEdgesOnlyWithATrack)
{
    Listener listener;
    stack().eventManager().registerListener(&listener, &Listener::onReachedEnd, true);
    stack().eventManager().registerListener(&listener, &Listener::onSlipEnd, false);
    deck.idle();
    EXPECT_EQ(listener.reachedEnd, 0);

    loadTrack();
    deck.period(1); // delivers the slip end state of the unloaded deck and of the load
    listener.slipEnds = 0;
    stack().setBeat(20);
    deck.period(1);
    deck.idle();
    EXPECT_EQ(listener.reachedEnd, 1);
    EXPECT_TRUE(stack().isAtEnd());
    deck.idle();
    EXPECT_EQ(listener.reachedEnd, 1);
    deck.period(1);
    EXPECT_EQ(listener.slipEnds, 1); // posted once, on the change
    EXPECT_TRUE(listener.lastSlipEnd);

    stack().setBeat(3);
    deck.period(1);
    deck.idle();
    EXPECT_EQ(listener.reachedEnd, 2);
    deck.period(1);
    deck.idle();
    EXPECT_EQ(listener.slipEnds, 2);

    // Unloaded: the placeholder grid is back and end changes are not announced.
    deck.unload();
    deck.period(1);
    deck.idle();
    deck.idle();
    EXPECT_EQ(listener.reachedEnd, 2);
    stack().eventManager().unregisterListener(&listener, &Listener::onReachedEnd, true);
    stack().eventManager().unregisterListener(&listener, &Listener::onSlipEnd, false);
}

TEST_F(DeckFixture, ThePositionIsReportedToTheIdleSideOnlyWhenItChanged)
{
    Listener listener;
    stack().eventManager().registerListener(&listener, &Listener::onBeat, true);
    loadTrack();
    deck.post(new PlaybackEvents::Play);
    deck.period(22050);
    deck.idle();
    deck.idle();
    ASSERT_EQ(listener.beats.size(), 1u);
    EXPECT_NEAR(listener.beats[0], 1.0, 1e-9);
    stack().eventManager().unregisterListener(&listener, &Listener::onBeat, true);
}

TEST_F(DeckFixture, LoadAndUnloadHandOldReadersAndGridsBackToTheIdleSide)
{
    loadTrack();
    std::weak_ptr<BeatAudioReader> first = reader;
    reader.reset();
    MemoryProvider other { std::vector<float>(44100 * 2, 0.25f), 44100.0 };
    reader = deck.load(other, constantGrid(120, 44100, 44100));
    deck.period(1);
    EXPECT_FALSE(first.expired()); // still held by the load event, released by the idle step
    deck.idle();
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(stack().beatAudioReader(), reader);

    std::weak_ptr<BeatAudioReader> second = reader;
    reader.reset();
    deck.unload();
    deck.period(1);
    EXPECT_FALSE(second.expired());
    EXPECT_EQ(stack().beatAudioReader(), DummyBeatAudioReader::instance());
    deck.idle();
    EXPECT_TRUE(second.expired());
}

TEST_F(DeckFixture, PreBufferRequestsFromAnyThreadAreCarriedOutByTheAudioThread)
{
    loadTrack();
    const int before = provider.specialBuffers();
    std::thread control([&] { stack().requestPreBuffer(4.0, ElastiqueUtils::ActiveLoopStart); });
    control.join();
    stack().requestPreBuffer(2.0, ElastiqueUtils::CuePoint);
    stack().requestPreBuffer(3.0, ElastiqueUtils::CuePoint); // the newer request of a purpose wins
    EXPECT_EQ(provider.specialBuffers(), before);
    deck.period(1);
    EXPECT_EQ(provider.specialBuffers(), before + 2);
    EXPECT_EQ(provider.lastSpecialFrame(), 4 * 22050);
    deck.period(1);
    EXPECT_EQ(provider.specialBuffers(), before + 2);
}

TEST_F(DeckFixture, OtherStackListenersFollowTheirEvents)
{
    EventManager manager;
    OtherStackListener listener(manager, 4);
    StackEvents::SetDeckIndex index(1);
    manager.executeEventInIdle(index);
    StackEvents::StartListeningToOtherDeck start(2);
    manager.executeEventInIdle(start);
    StackEvents::StartListeningToOtherDeck outside(9); // beyond the deck count: ignored
    manager.executeEventInIdle(outside);
    EXPECT_TRUE(listener.isLocalStack(StackEvents::DeckIndexAspect(1)));
    EXPECT_TRUE(listener.isListeningToOtherStack(StackEvents::DeckIndexAspect(2)));
    EXPECT_FALSE(listener.isListeningToOtherStack(StackEvents::DeckIndexAspect(9)));
    StackEvents::StopListeningToOtherDeck stop(2);
    manager.executeEventInIdle(stop);
    EXPECT_FALSE(listener.isListeningToOtherStack(StackEvents::DeckIndexAspect(2)));
}

TEST_F(DeckFixture, APeriodOfPlayingNeitherAllocatesNorLocks)
{
    loadTrack();
    deck.post(new PlaybackEvents::Play);
    deck.post(new JumpEvents::JumpByBeats(4));
    std::vector<float> out(2 * 512);
    deck.period(512, out.data()); // warm-up
    deck.post(new JumpEvents::Jump(2.0));
    deck.post(new PlaybackEvents::Stop);
    testsupport::RealtimeCheck check;
    std::thread audio([&] {
        platform::realtime::ScopedMark mark;
        for (int i = 0; i < 4; ++i)
            deck.period(512, out.data());
    });
    audio.join();
    check.expectNone("deck period");
    deck.idle();
}
