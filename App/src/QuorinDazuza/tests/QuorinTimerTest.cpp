#include "QuorinDazuza/QuorinTimer.h"
#include "QuorinDazuza/TimedRepeater.h"

#include "DazuzaTestMap.h"

#include "Platform/RealtimeThread.h"
#include "Platform/SimulatedAudioHost.h"
#include "TestSupport/RealtimeCheck.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// A frozen monotonic clock: getExactTime() is then exactly the dazuza time.
double frozenClock()
{
    return 1000.0;
}

struct TimerFixture : ::testing::Test
{
    explicit TimerFixture(unsigned decks = 2)
        : map(makeDazuzaTestMap(decks))
        , timer(vyx::make<QuorinTimer>(map, &frozenClock))
    {
        timer->setDazuza(nullptr);
    }
    vyx::refptr<QuorinStateMap> map;
    vyx::refptr<QuorinTimer> timer;
};

class RecordingReceiver : public QuorinTimer::TimeReceiver
{
public:
    using TimeReceiver::TimeReceiver;
    void timeUpdate(double time, double since, QuorinTimer* timer) override
    {
        times.push_back(time);
        deltas.push_back(since);
        if (unregisterInUpdate) {
            timer->unregisterReceiver(this);
        }
    }
    std::vector<double> times, deltas;
    bool unregisterInUpdate = false;
};

} // namespace

TEST_F(TimerFixture, CallsWaitForTheAudioThreadAndRunOldestFirstInLaterDrains)
{
    std::vector<int> order;
    order.reserve(8); // the calls themselves must not allocate on the audio thread
    std::thread other([&] { timer->scheduleCallForRenderThread([&] { order.push_back(1); }); });
    other.join();
    timer->scheduleCallForRenderThread([&] {
        order.push_back(2);
        timer->scheduleCallForRenderThread([&] { order.push_back(4); });
    });
    timer->scheduleCallForRenderThread([&] { order.push_back(3); });
    timer->processScheduledRealTimeCalls();
    EXPECT_TRUE(order.empty());

    timer->setAudioThreadReady();
    testsupport::RealtimeCheck check;
    std::thread audio([&] {
        platform::realtime::ScopedMark mark;
        timer->processScheduledRealTimeCalls();
    });
    audio.join();
    check.expectNone("render-queue drain");
    EXPECT_EQ(order, (std::vector<int> { 1, 2, 3 }));
    timer->processScheduledRealTimeCalls();
    EXPECT_EQ(order.back(), 4);

    bool idleRan = false;
    timer->scheduleCallForIdleThread([&] { idleRan = true; });
    timer->process();
    EXPECT_TRUE(idleRan);
}

TEST_F(TimerFixture, LongPeriodsHandOverToTheInternalTimerAndBack)
{
    timer->updateTime(0.1);
    EXPECT_EQ(timer->dazuzaTime(), 0.1); // exactly 0.1 is not longer than the threshold
    timer->updateTime(0.2);
    timer->updateTime(0.2);
    EXPECT_DOUBLE_EQ(timer->dazuzaTime(), 0.5);
    EXPECT_FALSE(timer->isInternalTimerRunning());

    timer->process(); // the idle thread starts the internal timer
    EXPECT_TRUE(timer->isInternalTimerRunning());
    timer->updateTime(0.2);
    EXPECT_DOUBLE_EQ(timer->dazuzaTime(), 0.5);
    timer->internalUpdateTime();
    EXPECT_DOUBLE_EQ(timer->dazuzaTime(), 0.5 + QuorinTimer::kInternalInterval);

    timer->updateTime(0.05); // short again: nothing until the idle thread stops the timer
    EXPECT_DOUBLE_EQ(timer->dazuzaTime(), 0.5 + QuorinTimer::kInternalInterval);
    timer->process();
    EXPECT_FALSE(timer->isInternalTimerRunning());
    timer->updateTime(0.05);
    EXPECT_DOUBLE_EQ(timer->dazuzaTime(), 0.55 + QuorinTimer::kInternalInterval);
}

TEST_F(TimerFixture, ReceiversGetOneUpdatePerProcessWithTheSameDelta)
{
    RecordingReceiver a(timer.get()), b(timer.get());
    timer->registerReceiver(&a);
    timer->registerReceiver(&a);
    timer->registerReceiver(nullptr);
    timer->updateTime(0.05);
    timer->process();
    timer->registerReceiver(&b);
    timer->updateTime(0.05);
    timer->process();
    EXPECT_EQ(a.times.size(), 2u);
    EXPECT_EQ(b.times.size(), 1u);
    EXPECT_EQ(a.deltas.back(), b.deltas.back());

    // One that unregisters itself inside its update hears nothing more; one added by an idle
    // call is served in the same process.
    a.unregisterInUpdate = true;
    RecordingReceiver c(timer.get());
    timer->setAudioThreadReady();
    timer->scheduleCallForIdleThread([&] { timer->registerReceiver(&c); });
    timer->process();
    timer->process();
    EXPECT_EQ(a.times.size(), 3u);
    EXPECT_EQ(c.times.size(), 2u);
    EXPECT_EQ(b.times.size(), 3u);
}

TEST_F(TimerFixture, ReceiverDestroyedByAnotherDuringTheWalkIsNotCalled)
{
    auto victim = std::make_unique<RecordingReceiver>(timer.get());
    struct Killer : QuorinTimer::TimeReceiver
    {
        using TimeReceiver::TimeReceiver;
        void timeUpdate(double, double, QuorinTimer*) override { victim->reset(); }
        std::unique_ptr<RecordingReceiver>* victim;
    } killer(timer.get());
    killer.victim = &victim;
    timer->registerReceiver(&killer);
    timer->registerReceiver(victim.get());
    timer->process(); // ASan reports a use after free if the victim were still called
    timer->process();
    EXPECT_EQ(victim, nullptr);
}

TEST_F(TimerFixture, FlashRulesForDecksMasterAndFastMaster)
{
    setTwoState(*map, "/Dazuza/Deck1/Track/PlayPauseLEDState", true);
    timer->onBeatChanged(0, 0.5); // bar phase 0.125: exactly half a beat into the bar
    timer->onBeatChanged(9, 0.5); // no such deck: ignored
    EXPECT_TRUE(timer->getBeatAndTempoSyncedToggleState(0));
    timer->onBeatChanged(0, 0.6);
    EXPECT_FALSE(timer->getBeatAndTempoSyncedToggleState(0));

    setFloat(*map, "/Dazuza/Master/MasterTempo", 60.0f); // one beat per second
    struct Step
    {
        double seconds;
        bool master, fast;
    };
    // Master counter after each step: 0.5, 0.6, 0.8.
    for (Step step : { Step { 0.5, false, false }, Step { 0.1, true, false }, Step { 0.2, true, true } }) {
        timer->updateTime(step.seconds);
        EXPECT_EQ(timer->getBeatAndTempoSyncedToggleState(2), step.master) << timer->dazuzaTime();
        EXPECT_EQ(timer->getBeatAndTempoSyncedToggleState(3), step.fast) << timer->dazuzaTime();
    }
    auto phase = map->registerProperty("/Dazuza/Master/MasterPhase",
        StringListTranslator::createInitialStateCStr(2, 0, { "Off", "1", "2", "3" }, 0, false), true);
    EXPECT_FALSE(timer->getBeatAndTempoSyncedToggleState(2));
    phase->translatorAs<StringListTranslator>()->setCurrentIdx(3);
    EXPECT_TRUE(timer->getBeatAndTempoSyncedToggleState(2));
    EXPECT_TRUE(timer->getBeatAndTempoSyncedToggleState(3)); // the fast flash ignores the phase
}

TEST_F(TimerFixture, IdlePublishesFlashStatesAndUnanalysedDecksShowTheMaster)
{
    setTwoState(*map, "/Dazuza/Deck1/Track/SongAnalyzed", true);
    setTwoState(*map, "/Dazuza/Deck2/Track/SongAnalyzed", false);
    auto flash1 = setTwoState(*map, "/Dazuza/Deck1/Track/ButtonFlashState", false);
    auto flash2 = setTwoState(*map, "/Dazuza/Deck2/Track/ButtonFlashState", true);
    setFloat(*map, "/Dazuza/Deck1/CurrentBPM", 60.0f);
    setFloat(*map, "/Dazuza/Master/MasterTempo", 60.0f);
    timer->updateTime(0.25); // deck 1 (stopped) counts 0.25 beats: on; master 0.25: off
    timer->idle();
    EXPECT_TRUE(flash1->translatorAs<TwoStateTranslator>()->state());
    EXPECT_FALSE(flash2->translatorAs<TwoStateTranslator>()->state());
    auto global = map->getProperty("/Dazuza/Master/GlobalButtonFlashState")->translatorAs<TwoStateTranslator>();
    ASSERT_TRUE(global);
    EXPECT_FALSE(global->state());
    // A deck step reads the master counter before the master advances in the same step.
    timer->updateTime(0.5);
    timer->updateTime(0.01);
    timer->idle();
    EXPECT_FALSE(flash1->translatorAs<TwoStateTranslator>()->state());
    EXPECT_TRUE(flash2->translatorAs<TwoStateTranslator>()->state());
    EXPECT_TRUE(global->state());
}

TEST(QuorinTimerProxyTest, ProxiesAreChosenByPath)
{
    auto map = makeDazuzaTestMap(4);
    auto timer = vyx::make<QuorinTimer>(map, &frozenClock);
    timer->setDazuza(nullptr);
    struct Case
    {
        const char* path;
        int deckIndex;
        int expected;
    };
    for (Case c : { Case { "/Dazuza/Deck2/Sampler/Pad", 1, 4 }, Case { "/Dazuza/Deck2/Track/Play", 7, 1 },
             Case { "/Dazuza/Deck2/Track/Play", 3, 3 }, Case { "Deck1", 0, 4 }, Case { "", 0, 4 },
             Case { "/Client/Other", 0, 4 } }) {
        EXPECT_EQ(timer->getBeatAndTempoSyncedStateProxy(c.path, c.deckIndex)->index(), c.expected) << c.path;
    }
    QuorinTimer::BeatAndTempoSyncedStateProxy* proxy = timer->getBeatAndTempoSyncedStateProxy("", 0);
    EXPECT_FALSE(proxy->getState());

    auto none = makeDazuzaTestMap(0);
    auto lone = vyx::make<QuorinTimer>(none, &frozenClock);
    lone->setDazuza(nullptr);
    EXPECT_EQ(lone->getBeatAndTempoSyncedStateProxy("/Dazuza/Deck1/Track", 0)->index(), 0);
}

namespace {

// The audio callback's side of the timer on the simulated host: the render start, the render
// queue, then the period's time step.
class TimerClient : public platform::audio::AudioHostClient
{
public:
    explicit TimerClient(QuorinTimer& timer)
        : m_timer(timer)
    { }
    bool sampleRateChanged(unsigned rate) override
    {
        m_rate = rate;
        return true;
    }
    void audio(unsigned, float**, unsigned, float**, unsigned frames, long long renderStart) override
    {
        m_timer.setAbsoluteTimeAtRenderStartInNanoSeconds(renderStart);
        m_timer.processScheduledRealTimeCalls();
        m_timer.updateTime(double(frames) / double(m_rate));
    }

private:
    QuorinTimer& m_timer;
    unsigned m_rate = 0;
};

long long hostClock()
{
    return 5000000000LL;
}

} // namespace

// A held button on the host's clock: one step at the press, one after 1 s, then one every 0.05 s.
TEST_F(TimerFixture, HeldButtonRepeatsAtOnceAfterOneSecondThenEvery50ms)
{
    platform::audio::FreeRunningHost host(platform::audio::SimulatedDevice { 44100, 256, 0, 2 });
    TimerClient client(*timer);
    host.setClient(&client);
    host.setClock(&hostClock);
    host.setOutputObserver([&](float**, unsigned) { timer->process(); }); // an idle step per period
    timer->setAudioThreadReady();
    host.run(43); // 0.2496 s
    EXPECT_EQ(timer->getAbsoluteTimeAtRenderStartInNanoSeconds(), 5000000000LL);

    std::vector<double> calls;
    calls.reserve(64);
    Quorin::Utils::TimedRepeater repeater(
        timer.get(), [&] { calls.push_back(timer->dazuzaTime()); }, 0.05, 1.0, true);
    const double pressed = timer->dazuzaTime();
    repeater.start();
    const double period = 256.0 / 44100.0;
    host.run(static_cast<unsigned>(1.5 / period));
    repeater.stop();
    host.run(10);

    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(calls[0], pressed);
    EXPECT_GE(calls[1], pressed + 1.0);
    EXPECT_LT(calls[1], pressed + 1.0 + period);
    for (size_t i = 2; i < calls.size(); ++i) {
        EXPECT_GE(calls[i] - calls[i - 1], 0.05);
        EXPECT_LT(calls[i] - calls[i - 1], 0.05 + period);
    }
    EXPECT_LT(calls.back(), pressed + 1.5 + period); // nothing after the release
    EXPECT_EQ(calls.size(), 2u + static_cast<size_t>((calls.back() - calls[1]) / 0.05 + 0.5));
}
